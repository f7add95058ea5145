#include "migration/TableCreator.h"

#include "migration/Names.h"
#include "migration/OutputFiles.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

namespace tq::migration {

namespace {

const QString kAutoKey = QStringLiteral("INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");

bool isCounter(const ColumnDescription& c) {
    return c.sourceTypeName.compare(QLatin1String("COUNTER"), Qt::CaseInsensitive) == 0;
}

// True when an integer "COUNTER" column that the source does not mark stands before every
// marked key column: it then takes the key, as it would for a single-column key.
bool counterTakesKey(const std::vector<ColumnDescription>& columns) {
    for (const ColumnDescription& c : columns) {
        if (c.inKey)
            return false;
        if (TypeText(c.typeCode) == QLatin1String("INTEGER") && isCounter(c))
            return true;
    }
    return false;
}

// The quoted key columns in key order; columns without a known place keep column order.
QStringList keyColumns(const std::vector<ColumnDescription>& columns) {
    std::vector<const ColumnDescription*> keys;
    for (const ColumnDescription& c : columns)
        if (c.inKey)
            keys.push_back(&c);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto* a, const auto* b) { return a->keyOrder < b->keyOrder; });
    QStringList quoted;
    for (const ColumnDescription* c : keys)
        quoted << Quote(c->name);
    return quoted;
}

} // namespace

QString TypeText(int typeCode) {
    switch (typeCode) {
    case 1:
    case 2:
    case 3:
    case 12:
    case 19:
        return QStringLiteral("INTEGER");
    case 4:
    case 5:
    case 18:
    case 8:
    case 9:
    case 10:
        return QStringLiteral("TEXT");
    case 6:
    case 7:
    case 11:
    case 13:
        return QStringLiteral("REAL");
    case 14:
    case 15:
    case 16:
    case 17:
        return QStringLiteral("BLOB");
    default:
        return {};
    }
}

std::vector<ColumnDescription> ReadColumnDescriptions(tq::odbc::RecordSet& rs) {
    std::vector<ColumnDescription> columns;
    while (!rs.EOF()) {
        ColumnDescription c;
        c.name = rs.StringValue(1);
        c.typeCode = rs.IntegerValue(2);
        c.inKey = rs.BooleanValue(3);
        c.keyOrder = c.inKey ? rs.IntegerValue(3) : 0;
        c.notNull = rs.BooleanValue(4);
        c.sourceTypeName = rs.StringValue(7);
        columns.push_back(c);
        rs.MoveNext();
    }
    return columns;
}

QString BuildCreateTableStatement(const QString& tableName,
                                  const std::vector<ColumnDescription>& columns) {
    const QString head = QStringLiteral("CREATE TABLE ") + Quote(tableName) + QStringLiteral(" (");
    const QString nextLine =
        QStringLiteral(", ") + QLatin1String(kLineEnd) + QString(head.size(), QLatin1Char(' '));

    const bool severalKeyColumns =
        std::count_if(columns.begin(), columns.end(), [](const auto& c) { return c.inKey; }) > 1 &&
        !counterTakesKey(columns);

    QString statement = head;
    QString separator;
    bool keyGiven = severalKeyColumns; // a key of several columns gets a line of its own
    for (const ColumnDescription& c : columns) {
        QString type = TypeText(c.typeCode);
        bool isKey = false;
        if (!keyGiven) {
            if (type == QLatin1String("INTEGER") && (c.inKey || isCounter(c))) {
                type = kAutoKey;
                isKey = keyGiven = true;
            } else if (c.inKey) {
                type += QStringLiteral(" NOT NULL PRIMARY KEY");
                isKey = keyGiven = true;
            }
        }
        if (c.notNull && !isKey)
            type += QStringLiteral(" NOT NULL");
        statement += separator + Quote(c.name) + QLatin1Char(' ') + type;
        separator = nextLine;
    }
    if (severalKeyColumns)
        statement += separator + QStringLiteral("PRIMARY KEY (") +
                     keyColumns(columns).join(QStringLiteral(", ")) + QLatin1Char(')');
    statement += QStringLiteral(");");
    return statement;
}

TableCreator::TableCreator(tq::odbc::OdbcDatabase& source, tq::sqlite::SQLiteDatabase& destination,
                           MigrationReporter& reporter)
    : mSource(source), mDestination(destination), mReporter(reporter) {}

bool TableCreator::CreateTable(const QString& tableName, const QString& schemaFolder,
                               bool writeSchemaFile, FileNames* taken) {
    const QString q = Quote(tableName);
    auto notCreated = [&q](const QString& reason) {
        return QStringLiteral("Error: Table '") + q + QStringLiteral("' was not created (") +
               reason + QStringLiteral(").");
    };

    // Without its columns the table cannot be made; say so rather than drop it unseen.
    std::unique_ptr<tq::odbc::RecordSet> rs = mSource.FieldSchema(tableName);
    if (!rs) {
        mReporter.Log(notCreated(mSource.ErrorMessage()));
        return false;
    }
    const std::vector<ColumnDescription> columns = ReadColumnDescriptions(*rs);
    rs->Close();

    const QString statement = BuildCreateTableStatement(tableName, columns);
    mDestination.SQLExecute(statement);
    const bool failed = mDestination.Error();
    const QString destinationMessage = mDestination.ErrorMessage();

    // Written before the outcome is known: a rejected statement is worth reading too.
    if (writeSchemaFile && !schemaFolder.isEmpty()) {
        WriteSchemaFile(
            schemaFolder,
            ClaimFileName(taken, q, QStringLiteral(".sql"), QStringLiteral("schema"), mReporter), q,
            statement);
    }

    if (failed) {
        mReporter.Log(notCreated(destinationMessage) + QStringLiteral("  SQL: ") + statement);
        return false;
    }
    mReporter.Log(QStringLiteral("Table '") + q + QStringLiteral("' created."));
    return true;
}

// Written under a temporary name and renamed into place once whole, so a file cut short (a
// full disk) never stands under the table's name.
void TableCreator::WriteSchemaFile(const QString& folder, const QString& fileName, const QString& q,
                                   const QString& statement) {
    QSaveFile file(QDir(folder).filePath(fileName));
    // Unbuffered: QSaveFile's commit does not see a write that failed in its buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        mReporter.Log(QStringLiteral("Could not create output file: ") + fileName);
        return;
    }
    QString reason = WriteAll(file, (statement + QLatin1String(kLineEnd)).toUtf8());
    if (!reason.isEmpty())
        file.cancelWriting();
    else if (!file.commit())
        reason = file.errorString();
    if (!reason.isEmpty())
        mReporter.Log(NotWrittenLine(QStringLiteral("schema"), q, reason));
}

} // namespace tq::migration
