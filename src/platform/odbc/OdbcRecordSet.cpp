#include "OdbcRecordSet.h"

#include "OdbcDatabase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <langinfo.h>
#include <utility>

namespace tq::odbc {

using namespace detail;

namespace {

constexpr SQLLEN kMaxBoundChars = 4000; // larger character columns are read whole
constexpr SQLLEN kMaxBoundBytes = 8000; // larger binary columns are read whole
constexpr SQLLEN kRereadBuffer = 1024;  // bytes bound for a value of unknown size (psqlODBC)
constexpr SQLLEN kLooseBuffer = 256;    // the same for sqliteodbc, which pads every value to it
constexpr SQLLEN kScrollBuffer = 512;   // the same for MariaDB, which re-reads a row by scrolling
constexpr SQLLEN kBlockBytes = 4 << 20; // bound buffer budget of one block
constexpr SQLULEN kMaxBlockRows = 1000;
constexpr qsizetype kLargeValue = 64 * 1024; // a value read ahead is moved, not copied
// The first SQLGetData piece of a whole value starts small and grows to fit the column's
// longest value so far, up to kMaxFirstChunk: sqliteodbc fills the rest of the piece with
// zero bytes for every value, so a large first piece costs its whole size each time.
constexpr SQLLEN kMinFirstChunk = 64;
constexpr SQLLEN kMaxFirstChunk = 16 * 1024;

bool IsDateTime(SQLSMALLINT t) {
    switch (t) {
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
        return true;
    default:
        return t >= SQL_INTERVAL_YEAR && t <= SQL_INTERVAL_MINUTE_TO_SECOND;
    }
}

// Whole and floating-point numbers, whose text is short.
bool IsNumber(SQLSMALLINT t) {
    switch (t) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return true;
    default:
        return false;
    }
}

// Numbers bound as C numbers: their size is fixed, they never overflow.
bool IsFixedSize(SQLSMALLINT cType) {
    return cType == SQL_C_SBIGINT || cType == SQL_C_UBIGINT || cType == SQL_C_DOUBLE;
}

SQLLEN Terminator(SQLSMALLINT cType) {
    return cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? 2 : 0;
}

// Writes a floating-point number as the shortest text that reads back to the same value.
template <typename F> qsizetype FormatFloat(char* out, size_t room, F v) {
    if (std::isnan(v))
        return std::strlen(std::strcpy(out, "NaN"));
    if (std::isinf(v))
        return std::strlen(std::strcpy(out, v < 0 ? "-Infinity" : "Infinity"));
    return std::to_chars(out, out + room, v).ptr - out;
}

} // namespace

std::unique_ptr<RecordSet> OdbcRecordSet::Open(std::shared_ptr<Connection> connection,
                                               std::shared_ptr<Statement> statement,
                                               const QString& quote, QString* error) {
    std::unique_ptr<OdbcRecordSet> rs(new OdbcRecordSet);
    rs->mConnection = std::move(connection);
    rs->mStatement = std::move(statement);
    rs->mQuote = quote;
    if (!rs->Describe(error))
        return nullptr;
    rs->Plan();
    if (!rs->Bind(error))
        return nullptr;
    rs->mReadAhead = rs->mBlockSize == 1;
    rs->mEOF = rs->mColumns.empty();
    if (!rs->mEOF)
        rs->Fetch();
    return rs;
}

OdbcRecordSet::~OdbcRecordSet() {
    Close();
}

bool OdbcRecordSet::Describe(QString* error) {
    SQLSMALLINT count = 0;
    if (!Ok(SQLNumResultCols(Handle(), &count))) {
        *error = Diagnostics(SQL_HANDLE_STMT, Handle());
        return false;
    }
    mColumns.resize(count);
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        Column& c = mColumns[i - 1];
        SQLSMALLINT nullable = 0;
        if (!DescribeName(i, c, &nullable)) {
            *error = Diagnostics(SQL_HANDLE_STMT, Handle());
            return false;
        }
        c.code = TypeCodeFor(c.sqlType, int(qMin<SQLULEN>(c.size, 1u << 30)), c.digits);
        SQLLEN isUnsigned = SQL_FALSE;
        SQLColAttributeW(Handle(), i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        switch (c.sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            c.kind = isUnsigned == SQL_TRUE ? Kind::Unsigned : Kind::Integer;
            break;
        case SQL_BIT:
            // Read as a number: MariaDB gives the raw byte for bit(1) as text, where ODBC's
            // rule is "0" or "1". sqliteodbc keeps whatever the column holds (see Plan).
            c.kind = Kind::Integer;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            c.kind = Kind::Double;
            break;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            c.kind = Kind::WChar;
            break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            c.kind = Kind::Binary;
            break;
        default:
            c.kind = Kind::Char;
        }
    }
    return true;
}

bool OdbcRecordSet::DescribeName(SQLUSMALLINT number, Column& c, SQLSMALLINT* nullable) {
    SQLSMALLINT nameLen = 0;
    if (mConnection->kind == DriverKind::SQLite) {
        // sqliteodbc's wide form mangles characters outside the Basic Multilingual Plane;
        // its narrow form gives the UTF-8 name as SQLite holds it.
        QByteArray name(256, '\0');
        for (;;) {
            if (!Ok(SQLDescribeCol(Handle(), number, reinterpret_cast<SQLCHAR*>(name.data()),
                                   SQLSMALLINT(name.size()), &nameLen, &c.sqlType, &c.size,
                                   &c.digits, nullable)))
                return false;
            if (nameLen < name.size() || name.size() >= 0x4000)
                break;
            name.resize(qMin<qsizetype>(qsizetype(nameLen) + 1, 0x4000));
        }
        c.name = QString::fromUtf8(name.constData(), qstrnlen(name.constData(), name.size()));
        return true;
    }
    std::vector<SQLWCHAR> name(256);
    for (;;) {
        if (!Ok(SQLDescribeColW(Handle(), number, name.data(), SQLSMALLINT(name.size()), &nameLen,
                                &c.sqlType, &c.size, &c.digits, nullable)))
            return false;
        if (nameLen < SQLSMALLINT(name.size()) || name.size() >= 0x4000)
            break;
        name.resize(qMin<size_t>(size_t(nameLen) + 1, 0x4000));
    }
    c.name = FromW(name.data(), qsizetype(name.size()) - 1);
    return true;
}

void OdbcRecordSet::Plan() {
    const DriverKind driver = mConnection->kind;
    // Overflowed bound values can be read again with SQLGetData: psqlODBC at any row of a
    // block, sqliteodbc only when the block is a single row (it refuses SQLSetPos).
    mReread = driver == DriverKind::PostgreSQL || driver == DriverKind::SQLite;
    // MariaDB Connector/ODBC 3.1.15 returns no data or another row's value when a value is read
    // again with SQLSetPos and SQLGetData after a block fetch, but its cursor can scroll (it
    // holds the whole result anyway, see OdbcDatabase): a row with a value that overflowed is
    // fetched again on its own, the value read whole, and the block fetched back.
    mScrollReread = driver == DriverKind::MariaDB && mStatement->scrollable;
    const bool utf8Locale = qstrcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    SQLLEN rowBytes = 0;
    bool allBound = true;
    for (Column& c : mColumns) {
        c.kind = ReadKind(c, utf8Locale);
        c.bound = PlanBuffer(c);
        if (!c.bound && allBound) {
            allBound = false;
            mFirstUnbound = size_t(&c - mColumns.data());
        }
        rowBytes += c.width + SQLLEN(sizeof(SQLLEN));
    }
    PlanBlock(allBound, rowBytes);
}

OdbcRecordSet::Kind OdbcRecordSet::ReadKind(const Column& c, bool utf8Locale) const {
    const DriverKind driver = mConnection->kind;
    Kind kind = c.kind;
    // SQLite keeps any value in any column, whatever the declared type and size: read every
    // value as it is stored, as text or bytes, and whole.
    if (driver == DriverKind::SQLite && kind != Kind::Binary && kind != Kind::WChar)
        kind = Kind::Char;
    // psqlODBC has the server's text of a number and parses it for a C number, which
    // then has to be written out again: its text is both cheaper and the source's own.
    if (driver == DriverKind::PostgreSQL && kind != Kind::Char && kind != Kind::WChar &&
        kind != Kind::Binary)
        kind = Kind::Char;
    // MariaDB's Unicode driver fails a block fetch ("Ansi to Unicode conversion error")
    // when a wide value is cut at its buffer; its narrow form is UTF-8, cut anywhere.
    if (mScrollReread && kind == Kind::WChar)
        kind = Kind::Utf8;
    // psqlODBC hands narrow text on in the process's character set: when that is UTF-8,
    // the narrow form spares it and us a round trip through UTF-16.
    if (driver == DriverKind::PostgreSQL && kind == Kind::WChar && utf8Locale)
        kind = Kind::Utf8;
    // psqlODBC writes a uuid in upper case; PostgreSQL's own text of it is lower case.
    if (driver == DriverKind::PostgreSQL && c.sqlType == SQL_GUID)
        kind = Kind::Guid;
    return kind;
}

bool OdbcRecordSet::PlanBuffer(Column& c) const {
    const DriverKind driver = mConnection->kind;
    const bool looseTypes = driver == DriverKind::SQLite;
    const SQLLEN size = SQLLEN(qMin<SQLULEN>(c.size, SQLULEN(1) << 30));
    c.firstPiece = kMinFirstChunk;
    bool bounded = false; // the declared size bounds every value
    switch (c.kind) {
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Double:
        c.cType = c.kind == Kind::Integer    ? SQL_C_SBIGINT
                  : c.kind == Kind::Unsigned ? SQL_C_UBIGINT
                                             : SQL_C_DOUBLE;
        c.width = 8;
        bounded = true;
        break;
    case Kind::Char:
    case Kind::Guid:
        c.cType = SQL_C_CHAR;
        if (IsDateTime(c.sqlType) || c.sqlType == SQL_GUID || c.sqlType == SQL_BIT ||
            IsNumber(c.sqlType)) {
            c.width = 64;
            bounded = true;
        } else if (c.sqlType == SQL_DECIMAL || c.sqlType == SQL_NUMERIC) {
            // psqlODBC gives a made-up precision for a numeric declared without one.
            c.width = qMax<SQLLEN>(size + 3, 48);
            bounded = driver != DriverKind::PostgreSQL;
        } else if (c.sqlType == SQL_CHAR || c.sqlType == SQL_VARCHAR) {
            // Up to 4 bytes per character; psqlODBC reports its MaxVarcharSize (255)
            // for a varchar declared without a length.
            c.width = size * 4 + 1;
            bounded = size > 0 && size <= kMaxBoundChars &&
                      !(driver == DriverKind::PostgreSQL && size == 255);
        }
        break;
    case Kind::Utf8:
        c.cType = SQL_C_CHAR;
        c.width = size * 4 + 1;
        bounded = c.sqlType != SQL_WLONGVARCHAR && size > 0 && size <= kMaxBoundChars;
        break;
    case Kind::WChar:
        c.cType = SQL_C_WCHAR;
        // A character outside the Basic Multilingual Plane takes two code units.
        c.width = (size * 2 + 1) * 2;
        bounded = c.sqlType != SQL_WLONGVARCHAR && size > 0 && size <= kMaxBoundChars &&
                  !(driver == DriverKind::PostgreSQL && size == 255);
        break;
    case Kind::Binary:
        c.cType = SQL_C_BINARY;
        c.width = size;
        bounded = c.sqlType != SQL_LONGVARBINARY && size > 0 && size <= kMaxBoundBytes;
        break;
    }
    if (looseTypes && c.cType != SQL_C_SBIGINT && c.cType != SQL_C_DOUBLE)
        bounded = false;
    // Where an overflowed value can be read again, a value of any length is bound too, in a
    // buffer of a fixed size.
    if (!bounded && (mReread || mScrollReread)) {
        const SQLLEN bytes = looseTypes      ? kLooseBuffer
                             : mScrollReread ? kScrollBuffer
                                             : kRereadBuffer;
        c.width = (c.cType == SQL_C_WCHAR ? bytes * 2 : bytes) + Terminator(c.cType);
        bounded = true;
    }
    return bounded;
}

void OdbcRecordSet::PlanBlock(bool allBound, SQLLEN rowBytes) {
    if (allBound) {
        mFirstUnbound = mColumns.size();
        // sqliteodbc reads an overflowed value again only when the block is a single row.
        mBlockSize = mConnection->kind == DriverKind::SQLite
                         ? 1
                         : SQLULEN(qBound<SQLLEN>(1, kBlockBytes / qMax<SQLLEN>(rowBytes, 1),
                                                  kMaxBlockRows));
    } else {
        // SQLGetData needs a one-row block; only the columns before the first unbound
        // one may be bound (the drivers do not all read bound and unbound columns in any order).
        mBlockSize = 1;
        for (size_t i = mFirstUnbound; i < mColumns.size(); ++i)
            mColumns[i].bound = false;
    }
}

bool OdbcRecordSet::Bind(QString* error) {
    if (mBlockSize > 1 && !Ok(SQLSetStmtAttr(Handle(), SQL_ATTR_ROW_ARRAY_SIZE,
                                             reinterpret_cast<SQLPOINTER>(mBlockSize), 0)))
        mBlockSize = 1;
    if (!Ok(SQLSetStmtAttr(Handle(), SQL_ATTR_ROWS_FETCHED_PTR, &mRowsInBlock, 0))) {
        *error = Diagnostics(SQL_HANDLE_STMT, Handle());
        return false;
    }
    for (size_t i = 0; i < mColumns.size(); ++i) {
        Column& c = mColumns[i];
        const bool fixed = IsFixedSize(c.cType);
        if (c.bound || fixed) {
            c.buffer.assign(size_t(c.width) * (c.bound ? mBlockSize : 1), 0);
            c.indicator.assign(c.bound ? mBlockSize : 1, SQL_NULL_DATA);
        }
        if (!c.bound)
            continue;
        c.overflow.resize(mBlockSize);
        c.overflowed.assign(mBlockSize, 0);
        if (!Ok(SQLBindCol(Handle(), SQLUSMALLINT(i + 1), c.cType, c.buffer.data(), c.width,
                           c.indicator.data()))) {
            *error = Diagnostics(SQL_HANDLE_STMT, Handle());
            return false;
        }
    }
    return true;
}

void OdbcRecordSet::Fail(const QString& message) {
    mError = message;
    mEOF = true;
}

// Reads the whole value of column number of the current row with SQLGetData, piece by piece:
// a piece may end inside a multi-byte character, so the pieces are joined before decoding.
bool OdbcRecordSet::ReadWhole(SQLUSMALLINT number, Column& c, QByteArray& out, bool& isNull) {
    isNull = false;
    QByteArray& target = c.cType == SQL_C_WCHAR ? c.wide : out;
    target.resize(0);
    const SQLLEN term = Terminator(c.cType);
    SQLLEN piece = c.firstPiece;
    for (;;) {
        const qsizetype at = target.size();
        target.resize(at + piece + term);
        SQLLEN ind = 0;
        const SQLRETURN rc =
            SQLGetData(Handle(), number, c.cType, target.data() + at, piece + term, &ind);
        if (rc == SQL_NO_DATA) {
            target.resize(at);
            break;
        }
        if (!Ok(rc)) {
            Fail(Diagnostics(SQL_HANDLE_STMT, Handle()));
            return false;
        }
        if (ind == SQL_NULL_DATA) {
            isNull = true;
            target.resize(0);
            break;
        }
        if (ind != SQL_NO_TOTAL && ind <= piece) { // the rest fitted
            target.resize(at + ind);
            break;
        }
        target.resize(at + piece);
        // Ask for the rest in one piece when the driver says how much is left.
        piece = ind != SQL_NO_TOTAL ? ind - piece : qMin<SQLLEN>(piece * 2, 64 << 20);
        if (term == 2 && (piece & 1))
            ++piece;
    }
    // The next value of this column most likely fits where this one did.
    while (c.firstPiece < kMaxFirstChunk && c.firstPiece < target.size())
        c.firstPiece *= 2;
    if (c.cType == SQL_C_WCHAR) {
        out.resize(0);
        AppendUtf16AsUtf8(out, reinterpret_cast<const char16_t*>(c.wide.constData()),
                          c.wide.size() / 2);
    }
    return true;
}

void OdbcRecordSet::Fetch() {
    if (mReadAhead)
        ReadAhead();
    else
        FetchBlock();
}

// Fetching one row at a time and handing each on at once alternates between the driver's
// work and the caller's for every row; when both are heavy (a SQLite source copied into a
// SQLite file runs the same library code on both sides) neither stays in the processor's
// caches, and the copy takes a third longer. So rows are fetched ahead, up to a block's
// worth of rows or bytes, and their values kept here until the caller has had them.
void OdbcRecordSet::ReadAhead() {
    mAheadRows = 0;
    mAheadBytes.clear();
    mAheadCells.clear();
    mAheadLarge.clear();
    size_t largeBytes = 0;
    const size_t columns = mColumns.size();
    while (mAheadRows < kMaxBlockRows && mAheadBytes.size() + largeBytes < size_t(kBlockBytes)) {
        FetchBlock();
        if (mEOF)
            break;
        for (size_t i = 0; i < columns; ++i) {
            const int idx = int(i + 1);
            if (DriverIsNull(idx)) {
                mAheadCells.push_back({0, -1});
                continue;
            }
            const QByteArrayView v = DriverBytes(idx);
            Column& c = mColumns[i];
            QByteArray& whole = c.bound ? c.overflow[0] : c.whole;
            if (v.size() > kLargeValue && v.data() == whole.constData() &&
                v.size() == whole.size()) {
                // Moved, not copied: a long value is not held twice.
                mAheadCells.push_back({-1 - qsizetype(mAheadLarge.size()), v.size()});
                mAheadLarge.push_back(std::move(whole));
                largeBytes += size_t(v.size());
                continue;
            }
            mAheadCells.push_back({qsizetype(mAheadBytes.size()), v.size()});
            mAheadBytes.insert(mAheadBytes.end(), v.begin(), v.end());
        }
        ++mAheadRows;
        for (Column& c : mColumns)
            c.textRow = size_t(-1);
    }
    mRow = 0;
    // The end of the rows, or a failure to fetch more, shows once the rows read before it
    // have been handed on.
    mAheadEnd = mEOF;
    mAheadError = std::exchange(mError, QString());
    mEOF = mAheadRows == 0;
    if (mEOF)
        mError = std::exchange(mAheadError, QString());
}

void OdbcRecordSet::FetchBlock() {
    mRow = 0;
    mRowsInBlock = 0;
    if (Handle() == SQL_NULL_HSTMT) {
        Fail(QStringLiteral("[08003] The connection was closed."));
        return;
    }
    const SQLRETURN rc = SQLFetch(Handle());
    if (rc == SQL_NO_DATA || (Ok(rc) && mRowsInBlock == 0)) {
        mEOF = true;
        return;
    }
    if (!Ok(rc)) {
        Fail(Diagnostics(SQL_HANDLE_STMT, Handle()));
        return;
    }
    mEOF = false;
    const SQLULEN blockStart = mNextRow;
    mNextRow += mRowsInBlock;
    std::vector<std::pair<SQLULEN, size_t>> scrollRows; // (row, column) to read again by scrolling
    for (size_t i = 0; i < mFirstUnbound; ++i) {
        Column& c = mColumns[i];
        const SQLLEN term = Terminator(c.cType);
        if (IsFixedSize(c.cType))
            continue;
        for (SQLULEN r = 0; r < mRowsInBlock; ++r) {
            const SQLLEN ind = c.indicator[r];
            c.overflowed[r] = 0;
            if (ind != SQL_NO_TOTAL && (ind == SQL_NULL_DATA || ind <= c.width - term))
                continue;
            if (mScrollReread) {
                scrollRows.push_back({r, i});
                continue;
            }
            if (!mReread) {
                Fail(QStringLiteral("[01004] A value of column \"%1\" is longer than the size "
                                    "the driver declared for it.")
                         .arg(c.name));
                return;
            }
            bool isNull = false;
            if (mBlockSize > 1 &&
                !Ok(SQLSetPos(Handle(), SQLSETPOSIROW(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
                Fail(Diagnostics(SQL_HANDLE_STMT, Handle()));
                return;
            }
            if (!ReadWhole(SQLUSMALLINT(i + 1), c, c.overflow[r], isNull))
                return;
            c.overflowed[r] = 1;
        }
    }
    if (!scrollRows.empty() && !ScrollReread(blockStart, std::move(scrollRows)))
        return;
    for (size_t i = mFirstUnbound; i < mColumns.size(); ++i) {
        Column& c = mColumns[i];
        if (!c.buffer.empty()) { // a fixed-size value
            if (!Ok(SQLGetData(Handle(), SQLUSMALLINT(i + 1), c.cType, c.buffer.data(), c.width,
                               c.indicator.data()))) {
                Fail(Diagnostics(SQL_HANDLE_STMT, Handle()));
                return;
            }
        } else if (!ReadWhole(SQLUSMALLINT(i + 1), c, c.whole, c.wholeNull)) {
            return;
        }
    }
}

// Reads the values that overflowed their bound buffers again, each row fetched again on its
// own (which overwrites the first row of the bound buffers), then fetches the block back.
bool OdbcRecordSet::ScrollReread(SQLULEN blockStart,
                                 std::vector<std::pair<SQLULEN, size_t>> cells) {
    const SQLULEN rows = mRowsInBlock;
    auto scrollTo = [this](SQLULEN size, SQLULEN row) {
        return Ok(SQLSetStmtAttr(Handle(), SQL_ATTR_ROW_ARRAY_SIZE,
                                 reinterpret_cast<SQLPOINTER>(size), 0)) &&
               Ok(SQLFetchScroll(Handle(), SQL_FETCH_ABSOLUTE, SQLLEN(row)));
    };
    std::sort(cells.begin(), cells.end()); // each row fetched once
    SQLULEN fetched = SQLULEN(-1);
    for (const auto& [r, i] : cells) {
        if (fetched != r && !scrollTo(1, blockStart + r)) {
            Fail(Diagnostics(SQL_HANDLE_STMT, Handle()));
            return false;
        }
        fetched = r;
        Column& c = mColumns[i];
        bool isNull = false;
        if (!ReadWhole(SQLUSMALLINT(i + 1), c, c.overflow[r], isNull))
            return false;
        c.overflowed[r] = 1;
    }
    if (!scrollTo(mBlockSize, blockStart) || mRowsInBlock != rows) {
        Fail(Diagnostics(SQL_HANDLE_STMT, Handle()));
        return false;
    }
    return true;
}

void OdbcRecordSet::MoveNext() {
    if (mEOF)
        return;
    if (Handle() == SQL_NULL_HSTMT) { // its connection was closed: the rows end here
        Fail(QStringLiteral("[08003] The connection was closed."));
        return;
    }
    ++mRow;
    if (mReadAhead) {
        if (mRow < mAheadRows)
            return;
        if (mAheadEnd) {
            mEOF = true;
            mError = std::exchange(mAheadError, QString());
            return;
        }
        ReadAhead();
        return;
    }
    for (Column& c : mColumns)
        c.textRow = size_t(-1);
    if (mRow >= mRowsInBlock)
        Fetch();
}

void OdbcRecordSet::Close() {
    if (mStatement)
        mStatement->Free();
    mStatement.reset();
    mEOF = true;
    mRowsInBlock = 0;
    mAheadRows = 0;
    mAheadEnd = true;
    mAheadBytes.clear();
    mAheadCells.clear();
    mAheadLarge.clear();
}

QString OdbcRecordSet::ColumnName(int idx) const {
    const Column* c = Col(idx);
    return c ? c->name : QString();
}

int OdbcRecordSet::ColumnType(int idx) const {
    const Column* c = Col(idx);
    return c ? c->code : 0;
}

bool OdbcRecordSet::IsUnicode(int idx) const {
    const Column* c = Col(idx);
    return c && (c->kind == Kind::WChar || c->kind == Kind::Utf8);
}

bool OdbcRecordSet::IsNull(int idx) const {
    if (mReadAhead) {
        const Cell* cell = AheadCell(idx);
        return !cell || cell->size < 0;
    }
    return DriverIsNull(idx);
}

QByteArrayView OdbcRecordSet::Bytes(int idx) const {
    if (mReadAhead) {
        const Cell* cell = AheadCell(idx);
        if (!cell || cell->size < 0)
            return {};
        if (cell->at < 0)
            return QByteArrayView(mAheadLarge[size_t(-1 - cell->at)]);
        return QByteArrayView(mAheadBytes.data() + cell->at, cell->size);
    }
    return DriverBytes(idx);
}

// Every value passes through here in a copy: the bytes of a text or binary value that fitted
// its bound buffer are taken from the buffer directly, without the per-value steps of
// IsNull and Bytes.
size_t OdbcRecordSet::CopyRows(size_t maxRows, size_t byteLimit, std::vector<char>& bytes,
                               std::vector<Span>& spans) {
    const size_t columns = mColumns.size();
    size_t rows = 0;
    for (; !mEOF && rows < maxRows && bytes.size() < byteLimit; ++rows, OdbcRecordSet::MoveNext()) {
        for (size_t i = 0; i < columns; ++i) {
            const Column& c = mColumns[i];
            QByteArrayView v;
            if (mReadAhead) {
                const Cell& cell = mAheadCells[mRow * columns + i];
                if (cell.size < 0) {
                    spans.push_back({0, -1});
                    continue;
                }
                v = cell.at < 0 ? QByteArrayView(mAheadLarge[size_t(-1 - cell.at)])
                                : QByteArrayView(mAheadBytes.data() + cell.at, cell.size);
            } else if (c.bound &&
                       (c.kind == Kind::Char || c.kind == Kind::Utf8 || c.kind == Kind::Binary)) {
                const SQLLEN ind = c.indicator[mRow];
                if (ind == SQL_NULL_DATA) {
                    spans.push_back({0, -1});
                    continue;
                }
                const char* p = c.buffer.data() + mRow * size_t(c.width);
                v = c.overflowed[mRow]    ? QByteArrayView(c.overflow[mRow])
                    : ind == SQL_NO_TOTAL ? QByteArrayView(p, qsizetype(std::strlen(p)))
                                          : QByteArrayView(p, ind);
            } else {
                const int idx = int(i + 1);
                if (DriverIsNull(idx)) {
                    spans.push_back({0, -1});
                    continue;
                }
                v = DriverBytes(idx);
            }
            spans.push_back({qsizetype(bytes.size()), v.size()});
            bytes.insert(bytes.end(), v.begin(), v.end());
        }
    }
    return rows;
}

bool OdbcRecordSet::DriverIsNull(int idx) const {
    const Column* c = Col(idx);
    if (!c || mEOF)
        return true;
    if (c->indicator.empty())
        return c->wholeNull;
    return c->indicator[c->bound ? mRow : 0] == SQL_NULL_DATA;
}

QByteArrayView OdbcRecordSet::DriverBytes(int idx) const {
    const Column* c = Col(idx);
    if (!c || mEOF)
        return {};
    if (c->indicator.empty())
        return c->wholeNull ? QByteArrayView() : QByteArrayView(c->whole);
    const size_t row = c->bound ? mRow : 0;
    const SQLLEN ind = c->indicator[row];
    if (ind == SQL_NULL_DATA)
        return {};
    if (c->bound && !c->overflowed.empty() && c->overflowed[row])
        return QByteArrayView(c->overflow[row]);
    const char* p = c->buffer.data() + row * size_t(c->width);
    if (c->textRow == row)
        return QByteArrayView(c->text);
    switch (c->kind) {
    case Kind::Char:
    case Kind::Utf8:
        return QByteArrayView(p, ind == SQL_NO_TOTAL ? qsizetype(std::strlen(p)) : ind);
    case Kind::Binary:
        return QByteArrayView(p, ind);
    case Kind::Guid:
        c->text = QByteArray(p, ind == SQL_NO_TOTAL ? qsizetype(std::strlen(p)) : ind).toLower();
        break;
    case Kind::WChar:
        c->text.resize(0);
        AppendUtf16AsUtf8(c->text, reinterpret_cast<const char16_t*>(p), ind / 2);
        break;
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Double: {
        char out[48];
        qsizetype n = 0;
        if (c->kind == Kind::Integer) {
            qint64 v;
            std::memcpy(&v, p, sizeof v);
            n = std::to_chars(out, out + sizeof out, v).ptr - out;
        } else if (c->kind == Kind::Unsigned) {
            quint64 v;
            std::memcpy(&v, p, sizeof v);
            n = std::to_chars(out, out + sizeof out, v).ptr - out;
        } else {
            double v;
            std::memcpy(&v, p, sizeof v);
            n = FormatFloat(out, sizeof out, v);
        }
        c->text.resize(n);
        std::memcpy(c->text.data(), out, size_t(n));
        break;
    }
    }
    c->textRow = row;
    return QByteArrayView(c->text);
}

} // namespace tq::odbc
