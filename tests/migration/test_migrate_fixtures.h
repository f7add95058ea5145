#pragma once
// Source fixtures for the data-copy and migration tests: a SQLite file read through the
// SQLite3 ODBC driver, and databases of their own on the test PostgreSQL and MariaDB
// servers (scripts/servers.sh), written through the raw ODBC API and read back from the
// destination through the raw sqlite3 API, so the code under test checks nothing itself.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtTest>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

namespace fixture {

enum class Driver { SQLite, PostgreSQL, MariaDB };

inline QString name(Driver d) {
    switch (d) {
    case Driver::SQLite:
        return QStringLiteral("sqlite");
    case Driver::PostgreSQL:
        return QStringLiteral("postgres");
    case Driver::MariaDB:
        return QStringLiteral("mariadb");
    }
    return {};
}

// Runs statements through the driver manager; the first failure is returned as text.
inline QString odbcExec(const QString& connect, const QStringList& statements) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    auto diag = [](SQLSMALLINT type, SQLHANDLE h) {
        SQLCHAR state[6] = {}, text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRecA(type, h, 1, state, &native, text, sizeof text, &len);
        return QString::fromUtf8(reinterpret_cast<char*>(state)) + QLatin1Char(' ') +
               QString::fromUtf8(reinterpret_cast<char*>(text));
    };
    QString error;
    const QByteArray cs = connect.toUtf8();
    SQLRETURN rc = SQLDriverConnectA(dbc, nullptr, (SQLCHAR*)cs.data(), SQL_NTS, nullptr, 0,
                                     nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        error = QStringLiteral("connect: ") + diag(SQL_HANDLE_DBC, dbc);
    } else {
        for (const QString& sql : statements) {
            SQLHSTMT st = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
            const QByteArray s = sql.toUtf8();
            rc = SQLExecDirectA(st, (SQLCHAR*)s.data(), SQL_NTS);
            if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
                error = sql.left(80) + QStringLiteral(": ") + diag(SQL_HANDLE_STMT, st);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            if (!error.isEmpty())
                break;
        }
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return error;
}

inline QString sqliteExec(const QString& path, const QStringList& statements) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open ") + path;
    }
    QString error;
    for (const QString& sql : statements) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            error = sql.left(80) + QStringLiteral(": ") + QString::fromUtf8(msg);
            sqlite3_free(msg);
            break;
        }
    }
    sqlite3_close(db);
    return error;
}

// A source database of its own for one test: a fresh SQLite file, or a freshly made database
// on a test server. Returns the connection string, or an empty string with `skip` set when
// the servers are not running.
struct Source {
    Driver driver;
    QString connect;    // what the data-source prompt answers
    QString sqlitePath; // the SQLite file, for the SQLite driver
    QString error;

    Source(Driver d, const QString& dbName, const QString& folder) : driver(d) {
        switch (d) {
        case Driver::SQLite:
            sqlitePath = QDir(folder).filePath(dbName + QStringLiteral(".db"));
            QFile::remove(sqlitePath);
            error = sqliteExec(sqlitePath, {QStringLiteral("PRAGMA user_version = 1")});
            connect = QStringLiteral("Driver=SQLite3;Database=") + sqlitePath +
                      QStringLiteral(";NoCreat=1");
            break;
        case Driver::PostgreSQL: {
            const QString base = qEnvironmentVariable("TQ_TEST_PG_CONN");
            if (base.isEmpty())
                return;
            error = odbcExec(base, {QStringLiteral("DROP DATABASE IF EXISTS ") + dbName,
                                    QStringLiteral("CREATE DATABASE ") + dbName});
            connect = base + QStringLiteral(";Database=") + dbName;
            break;
        }
        case Driver::MariaDB: {
            const QString base = qEnvironmentVariable("TQ_TEST_MARIADB_CONN");
            if (base.isEmpty())
                return;
            error = odbcExec(base, {QStringLiteral("DROP DATABASE IF EXISTS ") + dbName,
                                    QStringLiteral("CREATE DATABASE ") + dbName +
                                        QStringLiteral(" CHARACTER SET utf8mb4")});
            connect = base + QStringLiteral(";Database=") + dbName;
            break;
        }
        }
    }
    bool available() const { return !connect.isEmpty(); }

    QString exec(const QStringList& statements) const {
        return driver == Driver::SQLite ? sqliteExec(sqlitePath, statements)
                                        : odbcExec(connect, statements);
    }

    // A binary literal of the driver's SQL dialect.
    QString blob(const QByteArray& bytes) const {
        const QString hex = QString::fromLatin1(bytes.toHex());
        if (driver == Driver::PostgreSQL)
            return QStringLiteral("decode('") + hex + QStringLiteral("', 'hex')");
        return QStringLiteral("X'") + hex + QLatin1Char('\'');
    }
    // n times one character, as an SQL expression.
    QString repeated(const QString& ch, int n) const {
        if (driver == Driver::SQLite)
            return QStringLiteral("replace(hex(zeroblob(%1)), '00', '%2')").arg(n).arg(ch);
        return QStringLiteral("repeat('%1', %2)").arg(ch).arg(n);
    }
    QString blobType() const {
        switch (driver) {
        case Driver::SQLite:
            return QStringLiteral("BLOB");
        case Driver::PostgreSQL:
            return QStringLiteral("bytea");
        case Driver::MariaDB:
            return QStringLiteral("LONGBLOB");
        }
        return {};
    }
    QString longTextType() const {
        return driver == Driver::MariaDB ? QStringLiteral("LONGTEXT") : QStringLiteral("TEXT");
    }
    QString timestampType() const {
        return driver == Driver::MariaDB ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP");
    }
    QString doubleType() const {
        return driver == Driver::PostgreSQL ? QStringLiteral("DOUBLE PRECISION")
                                            : QStringLiteral("DOUBLE");
    }
};

// One value of the destination as SQLite holds it: its storage class and its bytes.
struct Cell {
    int type = SQLITE_NULL;
    QByteArray bytes;
    double real = 0;
    qint64 integer = 0;
};

// Every row of a query on a destination file.
inline QList<QList<Cell>> readQuery(const QString& path, const QString& query) {
    QList<QList<Cell>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = query.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QList<Cell> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                Cell c;
                c.type = sqlite3_column_type(st, i);
                if (c.type == SQLITE_INTEGER)
                    c.integer = sqlite3_column_int64(st, i);
                else if (c.type == SQLITE_FLOAT)
                    c.real = sqlite3_column_double(st, i);
                else if (c.type == SQLITE_BLOB)
                    c.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                         sqlite3_column_bytes(st, i));
                else if (c.type == SQLITE_TEXT)
                    c.bytes = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                         sqlite3_column_bytes(st, i));
                row << c;
            }
            rows << row;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Every row of a destination table, in rowid order.
inline QList<QList<Cell>> readTable(const QString& path, const QString& quotedTable) {
    return readQuery(path, "SELECT * FROM " + quotedTable + " ORDER BY rowid");
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return f.readAll();
}

// 0x00 to 0xFF: every byte value once.
inline QByteArray allBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    return b;
}

} // namespace fixture
