#pragma once
// The SQLite destination: a thin RAII layer over the sqlite3 C API. Failures set Error()
// and ErrorMessage() after each call, as callers test them.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tq::sqlite {

// One value to bind, without its column's name.
struct BoundValue {
    enum class Kind { Null, Text, Blob, Integer, Double };
    Kind kind = Kind::Null;
    QByteArrayView bytes; // UTF-8 text or raw bytes, the caller's
    qint64 integer = 0;
    double real = 0;
};

// A row to insert. Column names are given already quoted by the caller. Values are always
// bound as values, never spliced into SQL. Clear() keeps the storage for the next row.
//
// A row is set once per source row, so the record is built for the common case of the same
// names in the same order each time: the names stay between rows, and each one is
// compared with the name at its place (by identity first, so an unchanged QString costs no
// comparison). Any other order still works; it only goes the longer way.
class DatabaseRecord {
public:
    using Kind = BoundValue::Kind;
    // A value (its bytes in owned, or the caller's) under its column's name.
    struct Column : BoundValue {
        QString name;
        QByteArray owned; // the value, when the record holds it
    };

    void Column(const QString& name, const QByteArray& utf8Text);
    void BlobColumn(const QString& name, const QByteArray& bytes);
    // The same for bytes the record only points to, so a row's values need not be copied on
    // their way to the destination: they must stay as they are until the record is
    // inserted, cleared, or the column is set again.
    void BorrowedColumn(const QString& name, QByteArrayView utf8Text);
    void BorrowedBlobColumn(const QString& name, QByteArrayView bytes);
    void NullColumn(const QString& name);
    void Clear();

    std::span<const struct Column> Columns() const { return {mColumns.data(), mCount}; }

private:
    // Sets the value of name: owned's bytes when owned is given, else bytes.
    void Set(const QString& name, Kind kind, QByteArrayView bytes, const QByteArray* owned);

    // The row's columns come first (mCount of them); the names of earlier rows that this
    // one has not set yet follow. Every name appears once: setting a name again replaces
    // its value.
    std::vector<struct Column> mColumns;
    size_t mCount = 0;
    // Names the sequence of mColumns' names: a new value whenever that sequence changes,
    // unique in the process, so an INSERT prepared for one sequence is known to fit another
    // row without comparing names. 0: not known yet.
    quint64 mLayout = 0;
    friend class SQLiteDatabase;
};

class SQLiteDatabase {
public:
    SQLiteDatabase();
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    void SetDatabaseFile(const QString& path);
    QString DatabaseFile() const;

    // Creates the database file and opens it; false when it cannot. An existing file at the
    // path is opened as it is.
    bool CreateDatabaseFile();
    void SQLExecute(const QString& sql);
    // The name of the table the destination holds under name, as it was created: SQLite
    // ignores the letter case of ASCII letters in names. Empty when there is none. Sets no
    // error, so the outcome of the call before stays readable.
    QString TableNamed(const QString& name) const;
    // INSERT INTO quotedTable (columns...) VALUES (?...); one prepared statement is
    // reused while the table and its columns stay the same.
    void InsertRecord(const QString& quotedTable, const DatabaseRecord& record);
    // Inserts rows of values (row by row, each row a value per column, in the order of
    // quotedColumns) into quotedTable with INSERT statements of several rows each, prepared
    // once per table and columns; the rows that do not fill a statement go in one by one. A
    // statement that fails is done again row by row, so that every other row is stored and
    // each failing row is handed to failed, with its index and SQLite's message, in row
    // order. Returns the number of rows stored. When SQLite ends the open transaction by
    // itself (a full disk, an I/O error), it stops there and Error() says why: the rows
    // stored before are gone with the transaction.
    qint64 InsertRows(const QString& quotedTable, const QStringList& quotedColumns,
                      std::span<const BoundValue> values,
                      const std::function<void(size_t, const QString&)>& failed);
    // Commits the open transaction. With none open it fails: a transaction that SQLite
    // ended on its own (full disk, I/O error) took its rows with it, which is no success.
    void Commit();
    // Rolls the open transaction back; does nothing when none is open.
    void Rollback();
    // Whether a transaction is open. SQLite may end one by itself after some errors.
    bool InTransaction() const;
    // Closes the database; the next CreateDatabaseFile opens it again.
    void Close();

    bool Error() const;
    QString ErrorMessage() const;
    // SQLite's primary result code of the last failed call (SQLITE_FULL and so on); 0 after
    // a call that succeeded or failed before reaching SQLite.
    int ErrorCode() const;
    // Whether the last failure may have ended the open transaction by itself (SQLite's own
    // list: a full disk, an I/O error, a busy lock, no memory), so the state of the rows
    // written since it began is not known.
    bool ErrorMayEndTransaction() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tq::sqlite
