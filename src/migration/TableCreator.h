#pragma once
// Table creation: turns the source's description of a table's columns into one SQLite
// CREATE TABLE statement, executes it on the destination, writes it to a schema file on
// request and reports the outcome. Needs no window.
#include "migration/MigrationReporter.h"

#include <QString>
#include <utility>
#include <vector>

namespace tq::odbc {
class OdbcDatabase;
class RecordSet;
} // namespace tq::odbc
namespace tq::sqlite {
class SQLiteDatabase;
}

namespace tq::migration {

class FileNames;

// One column as the source's field schema describes it.
struct ColumnDescription {
    QString name;
    int typeCode = 0;       // the type code of the field schema (see TypeText)
    bool inKey = false;     // the column belongs to the primary key
    int keyOrder = 0;       // its position in the key when the source tells it, else 0
    bool notNull = false;   // the column does not accept nulls
    QString sourceTypeName; // the source's own name of the type ("COUNTER" is special)
};

// The line end of statements and of the schema files.
inline constexpr char kLineEnd[] = "\n";

// The SQLite type of a type code: INTEGER, TEXT, REAL, BLOB, or empty for an unmapped code.
QString TypeText(int typeCode);

// Reads the column descriptions of a field schema: 1 name, 2 type code, 3 in the key
// (a number above 1 there is taken as the column's place in the key), 4 not null,
// 7 the source's type name. Reads every row; the caller closes the record set.
std::vector<ColumnDescription> ReadColumnDescriptions(tq::odbc::RecordSet& rs);

// The column that becomes the destination's row id (INTEGER NOT NULL PRIMARY KEY
// AUTOINCREMENT): the integer column of a one-column key, or an integer "COUNTER" column
// ahead of the key; -1 when there is none. SQLite gives such a column a new row id when a
// row's value is NULL, whatever its NOT NULL says.
int RowIdColumn(const std::vector<ColumnDescription>& columns);

// The positions of the key's columns in key order (columns without a known place in column
// order): the row id column alone when there is one, else the columns of the source's key.
std::vector<size_t> KeyColumns(const std::vector<ColumnDescription>& columns);

// Two columns whose names SQLite takes for one, as they differ only in the letter case of
// ASCII letters: their positions, or {-1, -1}.
std::pair<int, int> CaseTwinColumns(const std::vector<ColumnDescription>& columns);

// The CREATE TABLE statement for a table: the head "CREATE TABLE <quoted> (" with the first
// column, every further column on its own line indented to the first column's start, ", "
// before each line end, ");" at the end. One key column (or an integer "COUNTER" column
// ahead of the key) gets the key clause itself; a key of several columns is given as a
// closing "PRIMARY KEY (...)" line in key order instead, so that no rows are lost to a
// uniqueness the source never had.
QString BuildCreateTableStatement(const QString& tableName,
                                  const std::vector<ColumnDescription>& columns);

class TableCreator {
public:
    // source must be connected and destination open; both outlive the creator.
    TableCreator(tq::odbc::OdbcDatabase& source, tq::sqlite::SQLiteDatabase& destination,
                 MigrationReporter& reporter);

    // Creates tableName (as the source lists it, unquoted) on the destination, inside
    // whatever transaction the caller holds. When writeSchemaFile is set and schemaFolder is
    // not empty, the statement also goes to "<clean name>.sql" there, whether or not the
    // destination accepted it. taken holds the names of the run's schema files so far: a
    // name that another table's file holds already gives way to a distinct one, with a log
    // line. When no schema file could be written, one that an earlier run left under its
    // name is removed. Returns true when the destination reported no error.
    bool CreateTable(const QString& tableName, const QString& schemaFolder, bool writeSchemaFile,
                     FileNames* taken = nullptr);

private:
    bool WriteSchemaFile(const QString& folder, const QString& fileName, const QString& q,
                         const QString& statement);

    tq::odbc::OdbcDatabase& mSource;
    tq::sqlite::SQLiteDatabase& mDestination;
    MigrationReporter& mReporter;
};

} // namespace tq::migration
