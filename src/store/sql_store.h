#pragma once
// The production store through Qt SQL. SqlStore holds the statements both back ends share; the
// SQLite and PostgreSQL stores differ in how they connect, how a write transaction locks a series
// and whose clock counts.
//
// Every call runs in one transaction. Taking a number first locks the series (SQLite: BEGIN
// IMMEDIATE, the whole file; PostgreSQL: the series row, SELECT ... FOR UPDATE), so the stations
// that share a series take their numbers one after the other, and is on disk before the answer. A failed statement closes the connection; a call
// that failed on a connection opened by an earlier call is tried once more on a fresh one (the
// server may have restarted in between), otherwise it reports Unavailable.

#include "store/production_store.h"

#include <QSqlDatabase>
#include <QVariant>

class QSqlQuery;

class SqlStore : public ProductionStore {
public:
    static constexpr int kSchemaVersion = 1;

    ~SqlStore() override;
    QString station() const override { return station_; }

    StoreOutcome<SeriesInfo> create_series(const SeriesKey& key, qint64 next, qint64 step) override;
    StoreOutcome<SeriesInfo> reset_series(const SeriesKey& key, qint64 next, qint64 step) override;
    StoreOutcome<SeriesInfo> series(const SeriesKey& key) override;
    StoreOutcome<std::vector<SeriesInfo>> list_series() override;
    StoreOutcome<std::vector<SerialLease>> leases(const SeriesKey& key) override;
    StoreOutcome<SerialLease> take(const SeriesKey& key, int lease_seconds = kDefaultLeaseSeconds) override;
    StoreOutcome<Done> confirm(const SerialLease& lease) override;
    StoreOutcome<Done> give_back(const SerialLease& lease) override;
    StoreOutcome<Done> add_record(const BoardRecord& record) override;
    StoreOutcome<std::vector<BoardRecord>> records(const QDateTime& since, const QString& station) override;

protected:
    SqlStore(const QString& driver, const QString& station);
    QSqlDatabase db() const;

    enum class Access {
        Read,
        Write,     // on disk before the answer: taking a number, creating or resetting a series
        Finish,    // confirming, giving back, storing a record (SQLite: see SqliteStore::begin)
    };
    // The back end's part: statements right after open, the transaction start, the suffix that
    // locks the series row, the time now in ms since the epoch.
    virtual void after_open() {}
    virtual void begin(Access access) = 0;
    virtual QString lock_suffix() const { return QString(); }
    virtual void lock_schema() {}
    virtual qint64 now_ms() = 0;
    virtual QString bigint_type() const { return QStringLiteral("BIGINT"); }

    // Runs one statement with positional values; a failure throws (caught by run()).
    QSqlQuery exec(const QString& sql, const QVariantList& values = {});
    qint64 scalar(const QString& sql, const QVariantList& values = {});

private:
    template <class T, class Body>
    StoreOutcome<T> run(Access access, Body body);
    void open();
    void close();
    void ensure_schema();
    bool series_info(const SeriesKey& key, SeriesInfo* info);
    StoreOutcome<Done> finish_lease(const SerialLease& lease, bool keep);

    QString connection_;
    QString station_;
    bool schema_ready_ = false;
};

std::unique_ptr<ProductionStore> make_sqlite_store(const QString& path, const QString& station);
struct PostgresLocation {
    QString host, user, password, database, options;   // options: "key=value;..." for libpq
    int port = -1;
};
// Parses "postgresql://user[:password]@host[:port]/db[?key=value&...]"; host, port, user,
// password and dbname may also come as query keys, the others go to libpq as they are.
bool parse_postgres_url(const QString& url, PostgresLocation* loc, QString* error);
std::unique_ptr<ProductionStore> make_postgres_store(const PostgresLocation& loc, const QString& station);
