#pragma once
// Rows of a query or of a catalog call. Fields count from 1. A value is valid until the
// next MoveNext or Close.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdio>
#include <vector>

// EOF() is the record set's name for "past the last row". The C library's EOF macro would
// turn every mention of it into -1: stdio is included first, so its include guard keeps the
// macro from coming back, and the macro is dropped (C++ code has std::char_traits::eof()).
#ifdef EOF
#undef EOF
#endif

namespace tq::odbc {

class RecordSet {
public:
    virtual ~RecordSet() = default;

    // True after the last row, and at once for an empty set.
    virtual bool EOF() const = 0;
    virtual void MoveNext() = 0;
    virtual void Close() = 0;

    virtual int FieldCount() const = 0;
    virtual QString ColumnName(int idx) const = 0;
    // The type code of the column (see TypeCodeFor).
    virtual int ColumnType(int idx) const = 0;
    // True when the column's text arrives already as Unicode (a wide-character column):
    // its bytes are UTF-8 and must not be converted from the source's encoding again.
    virtual bool IsUnicode(int idx) const = 0;

    virtual bool IsNull(int idx) const = 0;
    // The value's bytes: the driver's character bytes, the exact bytes of a binary
    // column, UTF-8 for a Unicode column. Empty for NULL.
    virtual QByteArrayView Bytes(int idx) const = 0;

    QString StringValue(int idx) const { return QString::fromUtf8(Bytes(idx)); }
    int IntegerValue(int idx) const { return StringValue(idx).toInt(); }
    bool BooleanValue(int idx) const;

    // Where a value copied by CopyRows lies among the copied bytes, and how many bytes it has;
    // size -1 for NULL.
    struct Span {
        qsizetype at;
        qsizetype size;
    };
    // Copies the values of the rows from the current one on, row by row: their bytes to the
    // end of bytes, back to back, and a span for each to the end of spans; and moves past
    // them, until maxRows rows are copied, bytes holds byteLimit bytes or more, or the rows
    // end. Returns how many rows it copied. What IsNull, Bytes and MoveNext give row by row,
    // and done so unless a set knows a cheaper way.
    virtual size_t CopyRows(size_t maxRows, size_t byteLimit, std::vector<char>& bytes,
                            std::vector<Span>& spans);

    // The source's identifier quote character (SQL_IDENTIFIER_QUOTE_CHAR); empty when it
    // has none or the set does not know it.
    virtual QString IdentifierQuote() const { return {}; }

    // Set when fetching a further block failed; EOF() is then true.
    virtual bool Error() const { return false; }
    virtual QString ErrorMessage() const { return {}; }
};

inline bool RecordSet::BooleanValue(int idx) const {
    const QByteArrayView b = Bytes(idx);
    if (b.isEmpty())
        return false;
    const QString s = StringValue(idx).trimmed().toLower();
    return s == QLatin1String("true") || s.toLongLong() != 0;
}

inline size_t RecordSet::CopyRows(size_t maxRows, size_t byteLimit, std::vector<char>& bytes,
                                  std::vector<Span>& spans) {
    const int fields = FieldCount();
    size_t rows = 0;
    for (; !EOF() && rows < maxRows && bytes.size() < byteLimit; ++rows, MoveNext())
        for (int i = 1; i <= fields; ++i) {
            if (IsNull(i)) {
                spans.push_back({0, -1});
                continue;
            }
            const QByteArrayView v = Bytes(i);
            spans.push_back({qsizetype(bytes.size()), v.size()});
            bytes.insert(bytes.end(), v.begin(), v.end());
        }
    return rows;
}

} // namespace tq::odbc
