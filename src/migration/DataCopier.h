#pragma once
// Copies the rows of one source table into the destination table of the same name, which
// must exist already, and on request writes them to a tab-delimited data file.
#include <QString>

namespace tq::odbc {
class OdbcDatabase;
}
namespace tq::sqlite {
class SQLiteDatabase;
}

namespace tq::migration {

class MigrationReporter;

class DataCopier {
public:
    struct Options {
        QString dbmsType;      // the source's DBMS name; "Access" names tables in [brackets]
        QString dataFolder;    // folder of the table's ".txt" data file; empty for none
        int encodingIndex = 0; // known encoding of the source's own (non-Unicode) text bytes
    };

    // The source must be connected and the destination open; both outlive the copier.
    DataCopier(odbc::OdbcDatabase& source, sqlite::SQLiteDatabase& destination,
               MigrationReporter& reporter);

    // Copies every row of tableName (as the source lists it) inside one destination
    // transaction. NULLs arrive as SQL NULL, binary columns as their exact bytes (BLOB),
    // Unicode columns unchanged, other text converted from the chosen encoding to UTF-8.
    // Values go into the destination columns by position, under the names the source's column
    // descriptions give (the names the table was created with). A value of an INTEGER or
    // REAL column that reads whole as a number is bound as one, so doubles arrive bit for
    // bit; a SQLite source's reals are carried past its driver exactly (see ColumnValues.h).
    // The data file keeps the driver's text of a value, or for those reals the shortest text
    // that reads back to the same double.
    // Logs one "Error:" line per failed insert and one summary line; a table the source
    // cannot count or select, or whose transaction cannot be committed, is logged as not
    // copied instead (a failed commit is rolled back). A data file that could not be
    // written to the end gets an "Error:" line of its own.
    void CopyData(const QString& tableName, const Options& options);

    // How the SELECT statements name the table: in brackets for "Access", otherwise
    // delimited by the source's identifier quote (doubled inside); as listed when the
    // source reports no quote character (empty or a blank).
    static QString SelectName(const QString& tableName, const QString& dbmsType,
                              const QString& identifierQuote);

    // Binary type codes: their values are bytes, never text.
    static bool IsBinaryType(int typeCode);

private:
    odbc::OdbcDatabase& mSource;
    sqlite::SQLiteDatabase& mDestination;
    MigrationReporter& mReporter;
};

} // namespace tq::migration
