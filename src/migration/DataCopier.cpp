#include "migration/DataCopier.h"

#include "migration/ColumnValues.h"
#include "migration/MigrationReporter.h"
#include "migration/Names.h"
#include "migration/OutputFiles.h"
#include "migration/RowPipeline.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>
#include <memory>
#include <span>
#include <vector>

namespace tq::migration {

DataCopier::DataCopier(odbc::OdbcDatabase& source, sqlite::SQLiteDatabase& destination,
                       MigrationReporter& reporter)
    : mSource(source), mDestination(destination), mReporter(reporter) {}

bool DataCopier::IsBinaryType(int typeCode) {
    switch (typeCode) {
    case -1:
    case 14:
    case 15:
    case 16:
    case 17:
        return true;
    default:
        return false;
    }
}

QString DataCopier::SelectName(const QString& tableName, const QString& dbmsType,
                               const QString& identifierQuote) {
    if (dbmsType.compare(QLatin1String("Access"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('[') + tableName + QLatin1Char(']');
    // ODBC reports a blank when the source does not support delimited identifiers.
    const QString quote = identifierQuote.trimmed();
    if (quote.isEmpty())
        return tableName;
    QString inner = tableName;
    inner.replace(quote, quote + quote);
    return quote + inner + quote;
}

QString DataCopier::SelectPath(const QStringList& path, const QString& dbmsType,
                               const QString& identifierQuote, const QString& separator) {
    QStringList parts;
    for (const QString& part : path)
        parts << SelectName(part, dbmsType, identifierQuote);
    return parts.join(separator);
}

namespace {

// A key value as the error lines show it: text in single quotes (doubled inside), bytes as a
// hex literal, NULL, and numbers as the source wrote them, so that two source keys that the
// destination took for one number still read apart.
QString KeyValueText(const RowBlock& block, size_t at, const ColumnPlan& column) {
    using Kind = tq::sqlite::BoundValue::Kind;
    const tq::sqlite::BoundValue& v = block.values[at];
    switch (v.kind) {
    case Kind::Null:
        return QStringLiteral("NULL");
    case Kind::Blob:
        return QStringLiteral("X'") + QString::fromLatin1(v.bytes.toByteArray().toHex()) +
               QLatin1Char('\'');
    case Kind::Text:
        return QLatin1Char('\'') +
               QString::fromUtf8(v.bytes).replace(QLatin1Char('\''), QLatin1String("''")) +
               QLatin1Char('\'');
    case Kind::Integer:
    case Kind::Double:
        break;
    }
    const tq::odbc::RecordSet::Span cell = block.cells[at];
    char scratch[32];
    return QString::fromUtf8(
        ConvertText(column, QByteArrayView(block.bytes.data() + cell.at, cell.size), scratch).file);
}

} // namespace

// What one table's copy knows and has done so far.
struct DataCopier::Table {
    Table(const QString& tableName, const Options& opts)
        : name(tableName), q(Quote(tableName)), options(opts) {}

    const QString name; // as the source lists it
    const QString q;    // quoted: the destination's name, and the log's
    const Options& options;
    std::unique_ptr<QSaveFile> dataFile; // open while the data file is being written
    QString fileName;                    // the data file's name, once claimed

    std::vector<ColumnDescription> described; // the columns the table was created from
    bool sqliteSource = false;
    std::vector<ColumnPlan> columns; // the result's columns, planned for the copy
    QStringList names;               // their quoted names, the destination's columns
    int rowId = -1;                  // the row id column's place in a row; -1 for none
    std::vector<size_t> keys;        // the key columns' places, for the error lines
    size_t width = 0;                // values per row

    qint64 row = 0;       // rows read
    qint64 stored = 0;    // rows the destination took
    qint64 rejected = 0;  // rows the destination refused
    QString fileFailure;  // why the data file could not be written, once it could not
    QString tableFailure; // why the table's rows are given up, once they are
};

void DataCopier::CopyData(const QString& tableName, const Options& options) {
    Table t(tableName, options);
    OpenDataFile(t);
    std::unique_ptr<odbc::RecordSet> rs = SelectRows(t);
    if (!rs || !BeginTransaction(t)) {
        if (rs)
            rs->Close();
        NoDataFile(t);
        return;
    }
    PlanCopy(t, *rs);

    // The rows are read on a thread of their own while the blocks before are converted and
    // inserted here; the log, the progress bar and the data file stay on this thread.
    RowPipeline rows(std::move(rs), t.columns, options.encodingIndex, bool(t.dataFile));
    while (const RowBlock* block = rows.Next())
        if (!InsertBlock(t, *block))
            break;

    // A block that could not be fetched ends the rows early: the table is not whole.
    const bool everyRowRead = t.tableFailure.isEmpty() && rows.Error().isEmpty();
    if (t.tableFailure.isEmpty())
        t.tableFailure = rows.Error();
    EndTransaction(t);
    FinishDataFile(t, everyRowRead);
    if (!t.tableFailure.isEmpty()) {
        NotCopied(t, t.tableFailure);
        return;
    }
    mReporter.Log(QLatin1String("Copied ") + QString::number(t.stored) +
                  QLatin1String(" rows to table '") + t.q + QLatin1String("'."));
}

// When the data file cannot be created the rows are copied all the same; the line that says
// so names the file, so whatever stands under its name is left there.
void DataCopier::OpenDataFile(Table& t) {
    if (t.options.dataFolder.isEmpty())
        return;
    t.fileName = ClaimFileName(t.options.dataFileNames, t.q, QStringLiteral(".txt"),
                               QStringLiteral("data"), mReporter);
    t.dataFile = std::make_unique<QSaveFile>(QDir(t.options.dataFolder).filePath(t.fileName));
    // Unbuffered: QSaveFile's commit does not see a write that failed in its buffer.
    if (t.dataFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    mReporter.LogError(
        QStringLiteral("Error: Could not create output file: %1 (%2).")
            .arg(QDir::toNativeSeparators(t.dataFile->fileName()), t.dataFile->errorString()));
    t.dataFile.reset();
    t.fileName.clear();
}

// A table that gets no data file of this run keeps none of an earlier run's either.
void DataCopier::NoDataFile(Table& t) {
    t.dataFile.reset();
    if (!t.fileName.isEmpty())
        RemoveEarlierFile(t.options.dataFolder, t.fileName, t.q, QStringLiteral("data"), mReporter);
}

void DataCopier::NotCopied(const Table& t, const QString& message) {
    mReporter.LogError(QLatin1String("Error: Rows of table '") + t.q +
                       QLatin1String("' were not copied (") + message + QLatin1String(")."));
}

// The table's description, its row count for the progress bar, and the query of its rows;
// null, with the line that says why, when the source gives one of them not.
std::unique_ptr<odbc::RecordSet> DataCopier::SelectRows(Table& t) {
    // The table as the source lists it, in its own catalog and schema.
    const QString selectName = SelectPath(mSource.TablePath(t.name), t.options.dbmsType,
                                          mSource.IdentifierQuote(), mSource.CatalogSeparator());
    // The columns as the table was created from them: their names, by position, are the
    // destination's, whatever the driver labels the result's columns. They are selected by
    // name: "SELECT *" leaves out MariaDB's invisible columns.
    if (auto fs = mSource.FieldSchema(t.name)) {
        t.described = ReadColumnDescriptions(*fs);
        fs->Close();
    }
    if (t.described.empty()) {
        NotCopied(t, mSource.Error() ? mSource.ErrorMessage()
                                     : QStringLiteral("the source describes no columns"));
        return nullptr;
    }
    t.sqliteSource = mSource.DBMS().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;

    qint64 rowCount = 0;
    {
        auto count = mSource.SQLSelect(QLatin1String("SELECT COUNT(*) FROM ") + selectName);
        if (!count) {
            NotCopied(t, mSource.ErrorMessage());
            return nullptr;
        }
        if (!count->EOF())
            rowCount = count->StringValue(1).toLongLong();
        count->Close();
    }
    mReporter.SetProgressMaximum(rowCount);

    auto rs = mSource.SQLSelect(
        QLatin1String("SELECT ") +
        SelectList(t.described, t.options.dbmsType, mSource.IdentifierQuote(), t.sqliteSource) +
        QLatin1String(" FROM ") + selectName);
    if (!rs)
        NotCopied(t, mSource.ErrorMessage());
    return rs;
}

// Without a transaction every insert would commit on its own and outlast a failure.
bool DataCopier::BeginTransaction(Table& t) {
    mDestination.SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
    if (!mDestination.Error())
        return true;
    NotCopied(t, mDestination.ErrorMessage());
    return false;
}

void DataCopier::PlanCopy(Table& t, const odbc::RecordSet& rs) {
    t.columns = PlanColumns(rs, t.described, t.sqliteSource);
    for (const ColumnPlan& c : t.columns)
        t.names << c.quotedName;
    // Positions hold only while the result has the described columns.
    const bool byPosition = t.columns.size() == t.described.size();
    t.rowId = byPosition ? RowIdColumn(t.described) : -1;
    t.keys = byPosition ? KeyColumns(t.described) : std::vector<size_t>();
    t.width = t.columns.size();
}

// The block's records into the data file, then its rows into the destination; false when
// the destination failed, and the table's rows are given up.
bool DataCopier::InsertBlock(Table& t, const RowBlock& block) {
    // The file's records come before the inserts, so a rejected row is still in the file.
    if (t.dataFile && !block.file.isEmpty() && t.fileFailure.isEmpty())
        t.fileFailure = WriteAll(*t.dataFile, block.file);
    // SQLite gives a row id column's NULL a new row id: such a row is refused here, and the
    // rows around it are inserted in runs.
    size_t from = 0; // the first row of the block not inserted yet
    for (size_t r = 0; t.rowId >= 0 && r < block.rows && !mDestination.Error(); ++r) {
        if (block.values[r * t.width + size_t(t.rowId)].kind != tq::sqlite::BoundValue::Kind::Null)
            continue;
        InsertRun(t, block, from, r);
        if (!mDestination.Error())
            RefuseRow(t, block, r,
                      QStringLiteral("NULL in the key column %1, where SQLite would give a new "
                                     "row id")
                          .arg(Quote(t.described[size_t(t.rowId)].name)));
        from = r + 1;
    }
    if (!mDestination.Error())
        InsertRun(t, block, from, block.rows);
    // SQLite ended the transaction, or may have: nothing of it can be trusted, and the rows
    // after would be committed one by one.
    if (mDestination.Error()) {
        t.tableFailure = mDestination.ErrorMessage();
        return false;
    }
    t.row += qint64(block.rows);
    mReporter.SetProgressValue(t.row);
    return true;
}

// Rows from to to (not included) of the block, in one go.
void DataCopier::InsertRun(Table& t, const RowBlock& block, size_t from, size_t to) {
    if (from >= to)
        return;
    t.stored += mDestination.InsertRows(
        t.q, t.names, std::span(block.values.data() + from * t.width, (to - from) * t.width),
        [&](size_t i, const QString& why) { RefuseRow(t, block, from + i, why); });
}

// A refused row's line names it by its place in the source's order and its key; both are
// made only for the lines that are logged.
void DataCopier::RefuseRow(Table& t, const RowBlock& block, size_t r, const QString& why) {
    if (++t.rejected > kMaxRowErrorLines)
        return;
    QStringList key;
    for (const size_t k : t.keys)
        key << t.described[k].name + QLatin1String(" = ") +
                   KeyValueText(block, r * t.width + k, t.columns[k]);
    mReporter.LogError(
        QStringLiteral("Error: Row %1 of table '%2'").arg(t.row + qint64(r) + 1).arg(t.q) +
        (key.isEmpty() ? QString()
                       : QLatin1String(" (") + key.join(QLatin1String(", ")) + QLatin1Char(')')) +
        QLatin1String(" was not inserted: ") + why);
}

// The count of the refused rows past the logged ones; then the commit, or the rollback of a
// table given up. Until the commit succeeds no row is in the destination. A failed commit
// leaves the transaction open, and the next table's rows would join it and be lost with it.
void DataCopier::EndTransaction(Table& t) {
    if (t.rejected > kMaxRowErrorLines)
        mReporter.LogError(QLatin1String("Error: ") +
                               QString::number(t.rejected - kMaxRowErrorLines) +
                               QLatin1String(" more rows of table '") + t.q +
                               QLatin1String("' were not inserted."),
                           t.rejected - kMaxRowErrorLines);
    if (t.tableFailure.isEmpty()) {
        mDestination.Commit();
        if (mDestination.Error())
            t.tableFailure = mDestination.ErrorMessage();
    }
    if (!t.tableFailure.isEmpty())
        mDestination.Rollback();
}

// The data file holds what the source gave, so it stands when every row was read, even if
// the destination failed at the commit; otherwise it is left unfinished, and the QSaveFile
// removes it.
void DataCopier::FinishDataFile(Table& t, bool everyRowRead) {
    if (t.dataFile && everyRowRead) {
        if (t.fileFailure.isEmpty() && !t.dataFile->commit())
            t.fileFailure = t.dataFile->errorString();
        if (!t.fileFailure.isEmpty())
            mReporter.LogError(NotWrittenLine(QStringLiteral("data"), t.q, t.fileFailure));
        if (t.fileFailure.isEmpty())
            return;
    }
    NoDataFile(t);
}

} // namespace tq::migration
