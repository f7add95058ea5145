// The main window's Database commands and Select All, through the shared menu bar on real
// windows (offscreen): bindings per window, the enabling pass, and the captions.
#include "../migration/test_migrate_fixtures.h"
#include "mainwindow/MainWindow.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainMenu.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Gives the check state of each top-level row in column 0, in list order, as true for checked; an
// empty list gives an empty list.
QList<bool> checks(const MainWindow& w) {
    QList<bool> states;
    for (int i = 0; i < w.TableList->topLevelItemCount(); ++i)
        states << (w.TableList->topLevelItem(i)->checkState(0) == Qt::Checked);
    return states;
}

// MainMenu::Instance() is one menu bar shared by every window, so the captions and enabled states
// read through this helper are the ones left by the last RunEnablingPass.
QAction* item(const char* name) {
    return MainMenu::Instance()->Item(QString::fromLatin1(name));
}

} // namespace

class TestWindowMenus : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    // Connection string of the three-table SQLite source made once in initTestCase; every
    // data-source prompt answers with it.
    QString mConnect;
    // The parent widget each data-source prompt was given, which shows which window asked.
    QList<QWidget*> mPromptParents;
    // Counts save-file prompts; the hook answers each with an empty name.
    int mSaveDialogs = 0;
    QStringList mMessages;

    // Lists the three tables of the source in w and brings w to the front.
    void front(MainWindow& w, bool list) {
        w.show();
        w.activateWindow();
        // Dispatch acts on the window in front, so the test waits until w is active before sending
        // any command.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        if (list) {
            // Listing goes through the menu, as a user would choose it; the prompt hook supplies
            // mConnect, whose tables a, b and c give the count of 3.
            QVERIFY(MainMenu::Instance()->Dispatch(QStringLiteral("DatabaseSelectODBCDatabase")));
            QCOMPARE(w.TableList->topLevelItemCount(), 3);
        }
    }

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void initTestCase() {
        QVERIFY(mDir.isValid());
        fixture::Source src(fixture::Driver::SQLite, QStringLiteral("menus"), mDir.path());
        QVERIFY(
            src.exec({"CREATE TABLE a (v)", "CREATE TABLE b (v)", "CREATE TABLE c (v)"}).isEmpty());
        mConnect = src.connect;
    }
    void init() {
        mPromptParents.clear();
        mSaveDialogs = 0;
        // The hooks are installed again before each test because cleanup resets them, and the
        // counters start from zero.
        tq::ui::hooks().dataSource = [this](QWidget* parent) -> std::optional<QString> {
            mPromptParents << parent;
            return mConnect;
        };
        tq::ui::hooks().saveFile = [this](QWidget*, const QString&, const QString&) {
            ++mSaveDialogs;
            return QString();
        };
        mMessages.clear();
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mMessages << text; };
    }
    // Resetting to a default-constructed set drops the lambdas that capture this, so no dialog
    // hook outlives its test.
    void cleanup() { tq::ui::hooks() = {}; }

    void selectAll_data() {
        QTest::addColumn<bool>("list");
        QTest::addColumn<QList<bool>>("before");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<bool>>("after");
        QTest::addColumn<QString>("nextCaption");
        // The caption reads "Deselect &All" only when every row is checked, which an empty list
        // satisfies; the command then clears all rows, and otherwise checks all rows, e.g. {true,
        // false, true} becomes {true, true, true}.
        QTest::newRow("empty list") << false << QList<bool>{} << "Deselect &All" << false
                                    << QList<bool>{} << "Deselect &All";
        QTest::newRow("all checked") << true << QList<bool>{true, true, true} << "Deselect &All"
                                     << true << QList<bool>{false, false, false} << "Select &All";
        QTest::newRow("one clear") << true << QList<bool>{true, false, true} << "Select &All"
                                   << true << QList<bool>{true, true, true} << "Deselect &All";
        QTest::newRow("all clear") << true << QList<bool>{false, false, false} << "Select &All"
                                   << true << QList<bool>{true, true, true} << "Deselect &All";
    }
    void selectAll() {
        QFETCH(bool, list);
        QFETCH(QList<bool>, before);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(QList<bool>, after);
        QFETCH(QString, nextCaption);
        MainWindow w;
        front(w, list);
        for (int i = 0; i < before.size(); ++i)
            w.TableList->topLevelItem(i)->setCheckState(0, before[i] ? Qt::Checked : Qt::Unchecked);
        // Captions and enabled states are set by the enabling pass, so it runs after the check
        // states are changed and before they are read.
        MainMenu::Instance()->RunEnablingPass();
        QCOMPARE(item("EditSelectAll")->text(), caption);
        QCOMPARE(item("EditSelectAll")->isEnabled(), enabled);
        // Called on the window directly, past the menu item, which is disabled for an empty list;
        // it still reports the command as handled.
        QVERIFY(w.EditSelectAll_Action());
        QCOMPARE(checks(w), after);
        MainMenu::Instance()->RunEnablingPass();
        QCOMPARE(item("EditSelectAll")->text(), nextCaption);
    }

    // The Database commands are there whenever a main window is in front, before any source
    // or destination was chosen, and count as handled whatever their operation achieved.
    void databaseCommandsBeforeAnyChoice() {
        MainWindow w;
        front(w, false);
        MainMenu::Instance()->RunEnablingPass();
        for (const char* name :
             {"DatabaseMigrate", "DatabaseSelectODBCDatabase", "DatabaseSelectSQLiteDatabase"})
            QVERIFY2(item(name)->isEnabled(), name);
        MainMenu* menu = MainMenu::Instance();
        QVERIFY(menu->Dispatch(QStringLiteral("DatabaseSelectSQLiteDatabase")));
        QCOMPARE(mSaveDialogs, 0); // nothing to do without a source
        QVERIFY(menu->Dispatch(QStringLiteral("DatabaseMigrate")));
        QVERIFY(mPromptParents.isEmpty()); // no destination: the run does not start
        QCOMPARE(mMessages.size(), 1);     // and says why
        QVERIFY(menu->Dispatch(QStringLiteral("DatabaseSelectODBCDatabase")));
        QCOMPARE(w.TableList->topLevelItemCount(), 3);
        // Once a source is listed, choosing the SQLite destination asks for a file exactly once.
        QVERIFY(menu->Dispatch(QStringLiteral("DatabaseSelectSQLiteDatabase")));
        QCOMPARE(mSaveDialogs, 1);
    }

    // Two windows: each command acts on the window in front only.
    void frontWindowOnly() {
        MainWindow first;
        front(first, true);
        MainWindow second;
        // second is now in front, with all three rows checked, so Select All clears its rows only
        // and first keeps all of its rows checked.
        front(second, true);
        MainMenu* menu = MainMenu::Instance();
        menu->RunEnablingPass();
        QVERIFY(menu->Dispatch(QStringLiteral("EditSelectAll")));
        QCOMPARE(checks(second), (QList<bool>{false, false, false}));
        QCOMPARE(checks(first), (QList<bool>{true, true, true}));

        front(first, false);
        mPromptParents.clear();
        // first's list is emptied so that its refill by 3 rows and the prompt parent both prove
        // the command went to first, while second stays as it was.
        first.TableList->clear();
        QVERIFY(menu->Dispatch(QStringLiteral("DatabaseSelectODBCDatabase")));
        QCOMPARE(mPromptParents, QList<QWidget*>{&first});
        QCOMPARE(first.TableList->topLevelItemCount(), 3);
        QCOMPARE(checks(second), (QList<bool>{false, false, false}));
    }
};

// QTEST_MAIN gives a full GUI application, which the real windows and the shared menu bar need.
QTEST_MAIN(TestWindowMenus)
#include "test_windowmenus.moc"
