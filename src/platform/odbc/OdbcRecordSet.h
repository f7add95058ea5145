#pragma once
// The rows of a query, streamed from the driver.
//
// Each column gets one strategy, chosen from its SQL type, its declared size and the driver:
//  - whole numbers (and bits) and double-precision numbers are bound as native C types and
//    written out as text on request, except with psqlODBC, which has their text already;
//  - single-precision numbers are read as the driver's text, which is how the DBMS shows
//    them (0.1, not the widened 0.10000000149011612); MariaDB also overruns a 4-byte cell;
//  - wide-character columns are read as SQL_C_WCHAR and handed on as UTF-8 (from MariaDB
//    as SQL_C_CHAR, which its Unicode driver gives as UTF-8);
//  - binary columns are read as SQL_C_BINARY, so their bytes arrive exactly;
//  - everything else is read as SQL_C_CHAR, the driver's bytes.
// A column is bounded when its size is known and small; then rows come in blocks of bound
// buffers. Otherwise the value is read whole with SQLGetData: as long as such a column is
// present the set fetches one row at a time, except with psqlODBC, which may re-read a
// value that overflowed its bound buffer (the other drivers fail at that, see design.md),
// sqliteodbc, which may when the block is one row: its columns are all bound, a row at
// a time, and only a value longer than its buffer is read again whole; and MariaDB, whose
// scrollable cursor fetches a row with a value longer than its buffer again on its own.
// A value is never cut: a bounded buffer that overflows anyway is an error, not a shorter
// value. Rows fetched one at a time are read a block ahead (see ReadAhead).
#include "OdbcCommon.h"
#include "RecordSet.h"

#include <memory>
#include <vector>

namespace tq::odbc {

class OdbcRecordSet : public RecordSet {
public:
    // Takes over an executed statement that has a result set. On failure returns null and
    // sets *error.
    static std::unique_ptr<RecordSet> Open(std::shared_ptr<detail::Connection> connection,
                                           std::shared_ptr<detail::Statement> statement,
                                           const QString& quote, QString* error);
    ~OdbcRecordSet() override;

    bool EOF() const override { return mEOF; }
    void MoveNext() override;
    void Close() override;

    int FieldCount() const override { return int(mColumns.size()); }
    QString ColumnName(int idx) const override;
    int ColumnType(int idx) const override;
    bool IsUnicode(int idx) const override;
    bool IsNull(int idx) const override;
    QByteArrayView Bytes(int idx) const override;
    size_t CopyRows(size_t maxRows, size_t byteLimit, std::vector<char>& bytes,
                    std::vector<Span>& spans) override;
    QString IdentifierQuote() const override { return mQuote; }

    bool Error() const override { return !mError.isEmpty(); }
    QString ErrorMessage() const override { return mError; }

private:
    // Guid: the driver's text of a GUID, given on in lower case (see Plan).
    enum class Kind { Integer, Unsigned, Double, Char, WChar, Utf8, Binary, Guid };
    struct Column {
        QString name;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        int code = 0;
        Kind kind = Kind::Char;
        SQLSMALLINT cType = SQL_C_CHAR;
        bool bound = false; // read through a bound buffer, else with SQLGetData
        SQLLEN width = 0;   // bytes per row in the bound buffer, terminator included
        std::vector<char> buffer;
        std::vector<SQLLEN> indicator;
        // Values read whole with SQLGetData (unbound columns, or overflowed bound ones).
        QByteArray whole; // the current row's value of an unbound column
        bool wholeNull = false;
        std::vector<QByteArray> overflow; // per row of the block, re-read values
        std::vector<char> overflowed;
        SQLLEN firstPiece = 0; // first SQLGetData piece, grown to the longest value so far
        QByteArray wide;       // UTF-16 pieces of a wide value before conversion
        // The text of the current row's value, made once per row.
        mutable QByteArray text;
        mutable size_t textRow = size_t(-1);
    };

    OdbcRecordSet() = default;
    bool Describe(QString* error);
    // The column's name (any length) and SQL type, size and digits.
    bool DescribeName(SQLUSMALLINT number, Column& c, SQLSMALLINT* nullable);
    // How each column is read and bound, and how many rows a fetch brings.
    void Plan();
    // The form in which the driver is asked for a column's values.
    Kind ReadKind(const Column& c, bool utf8Locale) const;
    // The column's C type and bound width; whether it is bound (else read with SQLGetData).
    bool PlanBuffer(Column& c) const;
    void PlanBlock(bool allBound, SQLLEN rowBytes);
    bool Bind(QString* error);
    void Fetch();
    void FetchBlock();
    bool ScrollReread(SQLULEN blockStart, std::vector<std::pair<SQLULEN, size_t>> cells);
    void ReadAhead();
    bool ReadWhole(SQLUSMALLINT number, Column& c, QByteArray& out, bool& isNull);
    void Fail(const QString& message);
    const Column* Col(int idx) const;
    // The current row's value as the driver delivered it (not read ahead).
    bool DriverIsNull(int idx) const;
    QByteArrayView DriverBytes(int idx) const;

    // A value read ahead: where its bytes start in mAheadBytes (or -1 - its index in
    // mAheadLarge), and how many; size -1 for NULL.
    struct Cell {
        qsizetype at;
        qsizetype size;
    };
    const Cell* AheadCell(int idx) const;
    SQLHSTMT Handle() const { return mStatement ? mStatement->h : SQL_NULL_HSTMT; }

    std::shared_ptr<detail::Connection> mConnection;
    std::shared_ptr<detail::Statement> mStatement;
    std::vector<Column> mColumns;
    QString mQuote;
    QString mError;
    SQLULEN mRowsInBlock = 0; // rows of the current block
    size_t mRow = 0;          // current row within the block
    SQLULEN mBlockSize = 1;
    size_t mFirstUnbound = 0;   // columns from here on are read with SQLGetData
    bool mReread = false;       // overflowed bound values may be read again (psqlODBC)
    bool mScrollReread = false; // ... by fetching their row again on its own (MariaDB)
    SQLULEN mNextRow = 1;       // the number of the next block's first row, from 1
    bool mEOF = true;

    // With one-row blocks, rows are read ahead into these (see ReadAhead); mRow then
    // counts the rows read ahead.
    bool mReadAhead = false;
    std::vector<char> mAheadBytes;       // the values of the rows read ahead, back to back
    std::vector<Cell> mAheadCells;       // row by row, a cell per column
    std::vector<QByteArray> mAheadLarge; // long values, cells with at = -1 - index
    size_t mAheadRows = 0;
    bool mAheadEnd = false; // no rows come after those read ahead
    QString mAheadError;    // why, when fetching failed: reported after those rows
};

// Called for every value: defined here so that they inline.
inline const OdbcRecordSet::Column* OdbcRecordSet::Col(int idx) const {
    if (idx < 1 || idx > int(mColumns.size()))
        return nullptr;
    return &mColumns[size_t(idx - 1)];
}

inline const OdbcRecordSet::Cell* OdbcRecordSet::AheadCell(int idx) const {
    if (idx < 1 || idx > int(mColumns.size()) || mEOF || mRow >= mAheadRows)
        return nullptr;
    return &mAheadCells[mRow * mColumns.size() + size_t(idx - 1)];
}

} // namespace tq::odbc
