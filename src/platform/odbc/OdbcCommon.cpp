/*
 * Implements the shared helpers: diagnostic text, UTF-16 to UTF-8 conversion, the environment
 * handle, a guess at the driver kind, and the statement bookkeeping of Connection. Connection
 * hands out statements as shared pointers but keeps only weak ones. Disconnect can therefore free
 * every living statement handle before the connection handle, and any holder of a Statement then
 * finds its handle null.
 */
#include "OdbcCommon.h"

#include "DriverLogs.h"

#include <QFileInfo>
#include <cstring>

namespace tq::odbc::detail {

QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QString out;
    if (handle == SQL_NULL_HANDLE)
        return out;
    // Records are numbered from 1. The loop ends at the first call that does not succeed, which is
    // SQL_NO_DATA after the last record.
    for (SQLSMALLINT i = 1;; ++i) {
        // Six units hold the five-character SQLSTATE and its terminator.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, text,
                                            SQLSMALLINT(std::size(text)), &len);
        if (!Ok(rc))
            break;
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        // The reported length may exceed the buffer when the message was truncated.
        const qsizetype n = qMin<qsizetype>(len, qsizetype(std::size(text)) - 1);
        out += QStringLiteral("[%1] %2").arg(FromW(state, 5), FromW(text, n));
    }
    return out;
}

void AppendUtf16AsUtf8(QByteArray& out, const char16_t* s, qsizetype n) {
    const qsizetype start = out.size();
    // This reserves the worst case of 3 bytes per code unit; a surrogate pair takes 2 units and
    // writes 4 bytes. The array is shrunk to the written size at the end.
    out.resize(start + n * 3);
    char* p = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        // Most text is ASCII: four code units at a time while they are.
        while (i + 4 <= n) {
            quint64 four;
            std::memcpy(&four, s + i, sizeof four);
            // The mask tests each of the four 16-bit units for a bit at 0x80 or above, so any
            // non-ASCII unit leaves the fast path. The memcpy avoids an unaligned read.
            if (four & 0xFF80FF80FF80FF80u)
                break;
            p[0] = char(s[i]);
            p[1] = char(s[i + 1]);
            p[2] = char(s[i + 2]);
            p[3] = char(s[i + 3]);
            p += 4;
            i += 4;
        }
        if (i >= n)
            break;
        char32_t c = s[i];
        if (c < 0x80) {
            *p++ = char(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate followed by a low one is combined. For D83D DE00, 0x10000 + (0x3D
            // << 10) + 0x200 gives U+1F600. A surrogate without its partner becomes U+FFFD.
            if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        // Only the leading bytes are written here; the last continuation byte is shared by every
        // form at the end. For U+00E9, the code writes 0xC3, then 0xA9.
        if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        if (c >= 0x80)
            *p++ = char(0x80 | (c & 0x3F));
    }
    out.resize(p - out.data());
}

Environment::Environment() {
    // This must come before the first allocation, so the driver manager reads its configuration
    // from the folder chosen for it.
    KeepDriverLogsOff();
    // On failure h stays null, and callers check it before using the handle.
    if (Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    else
        h = SQL_NULL_HENV;
}

Environment::~Environment() {
    if (h != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, h);
}

DriverKind KindOfDriverLibrary(const QString& library) {
    // The file name is lowercased, and the first matching name in this order decides.
    const QString base = QFileInfo(library).fileName().toLower();
    if (base.contains(QLatin1String("psqlodbc")))
        return DriverKind::PostgreSQL;
    if (base.contains(QLatin1String("sqlite")))
        return DriverKind::SQLite;
    if (base.contains(QLatin1String("maodbc")) || base.contains(QLatin1String("myodbc")))
        return DriverKind::MariaDB;
    return DriverKind::Other;
}

std::shared_ptr<Statement> Connection::NewStatement(QString* error) {
    auto st = std::make_shared<Statement>();
    // This returns null when the connection is not open or the allocation fails. The error then
    // comes from the connection's diagnostics, or is the 08003 text.
    if (!connected || !Ok(SQLAllocHandle(SQL_HANDLE_STMT, h, &st->h))) {
        st->h = SQL_NULL_HSTMT;
        if (error)
            *error = connected ? Diagnostics(SQL_HANDLE_DBC, h)
                               : QStringLiteral("[08003] The connection is not open.");
        return nullptr;
    }
    // Drop the entries of statements already gone, so the list stays short.
    std::erase_if(statements, [](const std::weak_ptr<Statement>& w) { return w.expired(); });
    statements.push_back(st);
    return st;
}

void Connection::Disconnect() {
    // Statements are freed before the connection they belong to, so no statement handle outlives
    // it.
    for (auto& w : statements)
        if (auto st = w.lock())
            st->Free();
    statements.clear();
    if (h != SQL_NULL_HDBC) {
        // SQLDisconnect runs only after a successful connect, but the handle is freed either way.
        if (connected)
            SQLDisconnect(h);
        SQLFreeHandle(SQL_HANDLE_DBC, h);
        h = SQL_NULL_HDBC;
    }
    connected = false;
}

} // namespace tq::odbc::detail
