#pragma once
// Copies the rows of one source table into the destination table of the same name, which
// must exist already, and on request writes them to a tab-delimited data file.
#include <QString>
#include <QStringList>
#include <memory>

namespace tq::odbc {
class OdbcDatabase;
class RecordSet;
} // namespace tq::odbc
namespace tq::sqlite {
class SQLiteDatabase;
}

namespace tq::migration {

class FileNames;
class MigrationReporter;
struct RowBlock;

class DataCopier {
public:
    struct Options {
        QString dbmsType;      // the source's DBMS name; "Access" names tables in [brackets]
        QString dataFolder;    // folder of the table's ".txt" data file; empty for none
        int encodingIndex = 0; // known encoding of the source's own (non-Unicode) text bytes
        FileNames* dataFileNames = nullptr; // the run's data files so far; none: not tracked
    };

    // Row-level "Error:" lines logged per table; the rest are counted in one line.
    static constexpr qint64 kMaxRowErrorLines = 100;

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
    //
    // A table arrives whole or not at all. Logs one "Error:" line per row the destination
    // rejects (up to kMaxRowErrorLines, then one line with the count of the rest) and
    // "Copied N rows", N the rows stored. Instead, the table is rolled back and logged as
    // "were not copied" when the source cannot count, select or go on fetching its rows,
    // or the destination cannot begin, keep or commit the transaction (a full disk or an
    // I/O error can end it in SQLite's hands).
    //
    // The data file is written under a temporary name and takes its own only once every
    // row is in it, so a cut-off run leaves no file that looks complete. A write that
    // falls short gets an "Error:" line of its own and leaves no file.
    void CopyData(const QString& tableName, const Options& options);

    // How the SELECT statements name the table: in brackets for "Access", otherwise
    // delimited by the source's identifier quote (doubled inside); as listed when the
    // source reports no quote character (empty or a blank).
    static QString SelectName(const QString& tableName, const QString& dbmsType,
                              const QString& identifierQuote);

    // How the SELECT statements name a table by its path (catalog, schema, name, as the
    // source lists it): each part as SelectName names it, joined by separator.
    static QString SelectPath(const QStringList& path, const QString& dbmsType,
                              const QString& identifierQuote, const QString& separator);

    // Binary type codes: their values are bytes, never text.
    static bool IsBinaryType(int typeCode);

private:
    struct Table;
    // The steps of CopyData, in their order.
    void OpenDataFile(Table& t);
    std::unique_ptr<odbc::RecordSet> SelectRows(Table& t);
    bool BeginTransaction(Table& t);
    void PlanCopy(Table& t, const odbc::RecordSet& rs);
    bool InsertBlock(Table& t, const RowBlock& block);
    void InsertRun(Table& t, const RowBlock& block, size_t from, size_t to);
    void RefuseRow(Table& t, const RowBlock& block, size_t r, const QString& why);
    void EndTransaction(Table& t);
    void FinishDataFile(Table& t, bool everyRowRead);
    void NoDataFile(Table& t);
    void NotCopied(const Table& t, const QString& message);

    odbc::OdbcDatabase& mSource;
    sqlite::SQLiteDatabase& mDestination;
    MigrationReporter& mReporter;
};

} // namespace tq::migration
