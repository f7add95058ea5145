#include "SQLiteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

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

// SQLite's own list of the errors after which an open transaction may or may not have been
// rolled back by itself: a full disk, an I/O error, a busy lock, no memory.
bool MayEndTransaction(int primaryCode) {
    switch (primaryCode) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_NOMEM:
        return true;
    default:
        return false;
    }
}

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

void DatabaseRecord::Set(const QString& name, Kind kind, QByteArrayView bytes,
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
                mColumns.insert(mColumns.begin() + qsizetype(mCount), {{}, name, {}});
            at = mCount++;
            mLayout = NewLayout();
        } // else set again: the value is replaced where it is
    }
    Assign(mColumns[at], kind, bytes, owned);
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
void DatabaseRecord::Clear() {
    // The values go, the names stay for the next row.
    for (size_t i = 0; i < mCount; ++i)
        Assign(mColumns[i], Kind::Null, {}, nullptr);
    mCount = 0;
}

namespace {

// The most rows one INSERT statement takes: more gains nothing measurable, and the
// statement's text and its variables grow with it.
constexpr int kRowsPerStatement = 50;

// Binds a value to parameter n.
int Bind(sqlite3_stmt* st, int n, const BoundValue& v) {
    using K = BoundValue::Kind;
    switch (v.kind) {
    case K::Null:
        return sqlite3_bind_null(st, n);
    case K::Text:
        // An empty text is still a text: the pointer must not be null.
        return sqlite3_bind_text64(st, n, v.bytes.isEmpty() ? "" : v.bytes.data(),
                                   sqlite3_uint64(v.bytes.size()), SQLITE_STATIC, SQLITE_UTF8);
    case K::Integer:
        return sqlite3_bind_int64(st, n, v.integer);
    case K::Double:
        return sqlite3_bind_double(st, n, v.real);
    case K::Blob:
        return v.bytes.isEmpty()
                   ? sqlite3_bind_zeroblob(st, n, 0)
                   : sqlite3_bind_blob64(st, n, v.bytes.data(), sqlite3_uint64(v.bytes.size()),
                                         SQLITE_STATIC);
    }
    return SQLITE_MISUSE;
}

// "INSERT INTO t (a, b) VALUES (?, ?), (?, ?) ..." for rows rows.
QByteArray InsertStatement(const QString& table, const QStringList& columns, int rows) {
    if (columns.isEmpty())
        return (QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES"))
            .toUtf8();
    QString one = QStringLiteral("(?");
    for (qsizetype i = 1; i < columns.size(); ++i)
        one += QStringLiteral(", ?");
    one += QLatin1Char(')');
    QStringList all(rows, one);
    return (QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
            columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ") +
            all.join(QStringLiteral(", ")))
        .toUtf8();
}

// A prepared statement, finalized with its holder.
struct Stmt {
    sqlite3_stmt* h = nullptr;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { Reset(); }
    void Reset() {
        sqlite3_finalize(h);
        h = nullptr;
    }
};
} // namespace

struct SQLiteDatabase::Impl {
    QString path;
    sqlite3* db = nullptr;
    QString error;
    int errorCode = 0; // primary result code of the last failure

    // The row INSERTs of InsertRows: one row and many rows, for one table and column list.
    Stmt rowsOne, rowsMany;
    int rowsPerMany = 0;
    QString rowsTable;
    QStringList rowsColumns;

    // The INSERT statement of the last table and column list, prepared once and reused.
    sqlite3_stmt* insert = nullptr;
    QString insertTable;
    QStringList insertColumns;
    quint64 insertLayout = 0; // the record layout whose names insertColumns holds

    void Clear() {
        error.clear();
        errorCode = 0;
    }
    void FinalizeRows() {
        rowsOne.Reset();
        rowsMany.Reset();
        rowsTable.clear();
        rowsColumns.clear();
    }
    bool PrepareRows(const QString& table, const QStringList& columns);
    // Binds rows rows of values to st and runs it; the SQLite result code.
    int StepRows(sqlite3_stmt* st, const BoundValue* values, size_t rows, size_t columns) {
        int rc = SQLITE_OK;
        for (size_t i = 0; i < rows * columns && rc == SQLITE_OK; ++i)
            rc = Bind(st, int(i + 1), values[i]);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc;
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
        // SQLite's "unable to open database file" does not say what to change.
        if (d->errorCode == SQLITE_CANTOPEN) {
            const QFileInfo file(d->path);
            const QByteArray folder = QFile::encodeName(file.absolutePath());
            QString why;
            if (file.isDir())
                why = QStringLiteral("it is a folder");
            else if (!file.dir().exists())
                why = QStringLiteral("its folder does not exist");
            else if (::access(folder.constData(), W_OK) != 0)
                why = QStringLiteral("its folder: ") + QString::fromLocal8Bit(std::strerror(errno));
            if (!why.isEmpty())
                d->error.insert(d->error.size() - 1, QStringLiteral(", ") + why);
        }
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

QString SQLiteDatabase::TableNamed(const QString& name) const {
    QString found;
    sqlite3_stmt* st = nullptr;
    if (d->db && sqlite3_prepare_v2(d->db,
                                    "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                    "name = ?1 COLLATE NOCASE",
                                    -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW)
            found = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                      sqlite3_column_bytes(st, 0));
    }
    sqlite3_finalize(st);
    return found;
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
    for (size_t i = 0; i < cols.size() && rc == SQLITE_OK; ++i)
        rc = Bind(st, int(i + 1), cols[i]);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        d->Fail("");
    sqlite3_reset(st); // every column is bound again for the next row
}

bool SQLiteDatabase::Impl::PrepareRows(const QString& table, const QStringList& columns) {
    if (rowsOne.h && SameName(table, rowsTable) && columns == rowsColumns)
        return true;
    FinalizeRows();
    const int variables = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    rowsPerMany = columns.isEmpty() ? 1 : qMin(kRowsPerStatement, variables / int(columns.size()));
    const QByteArray one = InsertStatement(table, columns, 1);
    if (sqlite3_prepare_v3(db, one.constData(), int(one.size()), SQLITE_PREPARE_PERSISTENT,
                           &rowsOne.h, nullptr) != SQLITE_OK) {
        Fail("");
        FinalizeRows();
        return false;
    }
    if (rowsPerMany > 1) {
        const QByteArray many = InsertStatement(table, columns, rowsPerMany);
        if (sqlite3_prepare_v3(db, many.constData(), int(many.size()), SQLITE_PREPARE_PERSISTENT,
                               &rowsMany.h, nullptr) != SQLITE_OK)
            rowsPerMany = 1; // one row at a time still works
    }
    rowsTable = table;
    rowsColumns = columns;
    return true;
}

qint64 SQLiteDatabase::InsertRows(const QString& quotedTable, const QStringList& quotedColumns,
                                  std::span<const BoundValue> values,
                                  const std::function<void(size_t, const QString&)>& failed) {
    d->Clear();
    if (!d->db) {
        d->error = QStringLiteral("The database is not open.");
        return 0;
    }
    if (!d->PrepareRows(quotedTable, quotedColumns))
        return 0;
    const size_t columns = size_t(quotedColumns.size());
    const size_t rows = columns ? values.size() / columns : 0;
    const bool inTransaction = !sqlite3_get_autocommit(d->db);
    // After a failure: whether SQLite has ended the transaction by itself, or may have (its
    // state is then not known, so it counts as gone).
    auto transactionGone = [&] {
        return inTransaction && (sqlite3_get_autocommit(d->db) || MayEndTransaction(d->errorCode));
    };
    qint64 stored = 0;
    size_t r = 0;
    // Rows one by one, up to end; false when the transaction is gone.
    auto oneByOne = [&](size_t end) {
        for (; r < end; ++r) {
            if (d->StepRows(d->rowsOne.h, values.data() + r * columns, 1, columns) == SQLITE_DONE) {
                ++stored;
                continue;
            }
            d->Fail("");
            if (transactionGone())
                return false;
            failed(r, std::exchange(d->error, QString()));
        }
        return true;
    };
    const size_t many = size_t(d->rowsPerMany);
    while (many > 1 && r + many <= rows) {
        if (d->StepRows(d->rowsMany.h, values.data() + r * columns, many, columns) == SQLITE_DONE) {
            stored += qint64(many);
            r += many;
            continue;
        }
        d->Fail("");
        if (transactionGone())
            return stored;
        d->Clear();
        if (!oneByOne(r + many)) // the statement is undone: find the row that fails
            return stored;
    }
    oneByOne(rows);
    return stored;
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
    d->FinalizeRows();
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
    return MayEndTransaction(d->errorCode);
}

} // namespace tq::sqlite
