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

void DataCopier::CopyData(const QString& tableName, const Options& options) {
    const QString q = Quote(tableName);

    // When the data file cannot be created the rows are copied all the same; the line that
    // says so names the file, so whatever stands under its name is left there.
    std::unique_ptr<QSaveFile> dataFile;
    QString fileName; // the data file's name, once claimed
    if (!options.dataFolder.isEmpty()) {
        fileName = ClaimFileName(options.dataFileNames, q, QStringLiteral(".txt"),
                                 QStringLiteral("data"), mReporter);
        dataFile = std::make_unique<QSaveFile>(QDir(options.dataFolder).filePath(fileName));
        // Unbuffered: QSaveFile's commit does not see a write that failed in its buffer.
        if (!dataFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            mReporter.LogError(
                QStringLiteral("Error: Could not create output file: %1 (%2).")
                    .arg(QDir::toNativeSeparators(dataFile->fileName()), dataFile->errorString()));
            dataFile.reset();
            fileName.clear();
        }
    }
    // A table that gets no data file of this run keeps none of an earlier run's either.
    auto noDataFile = [&] {
        dataFile.reset();
        if (!fileName.isEmpty())
            RemoveEarlierFile(options.dataFolder, fileName, q, QStringLiteral("data"), mReporter);
    };
    auto notCopied = [&](const QString& message) {
        mReporter.LogError(QLatin1String("Error: Rows of table '") + q +
                           QLatin1String("' were not copied (") + message + QLatin1String(")."));
    };

    // The table as the source lists it, in its own catalog and schema.
    const QString selectName = SelectPath(mSource.TablePath(tableName), options.dbmsType,
                                          mSource.IdentifierQuote(), mSource.CatalogSeparator());
    // The columns as the table was created from them: their names, by position, are the
    // destination's, whatever the driver labels the result's columns. They are selected by
    // name: "SELECT *" leaves out MariaDB's invisible columns.
    std::vector<ColumnDescription> described;
    if (auto fs = mSource.FieldSchema(tableName)) {
        described = ReadColumnDescriptions(*fs);
        fs->Close();
    }
    if (described.empty()) {
        notCopied(mSource.Error() ? mSource.ErrorMessage()
                                  : QStringLiteral("the source describes no columns"));
        noDataFile();
        return;
    }
    const bool sqliteSource =
        mSource.DBMS().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;

    qint64 rowCount = 0;
    {
        auto count = mSource.SQLSelect(QLatin1String("SELECT COUNT(*) FROM ") + selectName);
        if (!count) {
            notCopied(mSource.ErrorMessage());
            noDataFile();
            return;
        }
        if (!count->EOF())
            rowCount = count->StringValue(1).toLongLong();
        count->Close();
    }
    mReporter.SetProgressMaximum(rowCount);

    auto rs = mSource.SQLSelect(
        QLatin1String("SELECT ") +
        SelectList(described, options.dbmsType, mSource.IdentifierQuote(), sqliteSource) +
        QLatin1String(" FROM ") + selectName);
    if (!rs) {
        notCopied(mSource.ErrorMessage());
        noDataFile();
        return;
    }

    // Without a transaction every insert would commit on its own and outlast a failure.
    mDestination.SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
    if (mDestination.Error()) {
        notCopied(mDestination.ErrorMessage());
        rs->Close();
        noDataFile();
        return;
    }

    const std::vector<ColumnPlan> columns = PlanColumns(*rs, described, sqliteSource);
    QStringList names;
    for (const ColumnPlan& c : columns)
        names << c.quotedName;
    // Positions hold only while the result has the described columns.
    const bool byPosition = columns.size() == described.size();
    const int rowId = byPosition ? RowIdColumn(described) : -1;
    const std::vector<size_t> keys = byPosition ? KeyColumns(described) : std::vector<size_t>();
    const size_t width = columns.size();

    // The rows are read and converted on a thread of their own while the blocks before are
    // inserted here; the log, the progress bar and the data file stay on this thread.
    RowPipeline rows(std::move(rs), columns, options.encodingIndex, bool(dataFile));
    QString fileFailure;  // why the data file could not be written, once it could not
    QString tableFailure; // why the table's rows are given up, once they are
    qint64 row = 0;       // rows read
    qint64 stored = 0;    // rows the destination took
    qint64 rejected = 0;  // rows the destination refused
    while (const RowBlock* block = rows.Next()) {
        // The file's records come before the inserts, so a rejected row is still in the file.
        if (dataFile && !block->file.isEmpty() && fileFailure.isEmpty())
            fileFailure = WriteAll(*dataFile, block->file);
        // A refused row's line names it by its place in the source's order and its key;
        // both are made only for the lines that are logged.
        auto refuse = [&](size_t r, const QString& why) {
            if (++rejected > kMaxRowErrorLines)
                return;
            QStringList key;
            for (const size_t k : keys)
                key << described[k].name + QLatin1String(" = ") +
                           KeyValueText(*block, r * width + k, columns[k]);
            mReporter.LogError(
                QStringLiteral("Error: Row %1 of table '%2'").arg(row + qint64(r) + 1).arg(q) +
                (key.isEmpty()
                     ? QString()
                     : QLatin1String(" (") + key.join(QLatin1String(", ")) + QLatin1Char(')')) +
                QLatin1String(" was not inserted: ") + why);
        };
        auto insert = [&](size_t from, size_t to) {
            if (from < to)
                stored += mDestination.InsertRows(
                    q, names, std::span(block->values.data() + from * width, (to - from) * width),
                    [&](size_t i, const QString& m) { refuse(from + i, m); });
        };
        // SQLite gives a row id column's NULL a new row id: such a row is refused here.
        size_t from = 0; // the first row of the block not inserted yet
        for (size_t r = 0; rowId >= 0 && r < block->rows && !mDestination.Error(); ++r) {
            if (block->values[r * width + size_t(rowId)].kind != tq::sqlite::BoundValue::Kind::Null)
                continue;
            insert(from, r);
            if (!mDestination.Error())
                refuse(r, QStringLiteral("NULL in the key column %1, where SQLite would give a "
                                         "new row id")
                              .arg(Quote(described[size_t(rowId)].name)));
            from = r + 1;
        }
        if (!mDestination.Error())
            insert(from, block->rows);
        // SQLite ended the transaction, or may have: nothing of it can be trusted, and the
        // rows after would be committed one by one.
        if (mDestination.Error()) {
            tableFailure = mDestination.ErrorMessage();
            break;
        }
        row += qint64(block->rows);
        mReporter.SetProgressValue(row);
    }

    // A block that could not be fetched ends the rows early: the table is not whole.
    const bool everyRowRead = tableFailure.isEmpty() && rows.Error().isEmpty();
    if (tableFailure.isEmpty())
        tableFailure = rows.Error();

    if (rejected > kMaxRowErrorLines)
        mReporter.LogError(
            QLatin1String("Error: ") + QString::number(rejected - kMaxRowErrorLines) +
                QLatin1String(" more rows of table '") + q + QLatin1String("' were not inserted."),
            rejected - kMaxRowErrorLines);

    // Until the commit succeeds no row is in the destination. A failed commit leaves the
    // transaction open, and the next table's rows would join it and be lost with it.
    if (tableFailure.isEmpty()) {
        mDestination.Commit();
        if (mDestination.Error())
            tableFailure = mDestination.ErrorMessage();
    }
    if (!tableFailure.isEmpty())
        mDestination.Rollback();

    // The data file holds what the source gave, so it stands when every row was read, even
    // if the destination failed at the commit; otherwise it is left unfinished, and the
    // QSaveFile removes it.
    bool fileWritten = false;
    if (dataFile && everyRowRead) {
        if (fileFailure.isEmpty() && !dataFile->commit())
            fileFailure = dataFile->errorString();
        if (!fileFailure.isEmpty())
            mReporter.LogError(NotWrittenLine(QStringLiteral("data"), q, fileFailure));
        fileWritten = fileFailure.isEmpty();
    }
    if (!fileWritten)
        noDataFile();

    if (!tableFailure.isEmpty()) {
        notCopied(tableFailure);
        return;
    }
    mReporter.Log(QLatin1String("Copied ") + QString::number(stored) +
                  QLatin1String(" rows to table '") + q + QLatin1String("'."));
}

} // namespace tq::migration
