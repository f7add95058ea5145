/*
 * Serves rows held in memory through the RecordSet interface. A cursor index walks the rows, and
 * columns are numbered from 1. Every accessor checks the column number, and the null test guards
 * the cell lookup.
 */
#pragma once
// A record set held in memory: the catalog answers (tables, columns), which are small and
// are filtered and joined before the caller sees them.
#include "RecordSet.h"

#include <optional>
#include <vector>

namespace tq::odbc {

class MemoryRecordSet : public RecordSet {
public:
    struct Field {
        QString name;
        int typeCode = 5;
    };
    using Row = std::vector<std::optional<QByteArray>>; // nullopt is NULL

    MemoryRecordSet(std::vector<Field> fields, std::vector<Row> rows, QString quote = {})
        : mFields(std::move(fields)), mRows(std::move(rows)), mQuote(std::move(quote)) {}

    // With no rows, EOF is true at once.
    bool EOF() const override { return mRow >= mRows.size(); }
    void MoveNext() override {
        if (mRow < mRows.size())
            ++mRow;
    }
    // Close drops the rows but keeps the fields, so EOF holds afterwards while FieldCount still
    // counts the columns.
    void Close() override {
        mRows.clear();
        mRow = 0;
    }
    int FieldCount() const override { return int(mFields.size()); }
    QString ColumnName(int idx) const override {
        return Valid(idx) ? mFields[idx - 1].name : QString();
    }
    int ColumnType(int idx) const override { return Valid(idx) ? mFields[idx - 1].typeCode : 0; }
    bool IsUnicode(int idx) const override { return Valid(idx); }
    // This returns true for an invalid column or a cursor past the end, so Bytes never reaches
    // Cell in those cases.
    bool IsNull(int idx) const override { return !Valid(idx) || EOF() || !Cell(idx).has_value(); }
    QByteArrayView Bytes(int idx) const override {
        if (IsNull(idx))
            return {};
        return QByteArrayView(*Cell(idx));
    }
    QString IdentifierQuote() const override { return mQuote; }

private:
    bool Valid(int idx) const { return idx >= 1 && idx <= int(mFields.size()); }
    // Cell assumes a valid column, a cursor before the end, and rows with at least as many cells
    // as there are fields.
    const std::optional<QByteArray>& Cell(int idx) const { return mRows[mRow][idx - 1]; }

    std::vector<Field> mFields;
    std::vector<Row> mRows;
    size_t mRow = 0;
    QString mQuote;
};

} // namespace tq::odbc
