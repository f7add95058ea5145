#pragma once
// How one column's values travel from the source to the destination and the data file,
// decided once per table: which values are bytes, which text is already Unicode, and which
// values are numbers that go into the destination in their own type, so that SQLite
// converts nothing back (its text-to-REAL conversion is not always correctly rounded).
#include "migration/TableCreator.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace tq::odbc {
class RecordSet;
}

namespace tq::migration {

struct ColumnPlan {
    enum class Kind {
        Binary,  // exact bytes: a BLOB in the destination, Base64 in the data file
        Unicode, // the driver delivered UTF-8 already: stored unchanged
        Text,    // the source's own bytes in the chosen encoding
    };
    // The destination column's type affinity, which says what a value may become.
    enum class Affinity { Text, Integer, Real, None };

    QString quotedName; // the destination column, as the table was created
    Kind kind = Kind::Text;
    Affinity affinity = Affinity::None;
    bool tagged = false; // values arrive tagged with their SQLite type (see SelectList)
};

// The plan of every column of rs. Names and destination types come from the source's column
// descriptions, by position, when there is one for every column: a driver may label a
// result column otherwise (sqliteodbc gives "b" for a column named "a.b"). Otherwise from the
// record set itself.
std::vector<ColumnPlan> PlanColumns(const tq::odbc::RecordSet& rs,
                                    const std::vector<ColumnDescription>& columns, bool tagged);

// The select list of a table: every described column by its name, delimited as the source
// delimits names (see DataCopier::SelectName), in the described order.
//
// With tagged (a SQLite source): sqliteodbc renders every double with 15 significant digits,
// whatever C type is asked for, so a SQLite source's reals are carried past it as text that
// reads back exactly: a value whose type is 'real' is selected as "r" followed by
// printf('%!.20e', ...) (the "!" keeps SQLite's printf, which works in long double, from
// cutting digits), "t" goes before a text value that begins with "r" or "t", or could read
// as a number here though SQLite kept it as text ("inf", "nan", "+inf"...), so that no text
// passes for a number (the others need no copy), and integers, blobs and NULLs stay as they
// are. Columns that cannot hold a real (binary columns and those whose declared type keeps
// text as text) are selected plainly.
QString SelectList(const std::vector<ColumnDescription>& columns, const QString& dbmsType,
                   const QString& quote, bool tagged);

// What a non-NULL text value (UTF-8) of column c becomes: its destination value, a number
// when the destination column's type takes one and the whole text reads as one, and its
// data file text. Both may point into text or into scratch.
struct ConvertedText {
    tq::sqlite::BoundValue value;
    QByteArrayView file;
};
ConvertedText ConvertText(const ColumnPlan& c, QByteArrayView text, char (&scratch)[32]);

// The whole text as a 64-bit integer or a double (correctly rounded); false when it is not
// one, or not all of it.
bool ParseInteger(QByteArrayView text, qint64* value);
bool ParseDouble(QByteArrayView text, double* value);

} // namespace tq::migration
