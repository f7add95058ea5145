#include "migration/TableCreator.h"

#include "migration/Names.h"
#include "migration/OutputFiles.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

namespace tq::migration {

namespace {

const QString kAutoKey = QStringLiteral("INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");

bool isCounter(const ColumnDescription& c) {
    return c.sourceTypeName.compare(QLatin1String("COUNTER"), Qt::CaseInsensitive) == 0;
}

// How many columns the source marks as the primary key's.
size_t keyColumnCount(const std::vector<ColumnDescription>& columns) {
    return size_t(
        std::count_if(columns.begin(), columns.end(), [](const auto& c) { return c.inKey; }));
}

bool isInteger(const ColumnDescription& c) {
    return TypeText(c.typeCode) == QLatin1String("INTEGER");
}

// A key of several columns, given as a line of its own: unless an integer "COUNTER" column
// ahead of it takes the key.
bool severalKeyColumns(const std::vector<ColumnDescription>& columns) {
    return keyColumnCount(columns) > 1 && RowIdColumn(columns) < 0;
}

// The letter case of ASCII letters folded, as SQLite compares names.
QString asciiFolded(const QString& name) {
    QString folded = name;
    for (QChar& ch : folded)
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            ch = QChar(ch.unicode() + ('a' - 'A'));
    return folded;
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

int RowIdColumn(const std::vector<ColumnDescription>& columns) {
    const bool keyOfSeveral = keyColumnCount(columns) > 1;
    // The first column that qualifies takes the key: an integer one in the key, or an integer
    // "COUNTER" ahead of the key's columns.
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDescription& c = columns[i];
        if (isInteger(c) && (c.inKey ? !keyOfSeveral : isCounter(c)))
            return int(i);
        if (c.inKey)
            return -1;
    }
    return -1;
}

std::vector<size_t> KeyColumns(const std::vector<ColumnDescription>& columns) {
    if (const int rowId = RowIdColumn(columns); rowId >= 0)
        return {size_t(rowId)};
    std::vector<size_t> keys;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].inKey)
            keys.push_back(i);
    std::stable_sort(keys.begin(), keys.end(),
                     [&](size_t a, size_t b) { return columns[a].keyOrder < columns[b].keyOrder; });
    return keys;
}

std::pair<int, int> CaseTwinColumns(const std::vector<ColumnDescription>& columns) {
    QHash<QString, int> seen;
    for (int i = 0; i < int(columns.size()); ++i) {
        const QString folded = asciiFolded(columns[size_t(i)].name);
        if (const auto at = seen.constFind(folded); at != seen.cend())
            return {*at, i};
        seen.insert(folded, i);
    }
    return {-1, -1};
}

QString BuildCreateTableStatement(const QString& tableName,
                                  const std::vector<ColumnDescription>& columns) {
    const QString head = QStringLiteral("CREATE TABLE ") + Quote(tableName) + QStringLiteral(" (");
    const QString nextLine =
        QStringLiteral(", ") + QLatin1String(kLineEnd) + QString(head.size(), QLatin1Char(' '));

    const bool keyLine = severalKeyColumns(columns);
    const int rowId = RowIdColumn(columns);

    QString statement = head;
    QString separator;
    bool keyGiven = keyLine || rowId >= 0; // a key of several columns gets a line of its own
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDescription& c = columns[i];
        QString type = TypeText(c.typeCode);
        bool isKey = false;
        if (int(i) == rowId) {
            type = kAutoKey;
            isKey = true;
        } else if (!keyGiven && c.inKey) {
            type += QStringLiteral(" NOT NULL PRIMARY KEY");
            isKey = keyGiven = true;
        }
        if (c.notNull && !isKey)
            type += QStringLiteral(" NOT NULL");
        statement += separator + Quote(c.name) + QLatin1Char(' ') + type;
        separator = nextLine;
    }
    if (keyLine) {
        QStringList quoted;
        for (const size_t k : KeyColumns(columns))
            quoted << Quote(columns[k].name);
        statement += separator + QStringLiteral("PRIMARY KEY (") +
                     quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    statement += QStringLiteral(");");
    return statement;
}

TableCreator::TableCreator(tq::odbc::OdbcDatabase& source, tq::sqlite::SQLiteDatabase& destination,
                           MigrationReporter& reporter)
    : mSource(source), mDestination(destination), mReporter(reporter) {}

bool TableCreator::CreateTable(const QString& tableName, const QString& schemaFolder,
                               bool writeSchemaFile, FileNames* taken) {
    const QString q = Quote(tableName);
    const bool schemaFile = writeSchemaFile && !schemaFolder.isEmpty();
    auto notCreated = [&q](const QString& reason) {
        return QStringLiteral("Error: Table '") + q + QStringLiteral("' was not created (") +
               reason + QStringLiteral(").");
    };

    // Without its columns the table cannot be made; say so rather than drop it unseen.
    std::unique_ptr<tq::odbc::RecordSet> rs = mSource.FieldSchema(tableName);
    if (!rs) {
        mReporter.LogError(notCreated(mSource.ErrorMessage()));
        if (schemaFile)
            RemoveEarlierFile(taken, schemaFolder, q, QStringLiteral(".sql"),
                              QStringLiteral("schema"), mReporter);
        return false;
    }
    const std::vector<ColumnDescription> columns = ReadColumnDescriptions(*rs);
    rs->Close();

    const QString statement = BuildCreateTableStatement(tableName, columns);
    mDestination.SQLExecute(statement);
    const bool failed = mDestination.Error();
    const QString destinationMessage = mDestination.ErrorMessage();

    // Written before the outcome is known: a rejected statement is worth reading too.
    if (schemaFile) {
        const QString fileName =
            ClaimFileName(taken, q, QStringLiteral(".sql"), QStringLiteral("schema"), mReporter);
        if (!WriteSchemaFile(schemaFolder, fileName, q, statement))
            RemoveEarlierFile(schemaFolder, fileName, q, QStringLiteral("schema"), mReporter);
    }

    if (failed) {
        // SQLite takes names that differ only in the letter case of ASCII letters for one:
        // the bare "already exists" or "duplicate column name" would not say why.
        const auto [first, second] = CaseTwinColumns(columns);
        const QString holder = first < 0 ? mDestination.TableNamed(tableName) : QString();
        if (first >= 0)
            mReporter.LogError(notCreated(
                QStringLiteral("its columns %1 and %2 differ only in letter case, which SQLite "
                               "does not tell apart")
                    .arg(Quote(columns[size_t(first)].name), Quote(columns[size_t(second)].name))));
        else if (!holder.isEmpty() && holder != tableName)
            mReporter.LogError(notCreated(
                QStringLiteral("the destination holds table '%1', whose name differs only in "
                               "letter case, which SQLite does not tell apart")
                    .arg(Quote(holder))));
        else
            mReporter.LogError(notCreated(destinationMessage) + QStringLiteral("  SQL: ") +
                               statement);
        return false;
    }
    mReporter.Log(QStringLiteral("Table '") + q + QStringLiteral("' created."));
    return true;
}

// Written under a temporary name and renamed into place once whole, so a file cut short (a
// full disk) never stands under the table's name. True when the file was written.
bool TableCreator::WriteSchemaFile(const QString& folder, const QString& fileName, const QString& q,
                                   const QString& statement) {
    QSaveFile file(QDir(folder).filePath(fileName));
    // Unbuffered: QSaveFile's commit does not see a write that failed in its buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        mReporter.LogError(QStringLiteral("Error: Could not create output file: ") + fileName);
        return false;
    }
    QString reason = WriteAll(file, (statement + QLatin1String(kLineEnd)).toUtf8());
    if (!reason.isEmpty())
        file.cancelWriting();
    else if (!file.commit())
        reason = file.errorString();
    if (!reason.isEmpty())
        mReporter.LogError(NotWrittenLine(QStringLiteral("schema"), q, reason));
    return reason.isEmpty();
}

} // namespace tq::migration
