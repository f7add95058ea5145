#include "migration/DataCopier.h"

#include "migration/ColumnValues.h"
#include "migration/MigrationReporter.h"
#include "migration/Names.h"
#include "migration/RowPipeline.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QDir>
#include <QFile>
#include <memory>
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

void DataCopier::CopyData(const QString& tableName, const Options& options) {
    const QString q = Quote(tableName);

    // The data file exists from here on, also when the queries below fail. When it cannot
    // be created the rows are copied all the same.
    std::unique_ptr<QFile> dataFile;
    if (!options.dataFolder.isEmpty()) {
        dataFile = std::make_unique<QFile>(
            QDir(options.dataFolder).filePath(CleanName(q) + QLatin1String(".txt")));
        if (!dataFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
            dataFile.reset();
    }

    const QString selectName = SelectName(tableName, options.dbmsType, mSource.IdentifierQuote());
    // The columns as the table was created from them: their names, by position, are the
    // destination's, whatever the driver labels the result's columns.
    std::vector<ColumnDescription> described;
    if (auto fs = mSource.FieldSchema(tableName)) {
        described = ReadColumnDescriptions(*fs);
        fs->Close();
    }
    const bool sqliteSource =
        mSource.DBMS().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0 &&
        !described.empty();
    auto notCopied = [&](const QString& message) {
        mReporter.Log(QLatin1String("Error: Rows of table '") + q +
                      QLatin1String("' were not copied (") + message + QLatin1String(")."));
    };

    int rowCount = 0;
    {
        auto count = mSource.SQLSelect(QLatin1String("SELECT COUNT(*) FROM ") + selectName);
        if (!count) {
            notCopied(mSource.ErrorMessage());
            return;
        }
        if (!count->EOF())
            rowCount = count->IntegerValue(1);
        count->Close();
    }
    mReporter.SetProgressMaximum(rowCount);

    auto rs =
        mSource.SQLSelect(QLatin1String("SELECT ") +
                          (sqliteSource ? SQLiteSelectList(described, mSource.IdentifierQuote())
                                        : QStringLiteral("*")) +
                          QLatin1String(" FROM ") + selectName);
    if (!rs) {
        notCopied(mSource.ErrorMessage());
        return;
    }

    mDestination.SQLExecute(QStringLiteral("BEGIN TRANSACTION"));

    const std::vector<ColumnPlan> columns = PlanColumns(*rs, described, sqliteSource);
    QStringList names;
    for (const ColumnPlan& c : columns)
        names << c.quotedName;

    // The rows are read and converted on a thread of their own while the blocks before are
    // inserted here; the log, the progress bar and the data file stay on this thread.
    RowPipeline rows(std::move(rs), columns, options.encodingIndex, bool(dataFile));
    bool fileCut = false; // a write that did not take every byte
    QString transactionGone;
    int row = 0;
    while (const RowBlock* block = rows.Next()) {
        // The file's records come before the inserts, so a rejected row is still in the file.
        if (dataFile && !block->file.isEmpty())
            fileCut = fileCut || dataFile->write(block->file) != block->file.size();
        mDestination.InsertRows(q, names, block->values, [&](size_t, const QString& message) {
            mReporter.Log(QLatin1String("Error:") + message);
        });
        if (mDestination.Error()) { // SQLite ended the transaction: nothing of it is kept
            transactionGone = mDestination.ErrorMessage();
            break;
        }
        row += int(block->rows);
        mReporter.SetProgressValue(row);
    }
    if (!transactionGone.isEmpty()) {
        mDestination.SQLExecute(QStringLiteral("ROLLBACK"));
        notCopied(transactionGone);
        return;
    }

    // A block that could not be fetched ends the rows early: say so rather than pass the
    // partial copy off as the whole table.
    if (!rows.Error().isEmpty())
        notCopied(rows.Error());

    // Records are buffered: a full disk may show only here. A file cut short must not pass
    // for the table's data.
    if (dataFile && (fileCut || !dataFile->flush() || dataFile->error() != QFileDevice::NoError))
        mReporter.Log(QLatin1String("Error: The data file of table '") + q +
                      QLatin1String("' was not written completely (") + dataFile->errorString() +
                      QLatin1String(")."));

    // Until the commit succeeds no row is in the destination. A failed commit leaves the
    // transaction open, and the next table's rows would join it and be lost with it.
    mDestination.Commit();
    if (mDestination.Error()) {
        const QString message = mDestination.ErrorMessage();
        mDestination.SQLExecute(QStringLiteral("ROLLBACK"));
        notCopied(message);
        return;
    }
    mReporter.Log(QLatin1String("Copied ") + QString::number(row) +
                  QLatin1String(" rows to table '") + q + QLatin1String("'."));
}

} // namespace tq::migration
