// Choosing the source and the destination on a real window: the labels, the table list,
// the toolbar buttons and the kept state, with the prompts answered through the seams.
#include "app/MainToolbar.h"
#include "migration/MainWindow.h"
#include "platform/ui/Dialogs.h"
#include "test_migrate_fixtures.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Reads three private members of MainWindow: the source connection string, the chosen destination
// path and the base name kept from it. The tests check these after each prompt and dialog, because
// no widget shows them.
struct MainWindowTestAccess {
    static QString connectString(const MainWindow& w) { return w.mConnectString; }
    static QString sqliteFile(const MainWindow& w) { return w.mSQLiteFile; }
    static QString sqliteFilename(const MainWindow& w) { return w.mSQLiteFilename; }
};

namespace {

using Access = MainWindowTestAccess;

// Builds an SQLite3 ODBC connection string for a file, in the same form that fixture::Source
// builds for the SQLite driver.
QString connectionFor(const QString& path) {
    return QStringLiteral("Driver=SQLite3;NoCreat=1;Database=") + path;
}

// Stops the whole run with qFatal, not a failed check, because every test slot relies on the
// source files that initTestCase makes here.
void makeSource(const QString& path, const QStringList& ddl) {
    const QString error = fixture::sqliteExec(path, ddl);
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
}

// Collects column 1 of each top-level row. Any row that is unchecked, or that has text in column
// 0, turns the result into a one-element message naming that row, so the QCOMPARE against the
// expected names fails and shows which row broke.
QStringList listedNames(const MainWindow& w) {
    QStringList names;
    for (int i = 0; i < w.TableList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = w.TableList->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked || !row->text(0).isEmpty())
            return {QStringLiteral("row %1 is not a checked row").arg(i)};
        names << row->text(1);
    }
    return names;
}

} // namespace

// Each test slot builds its own MainWindow. The data-source prompt and the save dialog are
// answered from queues through the hooks that init installs and cleanup clears.
class TestSourceDest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    QString mSales, mViews, mOther;
    QStringList mPrompts;     // answers of the data-source prompt, in turn; "" cancels
    QStringList mSaveAnswers; // answers of the save dialog, in turn; "" cancels
    QStringList mProposed;    // what the save dialog was offered

    // Queues one answer and triggers the toolbar button. The QVERIFY passes only if the hook took
    // that answer, which shows the button prompted. A failure here returns from this helper only,
    // not from the calling test.
    void chooseSource(MainWindow& w, const QString& answer) {
        mPrompts << answer;
        w.MainToolbar1->SourceDBButton->trigger();
        QVERIFY(mPrompts.isEmpty());
    }
    // Unlike chooseSource, this does not check that the answer was used. An unused answer stays
    // queued until the next init.
    void chooseDestination(MainWindow& w, const QString& answer) {
        mSaveAnswers << answer;
        w.MainToolbar1->DestinationDBButton->trigger();
    }
    QString path(const QString& name) const { return mDir.filePath(name); }

private slots:
    // Runs once for all tests. Sales.db holds three tables and one view; one table name contains a
    // doubled quote and a percent sign, so the list must show the unquoted name odd_name%"x.
    void initTestCase() {
        QVERIFY(mDir.isValid());
        mSales = path(QStringLiteral("Sales.db"));
        makeSource(mSales, {QStringLiteral("CREATE TABLE Customers (id INTEGER PRIMARY KEY)"),
                            QStringLiteral("CREATE TABLE \"odd_name%\"\"x\" (a)"),
                            QStringLiteral("CREATE VIEW Big AS SELECT * FROM Customers"),
                            QStringLiteral("CREATE TABLE Orders (id INTEGER)")});
        mViews = path(QStringLiteral("Views.only.db"));
        makeSource(mViews, {QStringLiteral("CREATE VIEW V AS SELECT 1 AS x")});
        mOther = path(QStringLiteral("Other.db"));
        makeSource(mOther, {QStringLiteral("CREATE TABLE Only (x)")});
    }
    void init() {
        mPrompts.clear();
        mSaveAnswers.clear();
        mProposed.clear();
        // An empty queued answer returns nullopt, which acts as a cancelled prompt. A prompt with
        // nothing queued aborts the run, so an unexpected prompt cannot pass unnoticed.
        tq::ui::hooks().dataSource = [this](QWidget*) -> std::optional<QString> {
            if (mPrompts.isEmpty())
                qFatal("unexpected data-source prompt");
            const QString answer = mPrompts.takeFirst();
            if (answer.isEmpty())
                return std::nullopt;
            return connectionFor(answer);
        };
        // Records every proposed path. With nothing queued it returns an empty string, which acts
        // as a cancelled dialog.
        tq::ui::hooks().saveFile = [this](QWidget*, const QString&, const QString& proposed) {
            mProposed << proposed;
            return mSaveAnswers.isEmpty() ? QString() : mSaveAnswers.takeFirst();
        };
    }
    // Resets the hooks to their defaults, so lambdas capturing this test object do not outlive the
    // slot.
    void cleanup() { tq::ui::hooks() = {}; }

    void sourceListsItsTablesOnly() {
        MainWindow w;
        // Filling the log and switching to tab 1 first shows that choosing a source clears the log
        // and returns to tab 0.
        w.LogField->setPlainText(QStringLiteral("an earlier run"));
        w.MigratePanel->setCurrentIndex(1);
        chooseSource(w, mSales);

        QVERIFY(w.LogField->toPlainText().isEmpty());
        QCOMPARE(w.MigratePanel->currentIndex(), 0);
        QCOMPARE(w.SourceDBText->text(), QStringLiteral("Sales (SQLite)"));
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("<Select Destination Database>"));
        // The view Big is missing from the list. Only tables are listed, in the order shown.
        QCOMPARE(listedNames(w), (QStringList{"Customers", "odd_name%\"x", "Orders"}));
        QCOMPARE(w.MigrateText->text(), QStringLiteral("3 Tables Selected"));
        QVERIFY(w.MigrateText->isVisibleTo(&w));
        QVERIFY(w.MainToolbar1->DestinationDBButton->isEnabled());
        // Migrate stays disabled until a destination is chosen.
        QVERIFY(!w.MainToolbar1->MigrateButton->isEnabled());
        QVERIFY(!Access::connectString(w).isEmpty());
    }

    // The third row picks Sales.db and then Other.db. Its single name, "Only", shows that the
    // second source replaces the list instead of adding to it.
    void sourceCounts_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");
        QTest::newRow("views only")
            << QString() << "Views.only.db" << QStringList{} << "0 Tables Selected";
        QTest::newRow("one table")
            << QString() << "Other.db" << QStringList{"Only"} << "1 Tables Selected";
        QTest::newRow("second source replaces the first")
            << "Sales.db"
            << "Other.db" << QStringList{"Only"} << "1 Tables Selected";
    }
    void sourceCounts() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        MainWindow w;
        // An empty first entry means the row chooses only one source.
        if (!first.isEmpty())
            chooseSource(w, path(first));
        chooseSource(w, path(second));
        QCOMPARE(listedNames(w), names);
        QCOMPARE(w.MigrateText->text(), count);
        QVERIFY(w.MigrateText->isVisibleTo(&w));
        QVERIFY(w.MainToolbar1->DestinationDBButton->isEnabled());
        QVERIFY(!w.MainToolbar1->MigrateButton->isEnabled());
    }

    // A cancelled prompt empties the log and shows the tables; the listed source stays.
    void cancelledPromptKeepsTheSource() {
        MainWindow w;
        chooseSource(w, mSales);
        const QString kept = Access::connectString(w);
        w.LogField->setPlainText(QStringLiteral("log"));
        w.MigratePanel->setCurrentIndex(1);
        // An empty answer makes the hook return nullopt, the cancelled case.
        chooseSource(w, QString());
        QVERIFY(w.LogField->toPlainText().isEmpty());
        QCOMPARE(w.MigratePanel->currentIndex(), 0);
        QCOMPARE(w.SourceDBText->text(), QStringLiteral("Sales (SQLite)"));
        QCOMPARE(listedNames(w).size(), 3);
        QCOMPARE(Access::connectString(w), kept);
        QVERIFY(w.MainToolbar1->DestinationDBButton->isEnabled());
    }

    void destinationBeforeAnySourceDoesNothing() {
        MainWindow w;
        mSaveAnswers << path(QStringLiteral("x.sqlite"));
        // Calls the menu action directly, with no source chosen. It returns true, but no save
        // dialog is offered, so the queued answer stays unused and no file is kept.
        QVERIFY(w.DatabaseSelectSQLiteDatabase_Action());
        QVERIFY(mProposed.isEmpty());
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("<Select Destination Database>"));
        QVERIFY(Access::sqliteFile(w).isEmpty());
    }

    // After a cancelled first prompt the window holds a connection that never connected: its
    // short name is empty, so the dialog proposes ".sqlite".
    void destinationAfterCancelledFirstPrompt() {
        MainWindow w;
        chooseSource(w, QString());
        QCOMPARE(w.SourceDBText->text(), QStringLiteral("<Select Source Database>"));
        QVERIFY(!w.MainToolbar1->DestinationDBButton->isEnabled());
        mSaveAnswers << path(QStringLiteral("y.sqlite"));
        // With a queued answer the dialog is now offered, even though the window's connection
        // never connected.
        QVERIFY(w.DatabaseSelectSQLiteDatabase_Action());
        QCOMPARE(mProposed.size(), 1);
        QCOMPARE(QFileInfo(mProposed[0]).fileName(), QStringLiteral(".sqlite"));
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("y.sqlite"));
    }

    // Choosing a destination deletes a file already there at once and keeps its base name;
    // a cancelled dialog keeps the labels and buttons but forgets the file; a new source
    // resets the label and the button but keeps the file for the menu's Migrate.
    void destinationTransitions() {
        MainWindow w;
        chooseSource(w, mSales);
        const QString existing = path(QStringLiteral("Sales.backup.sqlite"));
        QFile file(existing);
        // Writes three bytes, so the file's removal by the destination choice below can be seen.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        file.close();

        chooseDestination(w, existing);
        QCOMPARE(mProposed.size(), 1);
        // The proposal comes from the source's short name: Sales plus ".sqlite".
        QCOMPARE(QFileInfo(mProposed[0]).fileName(), QStringLiteral("Sales.sqlite"));
        QVERIFY(!QFile::exists(existing));
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("Sales.backup.sqlite"));
        QVERIFY(w.MainToolbar1->MigrateButton->isEnabled());
        QCOMPARE(Access::sqliteFile(w), existing);
        // The kept base name stops at the first dot: "Sales.backup.sqlite" gives "Sales".
        QCOMPARE(Access::sqliteFilename(w), QStringLiteral("Sales"));

        chooseDestination(w, QString()); // cancelled
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("Sales.backup.sqlite"));
        QVERIFY(w.MainToolbar1->MigrateButton->isEnabled());
        QVERIFY(Access::sqliteFile(w).isEmpty());
        QCOMPARE(Access::sqliteFilename(w), QStringLiteral("Sales"));

        const QString plain = path(QStringLiteral("Plain"));
        chooseDestination(w, plain);
        // A name with no dot is kept whole: "Plain" gives "Plain".
        QCOMPARE(Access::sqliteFilename(w), QStringLiteral("Plain"));

        chooseSource(w, mOther);
        QCOMPARE(w.SourceDBText->text(), QStringLiteral("Other (SQLite)"));
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("<Select Destination Database>"));
        QVERIFY(!w.MainToolbar1->MigrateButton->isEnabled());
        // The new source reset the label and the button above, yet the file and base name from the
        // last dialog remain.
        QCOMPARE(Access::sqliteFile(w), plain);
        QCOMPARE(Access::sqliteFilename(w), QStringLiteral("Plain"));
    }
};

// Creates the application object and runs each private slot, with init and cleanup around every
// test function.
QTEST_MAIN(TestSourceDest)
#include "test_sourcedest.moc"
