// Choosing the source and the destination on a real window: the labels, the table list,
// the toolbar buttons and the kept state, with the prompts answered through the seams.
#include "../migration/test_migrate_fixtures.h"
#include "mainwindow/MainWindow.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

struct MainWindowTestAccess {
    static QString connectString(const MainWindow& w) { return w.mConnectString; }
    static QString sqliteFile(const MainWindow& w) { return w.mSQLiteFile; }
    static QString sqliteFilename(const MainWindow& w) { return w.mSQLiteFilename; }
};

namespace {

using Access = MainWindowTestAccess;

QString connectionFor(const QString& path) {
    return QStringLiteral("Driver=SQLite3;NoCreat=1;Database=") + path;
}

void makeSource(const QString& path, const QStringList& ddl) {
    const QString error = fixture::sqliteExec(path, ddl);
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
}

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

class TestSourceDest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    QString mSales, mViews, mOther;
    QStringList mPrompts;      // answers of the data-source prompt, in turn; "" cancels
    bool mUnreachable = false; // the prompt's answer names a server that is not running
    QStringList mSaveAnswers;  // answers of the save dialog, in turn; "" cancels
    QStringList mProposed;     // what the save dialog was offered
    QStringList mBoxes;        // message boxes shown

    void chooseSource(MainWindow& w, const QString& answer) {
        mPrompts << answer;
        w.MainToolbar1->SourceDBButton->trigger();
        QVERIFY(mPrompts.isEmpty());
    }
    void chooseDestination(MainWindow& w, const QString& answer) {
        mSaveAnswers << answer;
        w.MainToolbar1->DestinationDBButton->trigger();
    }
    QString path(const QString& name) const { return mDir.filePath(name); }

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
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
        mBoxes.clear();
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mBoxes << text; };
        tq::ui::hooks().dataSource = [this](QWidget*) -> std::optional<QString> {
            if (mPrompts.isEmpty())
                qFatal("unexpected data-source prompt");
            const QString answer = mPrompts.takeFirst();
            if (answer.isEmpty())
                return std::nullopt;
            if (mUnreachable) // nothing listens on port 1
                return QStringLiteral("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=1;"
                                      "Database=x;UID=x");
            return connectionFor(answer);
        };
        tq::ui::hooks().saveFile = [this](QWidget*, const QString&, const QString& proposed) {
            mProposed << proposed;
            return mSaveAnswers.isEmpty() ? QString() : mSaveAnswers.takeFirst();
        };
    }
    void cleanup() { tq::ui::hooks() = {}; }

    // The save dialog opens in the user's Documents folder (the home folder without one),
    // then where the last destination of this process was chosen, with the proposed name.
    // (It runs first: nothing has been chosen yet in this process.)
    void saveDialogFolder() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        MainWindow w;
        chooseSource(w, mSales);
        chooseDestination(w, QString());
        QVERIFY(QDir().mkdir(home.filePath(QStringLiteral("Documents"))));
        chooseDestination(w, QString());
        const QString elsewhere = path(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        chooseDestination(w, QDir(elsewhere).filePath(QStringLiteral("Chosen.sqlite")));
        MainWindow other; // the folder is the process's, not the window's
        chooseSource(other, mOther);
        chooseDestination(other, QString());
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        if (savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(mProposed,
                 (QStringList{QDir(home.path()).filePath(QStringLiteral("Sales.sqlite")),
                              home.filePath(QStringLiteral("Documents/Sales.sqlite")),
                              home.filePath(QStringLiteral("Documents/Sales.sqlite")),
                              QDir(elsewhere).filePath(QStringLiteral("Other.sqlite"))}));
    }

    // A run whose source has gone since it was listed says so, once, with the driver's
    // message, and creates no destination.
    void migrateFromASourceThatHasGone() {
        MainWindow w;
        const QString gone = path(QStringLiteral("Gone.db"));
        makeSource(gone, {QStringLiteral("CREATE TABLE t (x)")});
        chooseSource(w, gone);
        const QString destination = path(QStringLiteral("Gone.sqlite"));
        chooseDestination(w, destination);
        QVERIFY(QFile::remove(gone));
        mBoxes.clear();
        w.MainToolbar1->MigrateButton->trigger();
        QCOMPARE(mBoxes.size(), 1);
        QVERIFY2(
            mBoxes[0].startsWith(QStringLiteral("The data source could not be connected.\n\n")),
            qPrintable(mBoxes[0]));
        QVERIFY(!QFile::exists(destination));
    }

    void sourceListsItsTablesOnly() {
        MainWindow w;
        w.LogField->setPlainText(QStringLiteral("an earlier run"));
        w.MigratePanel->setCurrentIndex(1);
        chooseSource(w, mSales);

        QVERIFY(w.LogField->toPlainText().isEmpty());
        QCOMPARE(w.MigratePanel->currentIndex(), 0);
        QCOMPARE(w.SourceDBText->text(), QStringLiteral("Sales (SQLite)"));
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("<Select Destination Database>"));
        QCOMPARE(listedNames(w), (QStringList{"Customers", "odd_name%\"x", "Orders"}));
        QCOMPARE(w.MigrateText->text(), QStringLiteral("3 Tables Selected"));
        QVERIFY(w.MigrateText->isVisibleTo(&w));
        QVERIFY(w.MainToolbar1->DestinationDBButton->isEnabled());
        QVERIFY(!w.MainToolbar1->MigrateButton->isEnabled());
        QVERIFY(!Access::connectString(w).isEmpty());
    }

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
        if (!first.isEmpty())
            chooseSource(w, path(first));
        chooseSource(w, path(second));
        QCOMPARE(listedNames(w), names);
        QCOMPARE(w.MigrateText->text(), count);
        QVERIFY(w.MigrateText->isVisibleTo(&w));
        QVERIFY(w.MainToolbar1->DestinationDBButton->isEnabled());
        QVERIFY(!w.MainToolbar1->MigrateButton->isEnabled());
    }

    // A second source that does not connect leaves the listed one (its connection string, its
    // tables, and the destination proposed after it). A cancelled prompt empties the log and
    // shows the tables; a source that cannot be reached is said once, with the driver's
    // message, and leaves the log and the page shown as they were.
    void secondSourceThatDoesNotConnect_data() {
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("prompt cancelled") << false;
        QTest::newRow("server not running") << true;
    }
    void secondSourceThatDoesNotConnect() {
        QFETCH(bool, unreachable);
        MainWindow w;
        chooseSource(w, mSales);
        const QString kept = Access::connectString(w);
        w.LogField->setPlainText(QStringLiteral("the last run"));
        w.MigratePanel->setCurrentIndex(1);
        mUnreachable = unreachable;
        chooseSource(w, unreachable ? QStringLiteral("unreachable") : QString());
        mUnreachable = false;
        if (unreachable) {
            QCOMPARE(mBoxes.size(), 1);
            QVERIFY2(mBoxes[0].startsWith(
                         QStringLiteral("The data source could not be connected.\n\n[")),
                     qPrintable(mBoxes[0]));
            QVERIFY2(mBoxes[0].contains(QStringLiteral("Connection refused")),
                     qPrintable(mBoxes[0]));
            QCOMPARE(w.LogField->toPlainText(), QStringLiteral("the last run"));
            QCOMPARE(w.MigratePanel->currentIndex(), 1);
        } else {
            QVERIFY(mBoxes.isEmpty());
            QVERIFY(w.LogField->toPlainText().isEmpty());
            QCOMPARE(w.MigratePanel->currentIndex(), 0);
        }
        QCOMPARE(w.SourceDBText->text(), QStringLiteral("Sales (SQLite)"));
        QCOMPARE(listedNames(w).size(), 3);
        QCOMPARE(Access::connectString(w), kept);
        QVERIFY(w.MainToolbar1->DestinationDBButton->isEnabled());
        if (unreachable) { // after a cancel the window holds the new, unconnected source
            chooseDestination(w, QString());
            QCOMPARE(QFileInfo(mProposed.last()).fileName(), QStringLiteral("Sales.sqlite"));
        }
    }

    void destinationBeforeAnySourceDoesNothing() {
        MainWindow w;
        mSaveAnswers << path(QStringLiteral("x.sqlite"));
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
        QVERIFY(w.DatabaseSelectSQLiteDatabase_Action());
        QCOMPARE(mProposed.size(), 1);
        QCOMPARE(QFileInfo(mProposed[0]).fileName(), QStringLiteral(".sqlite"));
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("y.sqlite"));
    }

    // Choosing a destination deletes a file already there at once and keeps its base name;
    // a cancelled dialog changes nothing; a new source resets the label and the button but
    // keeps the file for the menu's Migrate.
    void destinationTransitions() {
        MainWindow w;
        chooseSource(w, mSales);
        const QString existing = path(QStringLiteral("Sales.backup.sqlite"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        file.close();

        chooseDestination(w, existing);
        QCOMPARE(mProposed.size(), 1);
        QCOMPARE(QFileInfo(mProposed[0]).fileName(), QStringLiteral("Sales.sqlite"));
        QVERIFY(!QFile::exists(existing));
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("Sales.backup.sqlite"));
        QVERIFY(w.MainToolbar1->MigrateButton->isEnabled());
        QCOMPARE(Access::sqliteFile(w), existing);
        QCOMPARE(Access::sqliteFilename(w), QStringLiteral("Sales"));

        chooseDestination(w, QString()); // cancelled: the earlier destination stays whole
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("Sales.backup.sqlite"));
        QVERIFY(w.MainToolbar1->MigrateButton->isEnabled());
        QCOMPARE(Access::sqliteFile(w), existing);
        QCOMPARE(Access::sqliteFilename(w), QStringLiteral("Sales"));

        const QString plain = path(QStringLiteral("Plain"));
        chooseDestination(w, plain);
        QCOMPARE(Access::sqliteFilename(w), QStringLiteral("Plain"));

        chooseSource(w, mOther);
        QCOMPARE(w.SourceDBText->text(), QStringLiteral("Other (SQLite)"));
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("<Select Destination Database>"));
        QVERIFY(!w.MainToolbar1->MigrateButton->isEnabled());
        QCOMPARE(Access::sqliteFile(w), plain);
        QCOMPARE(Access::sqliteFilename(w), QStringLiteral("Plain"));
    }
};

QTEST_MAIN(TestSourceDest)
#include "test_sourcedest.moc"
