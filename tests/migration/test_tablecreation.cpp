// The CREATE TABLE statements, names and file names of migrated tables, and the table
// creator against a real SQLite ODBC source and a real SQLite destination.
#include "migration/Names.h"
#include "migration/TableCreator.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "test_migrate_fixtures.h"
#include "test_tablecreation_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using tq::migration::ColumnDescription;
using Columns = std::vector<ColumnDescription>;
// Registers the column list so addColumn and QFETCH can carry it through the data rows of
// statementLayout.
Q_DECLARE_METATYPE(Columns)

namespace {

// The builder's own line end as text, so expected statements break lines just as the builder does,
// and a schema file is expected to end with one.
const QString EOL = QString::fromLatin1(tq::migration::kLineEnd);

// A key column left at key order 0 gets order 1, so a lone key needs none, while a non-key column
// always gets 0 whatever keyOrder says; col("k", 5, true) is a key of order 1 not marked not-null.
ColumnDescription col(const QString& name, int code, bool key = false, bool notNull = false,
                      const QString& typeName = {}, int keyOrder = 0) {
    return {name, code, key, key ? (keyOrder ? keyOrder : 1) : 0, notNull, typeName};
}

// Every further line starts with as many blanks as the head has characters.
QString lines(const QStringList& parts, int indent) {
    // Example: lines({"a", "b"}, 18) gives "a", a comma, the line end and 18 blanks, then "b"; 18
    // is the length of CREATE TABLE "T" (, that is 13 + 3 + 2.
    return parts.join(QStringLiteral(", ") + EOL + QString(indent, QLatin1Char(' ')));
}

// A SQLite file read back as an ODBC source through the SQLite3 driver.
struct SqliteSource {
    QTemporaryDir dir;
    // Must stay declared after dir: members are initialized in declaration order, and path is
    // taken from dir.
    QString path = dir.filePath(QStringLiteral("source.db"));
    tq::odbc::OdbcDatabase odbc;

    explicit SqliteSource(const QStringList& ddl) {
        // The tables are written into the file before the ODBC source is pointed at it; a failure
        // ends the whole run through qFatal.
        const QString error = fixture::sqliteExec(path, ddl);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        odbc.SetDataSource(QStringLiteral("Driver=SQLite3;NoCreat=1;Database=") + path);
    }
};

// A new SQLite destination in a folder of its own.
struct Destination {
    QTemporaryDir dir;
    tq::sqlite::SQLiteDatabase db;
    Destination() {
        db.SetDatabaseFile(dir.filePath(QStringLiteral("dest.sqlite")));
        if (!db.CreateDatabaseFile())
            qFatal("cannot create the destination");
    }
    // Plain files of the destination folder only; the tests compare this with dest.sqlite alone to
    // show that no schema file was left beside the database.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }
};

} // namespace

class TestTableCreation : public QObject {
    Q_OBJECT
public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    // Continuation lines are indented by the length of the head CREATE TABLE, quoted name and "
    // (": 18 for T, 22 for Lines, 23 for Orders. Codes 2, 3 and 12 give INTEGER, 4 and 5 TEXT, 11
    // REAL, 14 BLOB.
    void statementLayout_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<Columns>("columns");
        QTest::addColumn<QString>("expected");

        // "CREATE TABLE " (13) + "\"Orders\"" (8) + " (" (2) = 23.
        QTest::newRow("orders") << "Orders"
                                << Columns{col("ID", 3, true, true), col("Name", 5, false, true),
                                           col("Price", 11)}
                                << "CREATE TABLE \"Orders\" (" +
                                       lines({"\"ID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT",
                                              "\"Name\" TEXT NOT NULL", "\"Price\" REAL);"},
                                             23);
        // A lone key gets NOT NULL even when not marked not-null, but AUTOINCREMENT only when its
        // type is INTEGER; here it is TEXT.
        QTest::newRow("single text key")
            << "T" << Columns{col("k", 5, true), col("v", 4)}
            << "CREATE TABLE \"T\" (" +
                   lines({"\"k\" TEXT NOT NULL PRIMARY KEY", "\"v\" TEXT);"}, 18);
        QTest::newRow("single blob key") << "T" << Columns{col("k", 14, true, true)}
                                         << "CREATE TABLE \"T\" (\"k\" BLOB NOT NULL PRIMARY KEY);";
        // The COUNTER column comes after an integer key, so the key keeps the clause and b is left
        // a plain INTEGER, not even NOT NULL.
        QTest::newRow("key clause only once")
            << "T" << Columns{col("a", 2, true), col("b", 2, false, false, "COUNTER")}
            << "CREATE TABLE \"T\" (" +
                   lines({"\"a\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT", "\"b\" INTEGER);"},
                         18);
        // Two key columns: none carries the clause; the key follows in key order.
        QTest::newRow("composite key")
            << "Lines"
            << Columns{col("OrderID", 3, true, true, {}, 1), col("Line", 2, true, false, {}, 2),
                       col("Qty", 3)}
            << "CREATE TABLE \"Lines\" (" +
                   lines({"\"OrderID\" INTEGER NOT NULL", "\"Line\" INTEGER", "\"Qty\" INTEGER",
                          "PRIMARY KEY (\"OrderID\", \"Line\"));"},
                         22);
        // Key order, not column order, decides the PRIMARY KEY list: orders 3, 1, 2 on a, b, c
        // give (b, c, a); in a composite key a column gets NOT NULL only when marked, as c shows.
        QTest::newRow("composite key in key order")
            << "T"
            << Columns{col("a", 5, true, true, {}, 3), col("b", 3, true, true, {}, 1),
                       col("c", 14, true, false, {}, 2)}
            << "CREATE TABLE \"T\" (" + lines({"\"a\" TEXT NOT NULL", "\"b\" INTEGER NOT NULL",
                                               "\"c\" BLOB", "PRIMARY KEY (\"b\", \"c\", \"a\"));"},
                                              18);
        // An unmarked integer COUNTER ahead of the key takes it, also ahead of a composite key.
        QTest::newRow("counter before the key")
            << "T"
            << Columns{col("n", 3, false, false, "COUNTER"), col("k", 5, true, true),
                       col("j", 5, true, false)}
            << "CREATE TABLE \"T\" (" + lines({"\"n\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT",
                                               "\"k\" TEXT NOT NULL", "\"j\" TEXT);"},
                                              18);
        // COUNTER on a TEXT column takes no key clause; the integer key k takes it instead and
        // gets NOT NULL though not marked.
        QTest::newRow("counter that is not an integer")
            << "T" << Columns{col("n", 5, false, true, "COUNTER"), col("k", 3, true)}
            << "CREATE TABLE \"T\" (" +
                   lines({"\"n\" TEXT NOT NULL",
                          "\"k\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT);"},
                         18);
        // Codes without a type (0, 20, -1) leave the type empty but keep its blank, hence two
        // blanks before NOT NULL and a trailing blank after c; the untyped key d gets no
        // AUTOINCREMENT.
        QTest::newRow("unmapped codes")
            << "T"
            << Columns{col("a", 3), col("b", 0, false, true), col("c", 20), col("d", -1, true)}
            << "CREATE TABLE \"T\" (" + lines({"\"a\" INTEGER", "\"b\"  NOT NULL", "\"c\" ",
                                               "\"d\"  NOT NULL PRIMARY KEY);"},
                                              18);
        QTest::newRow("no columns") << "Empty" << Columns{} << "CREATE TABLE \"Empty\" ();";
        // Double quotes inside table and column names are doubled within the quoting; a single
        // column needs no line break.
        QTest::newRow("quoted names") << "say \"hi\"" << Columns{col("x\"y", 12)}
                                      << "CREATE TABLE \"say \"\"hi\"\"\" (\"x\"\"y\" INTEGER);";
    }
    void statementLayout() {
        QFETCH(QString, table);
        QFETCH(Columns, columns);
        QFETCH(QString, expected);
        QCOMPARE(tq::migration::BuildCreateTableStatement(table, columns), expected);
    }

    // Each listed code must map to its group's type text; the empty group holds codes with no
    // type, those below 1 and, among the ones tried, above 19.
    void typeCodes() {
        const QMap<QString, QList<int>> groups{{"INTEGER", {1, 2, 3, 12, 19}},
                                               {"TEXT", {4, 5, 8, 9, 10, 18}},
                                               {"REAL", {6, 7, 11, 13}},
                                               {"BLOB", {14, 15, 16, 17}},
                                               {"", {-7, -1, 0, 20, 255}}};
        for (auto g = groups.begin(); g != groups.end(); ++g)
            for (int code : g.value())
                QCOMPARE(tq::migration::TypeText(code), g.key());
    }

    void quoteAndCleanName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "Orders"
                               << "\"Orders\""
                               << "Orders";
        QTest::newRow("folders and dots") << "a.b/c"
                                          << "\"a.b/c\""
                                          << "a_b_c";
        QTest::newRow("double quotes") << "say \"hi\""
                                       << "\"say \"\"hi\"\"\""
                                       << "say hi";
        QTest::newRow("every replaced character") << "*&.,/\\'?"
                                                  << "\"*&.,/\\'?\""
                                                  << "________";
        QTest::newRow("kept characters") << "Größe - été: 表 1"
                                         << "\"Größe - été: 表 1\""
                                         << "Größe - été: 表 1";
        // Dots and the slash all become underscores, so the cleaned name cannot point into a
        // parent folder.
        QTest::newRow("climbing out of the folder") << "../x"
                                                    << "\"../x\""
                                                    << "___x";
        QTest::newRow("empty") << ""
                               << "\"\""
                               << "";
    }
    void quoteAndCleanName() {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        QFETCH(QString, clean);
        QCOMPARE(tq::migration::Quote(name), quoted);
        // Cleaning the quoted form matches how a schema file is named: the table a.b/c below is
        // written to a_b_c.sql.
        QCOMPARE(tq::migration::CleanName(tq::migration::Quote(name)), clean);
    }

    // The short name keeps what follows the last slash and cuts it at its first dot:
    // Archive/Orders.2023.accdb gives Orders; a trailing slash or a leading dot leaves nothing.
    void shortDatabaseName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path") << "/Volumes/Data/Sales.mdb"
                              << "Sales";
        QTest::newRow("dots in the name") << "Archive/Orders.2023.accdb"
                                          << "Orders";
        QTest::newRow("plain") << "Northwind"
                               << "Northwind";
        QTest::newRow("ends with a slash") << "/data/"
                                           << "";
        QTest::newRow("starts with a dot") << ".hidden.db"
                                           << "";
        // A backslash is no folder separator, so only .mdb is cut and C:\Data\Sales stays whole.
        QTest::newRow("backslashes are no folders") << "C:\\Data\\Sales.mdb"
                                                    << "C:\\Data\\Sales";
        QTest::newRow("dot in a folder") << "/home/a.b/Sales"
                                         << "Sales";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shortDatabaseName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tq::migration::ShortDatabaseName(name), expected);
    }

    // The base name ends at the first dot, so Sales.backup.sqlite gives Sales and .sqlite gives an
    // empty name.
    void baseName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one extension") << "Sales.sqlite"
                                       << "Sales";
        QTest::newRow("two extensions") << "Sales.backup.sqlite"
                                        << "Sales";
        QTest::newRow("none") << "Sales"
                              << "Sales";
        QTest::newRow("starts with a dot") << ".sqlite"
                                           << "";
    }
    void baseName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tq::migration::BaseName(name), expected);
    }

    // Creation logs its outcome and writes the statement to the schema file, replacing an
    // older one, whether or not the destination accepted it.
    void createTable_data() {
        // existsAlready makes the destination hold the table beforehand, so the creator's
        // statement must fail; created is the value CreateTable must return.
        QTest::addColumn<bool>("existsAlready");
        QTest::addColumn<bool>("created");
        QTest::newRow("created") << false << true;
        QTest::newRow("rejected") << true << false;
    }
    void createTable() {
        QFETCH(bool, existsAlready);
        QFETCH(bool, created);
        // The source column id INTEGER PRIMARY KEY becomes an autoincrement key and VARCHAR(20)
        // becomes TEXT, as the expected statement below shows.
        SqliteSource source({QStringLiteral("CREATE TABLE \"a.b/c\" (id INTEGER PRIMARY KEY, "
                                            "name VARCHAR(20) NOT NULL)")});
        QVERIFY2(source.odbc.Connect(), qPrintable(source.odbc.ErrorMessage()));
        Destination dest;
        if (existsAlready)
            dest.db.SQLExecute(QStringLiteral("CREATE TABLE \"a.b/c\" (x)"));
        const QString schemaFile = dest.dir.filePath(QStringLiteral("a_b_c.sql"));
        // An older file is written first so the exact comparison of the file below proves its text
        // was replaced, not kept.
        QFile old(schemaFile);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older, longer statement\n") > 0);
        old.close();

        LogLines log;
        tq::migration::TableCreator creator(source.odbc, dest.db, log);
        QCOMPARE(creator.CreateTable(QStringLiteral("a.b/c"), dest.dir.path(), true), created);

        // The head CREATE TABLE "a.b/c" ( has 13 + 7 + 2 = 22 characters, hence the indent.
        const QString statement =
            "CREATE TABLE \"a.b/c\" (" +
            lines({"\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT", "\"name\" TEXT NOT NULL);"},
                  22);
        // Both rows expect the same file: it is written even when the destination rejected the
        // statement, and ends with the line end.
        QCOMPARE(QString::fromUtf8(fixture::readBytes(schemaFile)), statement + EOL);
        QCOMPARE(log.log.size(), 1);
        if (created) {
            QCOMPARE(log.log[0], QStringLiteral("Table '\"a.b/c\"' created."));
        } else {
            // The rejection line wraps the destination's message in parentheses, then adds two
            // blanks, SQL: and the full statement.
            QVERIFY2(
                log.log[0].startsWith(QStringLiteral("Error: Table '\"a.b/c\"' was not created (")),
                qPrintable(log.log[0]));
            QVERIFY(log.log[0].contains(QStringLiteral("already exists")));
            QVERIFY(log.log[0].endsWith(QStringLiteral(").  SQL: ") + statement));
        }
    }

    // No file without the option or the folder; a folder that cannot take the file is an
    // error, logged before the outcome.
    void schemaFileChoices_data() {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expected");
        const QString created = QStringLiteral("Table '\"T\"' created.");
        QTest::newRow("option off") << false << "." << QStringList{created};
        QTest::newRow("no folder") << true << "" << QStringList{created};
        // The subfolder is never made, so the file cannot be opened; the error is logged, yet the
        // table is created and CreateTable returns true.
        QTest::newRow("folder missing")
            << true << "missing"
            << QStringList{QStringLiteral("Error: Could not create output file: T.sql"), created};
    }
    void schemaFileChoices() {
        QFETCH(bool, wanted);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        SqliteSource source({QStringLiteral("CREATE TABLE T (a INTEGER)")});
        QVERIFY(source.odbc.Connect());
        Destination dest;
        LogLines log;
        const QString folderPath = folder.isEmpty() ? QString() : dest.dir.filePath(folder);
        QVERIFY(tq::migration::TableCreator(source.odbc, dest.db, log)
                    .CreateTable(QStringLiteral("T"), folderPath, wanted));
        QCOMPARE(log.log, expected);
        // Only the error line goes through LogError, so the counted lines are exactly those
        // starting with Error:, each counting one error.
        QCOMPARE(log.counted, expected.filter(QRegularExpression(QStringLiteral("^Error: "))));
        QCOMPARE(log.errors, log.counted.size());
        // In every row only the database is there; with the option off even the destination folder
        // itself, passed as its dot entry, gets no T.sql.
        QCOMPARE(dest.files(), QStringList{"dest.sqlite"});
    }

    // Columns the source cannot describe: the table is not made, and the log says why.
    void columnsCannotBeHad_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("closed");
        QTest::newRow("no such table") << "NoSuchTable" << false;
        QTest::newRow("connection closed") << "T" << true;
    }
    void columnsCannotBeHad() {
        QFETCH(QString, table);
        QFETCH(bool, closed);
        SqliteSource source({QStringLiteral("CREATE TABLE T (a INTEGER)")});
        QVERIFY(source.odbc.Connect());
        if (closed)
            source.odbc.Close();
        Destination dest;
        LogLines log;
        QVERIFY(!tq::migration::TableCreator(source.odbc, dest.db, log)
                     .CreateTable(table, dest.dir.path(), true));
        QCOMPARE(log.log.size(), 1);
        // The source's error message must exist and be quoted whole in the log line, which ends
        // there with no SQL part.
        QVERIFY(!source.odbc.ErrorMessage().isEmpty());
        QCOMPARE(log.log[0], "Error: Table '\"" + table + "\"' was not created (" +
                                 source.odbc.ErrorMessage() + QStringLiteral(")."));
        // No schema file is written when the columns cannot be had, although the option and a
        // folder were given.
        QCOMPARE(dest.files(), QStringList{"dest.sqlite"});
    }
};

QTEST_GUILESS_MAIN(TestTableCreation)
#include "test_tablecreation.moc"
