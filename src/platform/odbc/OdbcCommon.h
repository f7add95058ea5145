#pragma once
// Internal to the ODBC layer: checked handles, diagnostics and wide-string helpers.
// Policies: the wide (UTF-16) entry points are used for every name and statement, so
// non-ASCII names never pass through the driver manager's locale-dependent conversion;
// warnings are not errors; every failure message carries the SQLSTATE of each record.
#include <QByteArray>
#include <QString>
#include <memory>
#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace tq::odbc::detail {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC with 16-bit SQLWCHAR expected");

inline bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

inline SQLWCHAR* W(const QString& s) {
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}
// A returned wide string of at most chars code units. Some drivers (sqliteodbc, and the
// driver manager for ANSI drivers) report the length in bytes of the UTF-8 form, which is
// longer: the string ends at its terminator all the same.
inline QString FromW(const SQLWCHAR* s, qsizetype chars) {
    qsizetype n = 0;
    while (n < chars && s[n] != 0)
        ++n;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s), n);
}

// The diagnostic records of a handle as "[SQLSTATE] message" lines.
QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle);

// Appends UTF-16 code units as UTF-8; unpaired surrogates become U+FFFD.
void AppendUtf16AsUtf8(QByteArray& out, const char16_t* s, qsizetype n);

// An environment or connection handle; the statements of a connection are freed before
// it disconnects (see Connection).
struct Environment {
    SQLHENV h = SQL_NULL_HENV;
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
};

struct Statement {
    SQLHSTMT h = SQL_NULL_HSTMT;
    bool scrollable = false; // its cursor may fetch any row again (SQL_CURSOR_STATIC)
    void Free() {
        if (h != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            h = SQL_NULL_HSTMT;
        }
    }
    ~Statement() { Free(); }
};

// What the layer knows about the driver it talks to, for the few places where drivers differ.
enum class DriverKind { Other, PostgreSQL, SQLite, MariaDB };
DriverKind KindOfDriverLibrary(const QString& library);

// A live connection. Shared by the database object and its record sets, so that a record set
// outliving its database never touches a freed handle: Disconnect frees every statement first.
struct Connection {
    std::shared_ptr<Environment> env;
    SQLHDBC h = SQL_NULL_HDBC;
    bool connected = false;
    DriverKind kind = DriverKind::Other;
    std::vector<std::weak_ptr<Statement>> statements;

    std::shared_ptr<Statement> NewStatement(QString* error);
    void Disconnect();
    ~Connection() { Disconnect(); }
};

} // namespace tq::odbc::detail
