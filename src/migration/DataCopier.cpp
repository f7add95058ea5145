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

    // When the data file cannot be created the rows are copied all the same.
    std::unique_ptr<QSaveFile> dataFile;
    if (!options.dataFolder.isEmpty()) {
        const QString fileName = ClaimFileName(options.dataFileNames, q, QStringLiteral(".txt"),
                                               QStringLiteral("data"), mReporter);
        dataFile = std::make_unique<QSaveFile>(QDir(options.dataFolder).filePath(fileName));
        // Unbuffered: QSaveFile's commit does not see a write that failed in its buffer.
        if (!dataFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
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

    qint64 rowCount = 0;
    {
        auto count = mSource.SQLSelect(QLatin1String("SELECT COUNT(*) FROM ") + selectName);
        if (!count) {
            notCopied(mSource.ErrorMessage());
            return;
        }
        if (!count->EOF())
            rowCount = count->StringValue(1).toLongLong();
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

    // Without a transaction every insert would commit on its own and outlast a failure.
    mDestination.SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
    if (mDestination.Error()) {
        notCopied(mDestination.ErrorMessage());
        rs->Close();
        return;
    }

    const std::vector<ColumnPlan> columns = PlanColumns(*rs, described, sqliteSource);
    QStringList names;
    for (const ColumnPlan& c : columns)
        names << c.quotedName;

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
        stored += mDestination.InsertRows(q, names, block->values, [&](size_t, const QString& m) {
            if (++rejected <= kMaxRowErrorLines)
                mReporter.Log(QLatin1String("Error:") + m);
        });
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
        mReporter.Log(QLatin1String("Error: ") + QString::number(rejected - kMaxRowErrorLines) +
                      QLatin1String(" more rows of table '") + q +
                      QLatin1String("' were not inserted."));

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
    if (dataFile && everyRowRead) {
        if (fileFailure.isEmpty() && !dataFile->commit())
            fileFailure = dataFile->errorString();
        if (!fileFailure.isEmpty())
            mReporter.Log(NotWrittenLine(QStringLiteral("data"), q, fileFailure));
    }

    if (!tableFailure.isEmpty()) {
        notCopied(tableFailure);
        return;
    }
    mReporter.Log(QLatin1String("Copied ") + QString::number(stored) +
                  QLatin1String(" rows to table '") + q + QLatin1String("'."));
}

} // namespace tq::migration
