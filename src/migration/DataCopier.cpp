#include "migration/DataCopier.h"

#include "migration/ColumnValues.h"
#include "migration/MigrationReporter.h"
#include "migration/Names.h"
#include "migration/OutputFiles.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/text/Base64.h"
#include "platform/text/TextEncodings.h"

#include <QDir>
#include <QSaveFile>
#include <cstring>
#include <memory>
#include <vector>

namespace tq::migration {

namespace {

// Eight bytes at a time: every text value of a row passes through here.
bool IsAscii(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    quint64 high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 eight;
        std::memcpy(&eight, p, sizeof eight);
        high |= eight;
    }
    for (; n > 0; ++p, --n)
        high |= quint64(static_cast<unsigned char>(*p));
    return (high & 0x8080808080808080u) == 0;
}

} // namespace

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
        const QString wanted = CleanName(q) + QLatin1String(".txt");
        const QString fileName =
            options.dataFileNames
                ? options.dataFileNames->Claim(CleanName(q), QStringLiteral(".txt"))
                : wanted;
        if (fileName != wanted)
            mReporter.Log(OtherFileNameLine(QStringLiteral("data"), q, wanted, fileName));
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
    text::Converter converter(options.encodingIndex);
    const bool sourceIsUTF8 = converter.IsUTF8();

    const int fieldCount = rs->FieldCount();
    const std::vector<ColumnPlan> columns = PlanColumns(*rs, described, sqliteSource);
    // Text converted from the source's encoding, a buffer per column: the record borrows it.
    std::vector<QByteArray> converted(columns.size());

    // Reused: its names and the prepared insert carry over. It borrows the record set's
    // bytes, which stay valid until the next MoveNext; the insert comes before that.
    sqlite::DatabaseRecord record;
    // Data-file records, written in pieces of some size rather than one call per row.
    QByteArray records;
    constexpr qsizetype kFilePiece = 64 * 1024;
    QString fileFailure; // why the data file could not be written, once it could not
    auto writeRecords = [&] {
        if (fileFailure.isEmpty())
            fileFailure = WriteAll(*dataFile, records);
        records.resize(0);
    };
    qint64 row = 0;       // rows read
    qint64 stored = 0;    // rows the destination took
    qint64 rejected = 0;  // rows the destination refused
    QString tableFailure; // why the table's rows are given up, once they are
    while (!rs->EOF()) {
        record.Clear();
        for (int i = 1; i <= fieldCount; ++i) {
            const ColumnPlan& column = columns[i - 1];
            if (rs->IsNull(i)) {
                record.NullColumn(column.quotedName);
            } else {
                const QByteArrayView bytes = rs->Bytes(i);
                QByteArray* file = dataFile ? &records : nullptr;
                switch (column.kind) {
                case ColumnPlan::Kind::Binary:
                    record.BorrowedBlobColumn(column.quotedName, bytes);
                    if (file)
                        records += text::EncodeBase64(bytes, 76);
                    break;
                case ColumnPlan::Kind::Unicode:
                    SetTextValue(record, column, bytes, file);
                    break;
                case ColumnPlan::Kind::Text:
                    if (bytes.isEmpty() || (sourceIsUTF8 && IsAscii(bytes))) {
                        SetTextValue(record, column, bytes, file);
                    } else {
                        QByteArray& utf8 = converted[size_t(i - 1)];
                        utf8 = converter.ToUTF8(bytes);
                        SetTextValue(record, column, utf8, file);
                    }
                    break;
                }
            }
            if (dataFile)
                records += '\t';
        }
        // The file's record comes before the insert, so a rejected row is still in the file.
        if (dataFile) {
            records += '\n';
            if (records.size() >= kFilePiece)
                writeRecords();
        }

        mDestination.InsertRecord(q, record);
        if (!mDestination.Error()) {
            ++stored;
        } else if (mDestination.ErrorMayEndTransaction() || !mDestination.InTransaction()) {
            // SQLite may have rolled the transaction back by itself: the rows before this one
            // are gone, and those after it would be committed one by one.
            tableFailure = mDestination.ErrorMessage();
            break;
        } else if (++rejected <= kMaxRowErrorLines) {
            mReporter.Log(QLatin1String("Error:") + mDestination.ErrorMessage());
        }

        ++row;
        mReporter.SetProgressValue(row);
        rs->MoveNext();
    }

    // A block that could not be fetched ends the rows early: the table is not whole.
    const bool everyRowRead = tableFailure.isEmpty() && !rs->Error();
    if (tableFailure.isEmpty() && rs->Error())
        tableFailure = rs->ErrorMessage();
    rs->Close();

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
        if (!records.isEmpty())
            writeRecords();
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
