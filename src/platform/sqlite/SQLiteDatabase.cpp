#include "SQLiteDatabase.h"

#include <QFileInfo>
#include <atomic>
#include <sqlite3.h>

namespace tq::sqlite {

namespace {

// The same name: the same string data (a name passed again) or equal text.
bool SameName(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The application uses SQLite from one thread (its own destination and the SQLite ODBC
// driver's source connection alike), so SQLite's per-connection and allocator mutexes are
// pure cost: a copy spends a fifth of its time in them. This must happen before SQLite is
// first used in the process, hence at load time; if something used it earlier, the call
// fails and SQLite keeps its default (serialized) mode, which is equally correct.
const bool kOneThreadConfig = [] {
    const bool multiThread = sqlite3_config(SQLITE_CONFIG_MULTITHREAD) == SQLITE_OK;
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return multiThread;
}();

quint64 NewLayout() {
    static std::atomic<quint64> last{0};
    return ++last;
}

// Puts a value into a column, holding it when owned is given.
void Assign(struct DatabaseRecord::Column& c, DatabaseRecord::Kind kind, QByteArrayView bytes,
            const QByteArray* owned) {
    c.kind = kind;
    if (owned) {
        c.owned = *owned;
        c.bytes = QByteArrayView(c.owned);
    } else {
        if (!c.owned.isNull())
            c.owned = QByteArray();
        c.bytes = bytes;
    }
}

} // namespace

size_t DatabaseRecord::Set(const QString& name, Kind kind, QByteArrayView bytes,
                           const QByteArray* owned) {
    size_t at = mCount;
    if (at < mColumns.size() && SameName(mColumns[at].name, name)) {
        // The next name of the last row: the names are unique, so it is not among those
        // set already.
        ++mCount;
    } else {
        at = 0;
        while (at < mColumns.size() && !SameName(mColumns[at].name, name))
            ++at;
        if (at >= mCount) {
            if (at < mColumns.size()) // a name of an earlier row, at another place
                std::swap(mColumns[mCount], mColumns[at]);
            else
                mColumns.insert(mColumns.begin() + qsizetype(mCount), {name, kind, {}, {}});
            at = mCount++;
            mLayout = NewLayout();
        } // else set again: the value is replaced where it is
    }
    Assign(mColumns[at], kind, bytes, owned);
    return at;
}

void DatabaseRecord::Column(const QString& name, const QByteArray& utf8Text) {
    Set(name, Kind::Text, {}, &utf8Text);
}
void DatabaseRecord::BlobColumn(const QString& name, const QByteArray& bytes) {
    Set(name, Kind::Blob, {}, &bytes);
}
void DatabaseRecord::BorrowedColumn(const QString& name, QByteArrayView utf8Text) {
    Set(name, Kind::Text, utf8Text, nullptr);
}
void DatabaseRecord::BorrowedBlobColumn(const QString& name, QByteArrayView bytes) {
    Set(name, Kind::Blob, bytes, nullptr);
}
void DatabaseRecord::NullColumn(const QString& name) {
    Set(name, Kind::Null, {}, nullptr);
}
void DatabaseRecord::IntegerColumn(const QString& name, qint64 value) {
    mColumns[Set(name, Kind::Integer, {}, nullptr)].integer = value;
}
void DatabaseRecord::DoubleColumn(const QString& name, double value) {
    mColumns[Set(name, Kind::Double, {}, nullptr)].real = value;
}
void DatabaseRecord::Clear() {
    // The values go, the names stay for the next row.
    for (size_t i = 0; i < mCount; ++i)
        Assign(mColumns[i], Kind::Null, {}, nullptr);
    mCount = 0;
}

struct SQLiteDatabase::Impl {
    QString path;
    sqlite3* db = nullptr;
    QString error;
    int errorCode = 0; // primary result code of the last failure

    // The INSERT statement of the last table and column list, prepared once and reused.
    sqlite3_stmt* insert = nullptr;
    QString insertTable;
    QStringList insertColumns;
    quint64 insertLayout = 0; // the record layout whose names insertColumns holds

    void Clear() {
        error.clear();
        errorCode = 0;
    }
    void FinalizeInsert() {
        sqlite3_finalize(insert);
        insert = nullptr;
        insertTable.clear();
        insertColumns.clear();
        insertLayout = 0;
    }
    void Fail(const char* what) {
        errorCode = db ? (sqlite3_extended_errcode(db) & 0xff) : 0;
        error = db ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(db)),
                                                   QString::number(sqlite3_extended_errcode(db)))
                   : QString::fromUtf8(what);
    }
    // Whether the prepared INSERT fits the table and the record's columns. A record whose
    // layout is the one the statement was checked against has the same names.
    bool SameInsert(const QString& table, const DatabaseRecord& record) {
        const auto cols = record.Columns();
        if (!insert || cols.size() != size_t(insertColumns.size()) || !SameName(table, insertTable))
            return false;
        if (record.mLayout != 0 && record.mLayout == insertLayout)
            return true;
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].name != insertColumns[qsizetype(i)])
                return false;
        insertLayout = record.mLayout;
        return true;
    }
};

SQLiteDatabase::SQLiteDatabase() : d(std::make_unique<Impl>()) {}
SQLiteDatabase::~SQLiteDatabase() {
    Close();
}

void SQLiteDatabase::SetDatabaseFile(const QString& path) {
    d->path = path;
}
QString SQLiteDatabase::DatabaseFile() const {
    return d->path;
}

bool SQLiteDatabase::CreateDatabaseFile() {
    Close();
    d->Clear();
    if (d->path.isEmpty()) {
        d->error = QStringLiteral("No database file was given.");
        return false;
    }
    const int rc = sqlite3_open_v2(d->path.toUtf8().constData(), &d->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite opens lazily on some systems: a page write proves the file is there and writable.
    if (rc != SQLITE_OK ||
        sqlite3_exec(d->db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) != SQLITE_OK ||
        !QFileInfo::exists(d->path)) {
        d->Fail("The database file could not be created.");
        sqlite3_close(d->db);
        d->db = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(d->db, 1);
    return true;
}

void SQLiteDatabase::SQLExecute(const QString& sql) {
    d->Clear();
    if (!d->db) {
        d->error = QStringLiteral("The database is not open.");
        return;
    }
    char* message = nullptr;
    if (sqlite3_exec(d->db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        d->error = message ? QString::fromUtf8(message) : QStringLiteral("The statement failed.");
        d->errorCode = sqlite3_extended_errcode(d->db) & 0xff;
    }
    sqlite3_free(message);
}

void SQLiteDatabase::InsertRecord(const QString& quotedTable, const DatabaseRecord& record) {
    d->Clear();
    if (!d->db) {
        d->error = QStringLiteral("The database is not open.");
        return;
    }
    const auto cols = record.Columns();
    if (!d->SameInsert(quotedTable, record)) {
        d->FinalizeInsert();
        QString sql = QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (");
        QString values;
        for (size_t i = 0; i < cols.size(); ++i) {
            sql += (i ? QStringLiteral(", ") : QString()) + cols[i].name;
            values += i ? QStringLiteral(", ?") : QStringLiteral("?");
        }
        sql += QStringLiteral(") VALUES (") + values + QLatin1Char(')');
        if (cols.empty())
            sql = QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" DEFAULT VALUES");
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(d->db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                               &d->insert, nullptr) != SQLITE_OK) {
            d->Fail("");
            d->FinalizeInsert();
            return;
        }
        d->insertTable = quotedTable;
        for (const auto& c : cols)
            d->insertColumns << c.name;
        d->insertLayout = record.mLayout;
    }
    sqlite3_stmt* st = d->insert;
    int rc = SQLITE_OK;
    for (size_t i = 0; i < cols.size() && rc == SQLITE_OK; ++i) {
        const auto& c = cols[i];
        const int n = int(i + 1);
        switch (c.kind) {
        case DatabaseRecord::Kind::Null:
            rc = sqlite3_bind_null(st, n);
            break;
        case DatabaseRecord::Kind::Text:
            // An empty text is still a text: the pointer must not be null.
            rc = sqlite3_bind_text64(st, n, c.bytes.isEmpty() ? "" : c.bytes.data(),
                                     sqlite3_uint64(c.bytes.size()), SQLITE_STATIC, SQLITE_UTF8);
            break;
        case DatabaseRecord::Kind::Integer:
            rc = sqlite3_bind_int64(st, n, c.integer);
            break;
        case DatabaseRecord::Kind::Double:
            rc = sqlite3_bind_double(st, n, c.real);
            break;
        case DatabaseRecord::Kind::Blob:
            rc = c.bytes.isEmpty()
                     ? sqlite3_bind_zeroblob(st, n, 0)
                     : sqlite3_bind_blob64(st, n, c.bytes.data(), sqlite3_uint64(c.bytes.size()),
                                           SQLITE_STATIC);
            break;
        }
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        d->Fail("");
    sqlite3_reset(st); // every column is bound again for the next row
}

void SQLiteDatabase::Commit() {
    d->Clear();
    if (!d->db) {
        d->error = QStringLiteral("The database is not open.");
        return;
    }
    if (sqlite3_get_autocommit(d->db)) {
        d->error = QStringLiteral("No transaction is open.");
        return;
    }
    if (sqlite3_exec(d->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        d->Fail("");
}

void SQLiteDatabase::Rollback() {
    d->Clear();
    if (!d->db) {
        d->error = QStringLiteral("The database is not open.");
        return;
    }
    if (sqlite3_get_autocommit(d->db))
        return;
    // The prepared insert may hold a read of the transaction open; reset, it lets go.
    if (d->insert)
        sqlite3_reset(d->insert);
    if (sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
        d->Fail("");
}

bool SQLiteDatabase::InTransaction() const {
    return d->db && !sqlite3_get_autocommit(d->db);
}

void SQLiteDatabase::Close() {
    d->FinalizeInsert();
    if (d->db) {
        sqlite3_close_v2(d->db);
        d->db = nullptr;
    }
}

bool SQLiteDatabase::Error() const {
    return !d->error.isEmpty();
}
QString SQLiteDatabase::ErrorMessage() const {
    return d->error;
}
int SQLiteDatabase::ErrorCode() const {
    return d->errorCode;
}
bool SQLiteDatabase::ErrorMayEndTransaction() const {
    switch (d->errorCode) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_NOMEM:
        return true;
    default:
        return false;
    }
}

} // namespace tq::sqlite
