// End to end through the SQLite3, PostgreSQL and MariaDB drivers: a window lists a source
// holding tables, a view and awkward names; every listed table is created in a new SQLite
// file inside one transaction; the destination's columns and keys match the source's.
#include "../migration/test_migrate_fixtures.h"
#include "../migration/test_tablecreation_log.h"
#include "../platform/OdbcDrivers.h"
#include "mainwindow/MainWindow.h"
#include "migration/TableCreator.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <sqlite3.h>

struct MainWindowTestAccess {
    static QString connectString(const MainWindow& w) { return w.mConnectString; }
};

namespace {

const QString kDatabase = QStringLiteral("tq_tablecreation_drivers");

// The source's tables with the columns each should have in the destination, as
// "name|declared type|not null|place in the primary key" (PRAGMA table_info).
const QMap<QString, QStringList>& expectedTables() {
    static const QMap<QString, QStringList> tables{
        {"orders", {"id|INTEGER|1|1", "name|TEXT|1|0", "price|REAL|0|0", "note|TEXT|0|0"}},
        // Declared with the key in another order than the columns (see keyOrderOf).
        {"line_items", {"order_id|INTEGER|1|2", "line|INTEGER|1|1", "qty|INTEGER|0|0"}},
        {"docs", {"code|TEXT|1|1", "body|BLOB|0|0"}},
        // Names that search patterns would confuse with each other.
        {"a_b", {"x|INTEGER|0|0"}},
        {"aXb", {"y|INTEGER|0|0", "z|INTEGER|0|0"}},
        {"pct%", {"p|INTEGER|0|0"}},
        {"pctX", {"q|INTEGER|0|0"}},
        {"back\\slash", {"b|INTEGER|0|0"}},
        {"say \"hi\"", {"it's|INTEGER|0|0"}},
        {"a.b/c", {"v|TEXT|0|0"}},
    };
    return tables;
}

// The SQLite3 and MariaDB drivers number a key's columns (KEY_SEQ) in column order, whatever
// order the key was declared in; psqlODBC reports the declared order.
QStringList keyOrderOf(fixture::Driver driver, const QString& table, QStringList columns) {
    if (driver != fixture::Driver::PostgreSQL && table == QLatin1String("line_items"))
        columns = QStringList{"order_id|INTEGER|1|1", "line|INTEGER|1|2", "qty|INTEGER|0|0"};
    return columns;
}

QString ansiQuote(const QString& n) {
    return '"' + QString(n).replace('"', "\"\"") + '"';
}
QString backtickQuote(const QString& n) {
    return '`' + QString(n).replace('`', "``") + '`';
}

// The same source in each driver's dialect.
QStringList sourceDdl(const fixture::Source& source) {
    const auto q = source.driver == fixture::Driver::MariaDB ? backtickQuote : ansiQuote;
    const QString blob = source.blobType(), dbl = source.doubleType();
    return {
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, price " + dbl +
            ", note TEXT)",
        "CREATE TABLE line_items (order_id INTEGER NOT NULL, line INTEGER NOT NULL, qty INTEGER, "
        "PRIMARY KEY (line, order_id))",
        "CREATE TABLE docs (code VARCHAR(10) PRIMARY KEY, body " + blob + ")",
        "CREATE TABLE " + q("a_b") + " (x INTEGER)",
        "CREATE TABLE " + q("aXb") + " (y INTEGER, z INTEGER)",
        "CREATE TABLE " + q("pct%") + " (p INTEGER)",
        "CREATE TABLE " + q("pctX") + " (q INTEGER)",
        "CREATE TABLE " + q("back\\slash") + " (b INTEGER)",
        "CREATE TABLE " + q("say \"hi\"") + " (" + q("it's") + " INTEGER)",
        "CREATE TABLE " + q("a.b/c") + " (v VARCHAR(5))",
        "CREATE VIEW orders_view AS SELECT id, name FROM orders",
    };
}

// PRAGMA table_info of a destination table, in the form of expectedTables().
QStringList destinationColumns(sqlite3* db, const QString& table) {
    QStringList columns;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = ("PRAGMA table_info(" + ansiQuote(table) + ")").toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return {QString::fromUtf8(sqlite3_errmsg(db))};
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto text = [&](int i) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        };
        columns << text(1) + '|' + text(2) + '|' + text(3) + '|' + text(5);
    }
    sqlite3_finalize(st);
    return columns;
}

} // namespace

class TestTableCreationDrivers : public QObject {
    Q_OBJECT
    QTemporaryDir mDir;

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void cleanup() { tq::ui::hooks() = {}; }

    void listAndCreate_data() {
        QTest::addColumn<int>("driverNumber");
        QTest::newRow("SQLite3") << int(fixture::Driver::SQLite);
        QTest::newRow("PostgreSQL") << int(fixture::Driver::PostgreSQL);
        QTest::newRow("MariaDB") << int(fixture::Driver::MariaDB);
    }
    void listAndCreate() {
        QFETCH(int, driverNumber);
        const auto driver = fixture::Driver(driverNumber);
        const fixture::Source source(driver, kDatabase, mDir.path());
        if (!source.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(source.error.isEmpty(), qPrintable(source.error));
        const QString ddlError = source.exec(sourceDdl(source));
        QVERIFY2(ddlError.isEmpty(), qPrintable(ddlError));
        const QString connection = source.connect;

        // The window lists the tables, not the view, all checked.
        MainWindow w;
        tq::ui::hooks().dataSource = [&](QWidget*) { return std::optional<QString>(connection); };
        w.MainToolbar1->SourceDBButton->trigger();
        QStringList listed;
        for (int i = 0; i < w.TableList->topLevelItemCount(); ++i) {
            QCOMPARE(w.TableList->topLevelItem(i)->checkState(0), Qt::Checked);
            listed << w.TableList->topLevelItem(i)->text(1);
        }
        QStringList sorted = listed;
        sorted.sort();
        QStringList expected = expectedTables().keys();
        expected.sort();
        QCOMPARE(sorted, expected);
        QCOMPARE(w.MigrateText->text(), QString::number(expected.size()) + " Tables Selected");
        QVERIFY2(w.SourceDBText->text().startsWith(kDatabase + " ("),
                 qPrintable(w.SourceDBText->text()));

        // Every listed table created inside one transaction, through the kept connection string.
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(MainWindowTestAccess::connectString(w));
        QVERIFY2(odbc.Connect(), qPrintable(odbc.ErrorMessage()));
        const QString destPath = mDir.filePath(fixture::name(driver) + ".sqlite");
        const QString schemaFolder = mDir.filePath(fixture::name(driver) + "-Schema");
        QVERIFY(QDir().mkpath(schemaFolder));
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(destPath);
        QVERIFY(dest.CreateDatabaseFile());
        LogLines log;
        tq::migration::TableCreator creator(odbc, dest, log);
        dest.SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
        for (const QString& table : listed)
            QVERIFY2(creator.CreateTable(table, schemaFolder, true),
                     qPrintable(log.log.join('\n')));
        dest.Commit();
        dest.Close();
        odbc.Close();
        QCOMPARE(log.log.size(), listed.size());
        QCOMPARE(QDir(schemaFolder).entryList(QDir::Files).size(), listed.size());

        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(destPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        for (auto t = expectedTables().begin(); t != expectedTables().end(); ++t)
            QCOMPARE(t.key() + ": " + destinationColumns(db, t.key()).join(", "),
                     t.key() + ": " + keyOrderOf(driver, t.key(), t.value()).join(", "));
        sqlite3_close(db);
    }
};

QTEST_MAIN(TestTableCreationDrivers)
#include "test_tablecreation_drivers.moc"
