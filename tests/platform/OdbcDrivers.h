#pragma once
// The ODBC drivers the platform tests run against, one data row each. The server drivers
// come from the environment that scripts/servers.sh sets up; run by hand without it they are
// skipped, under CI their absence is a failure.
#include "platform/odbc/OdbcDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace tqtest {

enum class Driver { SQLite, PostgreSQL, PostgreSQLAnsi, MariaDB };

inline const char* DriverName(Driver d) {
    switch (d) {
    case Driver::SQLite:
        return "sqlite3";
    case Driver::PostgreSQL:
        return "pg-unicode";
    case Driver::PostgreSQLAnsi:
        return "pg-ansi";
    case Driver::MariaDB:
        return "mariadb";
    }
    return "";
}

inline QList<Driver> AllDrivers() {
    return {Driver::SQLite, Driver::PostgreSQL, Driver::PostgreSQLAnsi, Driver::MariaDB};
}

inline bool IsPostgres(Driver d) {
    return d == Driver::PostgreSQL || d == Driver::PostgreSQLAnsi;
}

// Gives the suite its own database on each server (named database), and a fresh SQLite file
// per process, so suites running in parallel never meet.
class DriverFixture {
public:
    explicit DriverFixture(QString database) : mDatabase(std::move(database)) {}

    // The connection string for driver d, or empty after QSKIP/QFAIL was called.
    QString Connection(Driver d) {
        if (d == Driver::SQLite) {
            const QString file = mDir.filePath(mDatabase + QStringLiteral(".db"));
            if (!QFile::exists(file)) {
                QFile f(file); // an empty file is an empty database
                f.open(QIODevice::WriteOnly);
            }
            return QStringLiteral("Driver=SQLite3;Database=") + file;
        }
        const char* var = d == Driver::MariaDB          ? "TQ_TEST_MARIADB_CONN"
                          : d == Driver::PostgreSQLAnsi ? "TQ_TEST_PG_ANSI_CONN"
                                                        : "TQ_TEST_PG_CONN";
        const QString base = qEnvironmentVariable(var);
        if (base.isEmpty())
            return {};
        if (!mCreated.contains(int(d == Driver::MariaDB))) {
            tq::odbc::OdbcDatabase admin;
            admin.SetDataSource(base);
            if (!admin.Connect())
                return {};
            admin.SQLExecute(QStringLiteral("CREATE DATABASE ") + mDatabase); // may exist
            mCreated << int(d == Driver::MariaDB);
        }
        return base + QStringLiteral(";Database=") + mDatabase;
    }

private:
    QString mDatabase;
    QTemporaryDir mDir;
    QList<int> mCreated;
};

// Skips (by hand) or fails (under CI) a test whose server is not configured.
#define TQ_SKIP_WITHOUT_SERVER()                                                                   \
    do {                                                                                           \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                   \
            QFAIL("The test servers are not configured (source scripts/servers.sh).");             \
        QSKIP("No test server: run through scripts/test.sh.");                                     \
    } while (false)

// The connection string for the driver in out; without its server, as TQ_SKIP_WITHOUT_SERVER.
#define TQ_CONNECTION_OR_SKIP(fixture, driver, out)                                                \
    const QString out = (fixture).Connection(driver);                                              \
    if (out.isEmpty())                                                                             \
    TQ_SKIP_WITHOUT_SERVER()

} // namespace tqtest
