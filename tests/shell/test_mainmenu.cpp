/*
 * Tests the shared application menu: one MainMenu instance, built once and installed into every
 * main window's menu bar, whose four menus and items are checked by name for order, caption,
 * shortcut and auto-enable flag. The rest drives it at run time: an enabling pass, run when a menu
 * is about to show or by RunEnablingPass, which looks at the focused text and then calls the
 * window's enable handler; shortcuts that fire only when that pass enabled their item; and
 * Dispatch, which tries the active window's handlers, then the application's, then the standard
 * edit commands on the focused text. Every test uses the same instance, so handlers are registered
 * per window and the window's lifetime bounds them.
 */
#include "shell/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QtTest>

#include "platform/system/System.h"

namespace {

// A window showing the shared menus, as every main window does.
struct MenuWindow : QMainWindow {
    // The line edit gives each window a text widget that can take focus, so the tests can choose
    // between the standard edit commands and the window's own handlers.
    MenuWindow() {
        MainMenu::Instance()->InstallIn(menuBar());
        setCentralWidget(new QLineEdit(this));
        resize(300, 200);
    }
    // Returns false if the window manager never makes the window active; tests that dispatch to
    // the front window need it active first.
    bool open() {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }
};

} // namespace

class TestMainMenu : public QObject {
    Q_OBJECT
private slots:
    // Each window's bar has the same four top-level actions, and the menus under them are the very
    // same QMenu objects.
    void sharedInstanceIsBuiltOnce() {
        MainMenu* first = MainMenu::Instance();
        QCOMPARE(MainMenu::Instance(), first);
        QCOMPARE(first->Menus().size(), 4);
        MenuWindow a, b;
        QCOMPARE(a.menuBar()->actions().size(), 4);
        QCOMPARE(b.menuBar()->actions().size(), 4);
        // Both windows show the same items.
        QCOMPARE(a.menuBar()->actions().at(1)->menu(), b.menuBar()->actions().at(1)->menu());
    }

    void menusHoldTheirItemsInOrder_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << "FileMenu"
                              << "&File"
                              << QStringList{"FileNewWindow", "UntitledSeparator1",
                                             "FileCheckforUpdates", "FileQuit"};
        QTest::newRow("Edit") << "EditMenu"
                              << "&Edit"
                              << QStringList{"EditCut",        "EditCopy",      "EditPaste",
                                             "EditClear",      "UntitledMenu0", "EditSelectAll",
                                             "EditPreferences"};
        QTest::newRow("Database") << "DatabaseMenu"
                                  << "&Database"
                                  << QStringList{"DatabaseSelectODBCDatabase",
                                                 "DatabaseSelectSQLiteDatabase",
                                                 "UntitledSeparator", "DatabaseMigrate"};
        QTest::newRow("Help") << "HelpMenu"
                              << "&Help"
                              << QStringList{"HelpSQLiteHomePage", "HelpBrackwaterSoftware",
                                             "HelpContactSupport", "UntitledSeparator0",
                                             "HelpAboutTablequay"};
    }
    void menusHoldTheirItemsInOrder() {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        // The static counter increases once per data row, so rows must run in the order File,
        // Edit, Database, Help to match the order Menus() returns. A single row run on its own
        // would compare against the first menu.
        static int index = 0;
        QMenu* m = MainMenu::Instance()->Child(menu);
        QVERIFY(m);
        QCOMPARE(MainMenu::Instance()->Menus().at(index++), m);
        QCOMPARE(m->title(), title);
        QStringList names;
        // Separators are actions too, so they appear in the list under their object names, such as
        // UntitledSeparator1.
        for (QAction* a : m->actions())
            names << a->objectName();
        QCOMPARE(names, items);
    }

    void itemsHaveTheirCaptionsAndShortcuts_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("autoEnable");
        // Each data tag is also the item's object name, which the test function passes to Item().
        QTest::newRow("FileNewWindow")
            << "&New Window" << QKeySequence(Qt::CTRL | Qt::Key_W) << true;
        QTest::newRow("FileCheckforUpdates") << "Check for Updates..." << QKeySequence() << true;
        QTest::newRow("FileQuit") << "&Quit" << QKeySequence(Qt::CTRL | Qt::Key_Q) << true;
        QTest::newRow("EditCut") << "Cu&t" << QKeySequence(Qt::CTRL | Qt::Key_X) << true;
        QTest::newRow("EditCopy") << "&Copy" << QKeySequence(Qt::CTRL | Qt::Key_C) << true;
        QTest::newRow("EditPaste") << "&Paste" << QKeySequence(Qt::CTRL | Qt::Key_V) << true;
        QTest::newRow("EditClear") << "&Delete" << QKeySequence() << true;
        // Select All is the only item that is not auto-enabled: whether it is enabled is left to
        // the focused text or the window.
        QTest::newRow("EditSelectAll")
            << "Select &All" << QKeySequence(Qt::CTRL | Qt::Key_A) << false;
        QTest::newRow("EditPreferences") << "&Preferences..." << QKeySequence() << true;
        QTest::newRow("DatabaseSelectODBCDatabase")
            << "Select &Source ODBC Database..." << QKeySequence(Qt::CTRL | Qt::Key_O) << true;
        QTest::newRow("DatabaseSelectSQLiteDatabase") << "Select &Destination SQLite Database..."
                                                      << QKeySequence(Qt::CTRL | Qt::Key_S) << true;
        QTest::newRow("DatabaseMigrate")
            << "&Migrate" << QKeySequence(Qt::CTRL | Qt::Key_R) << true;
        QTest::newRow("HelpSQLiteHomePage") << "&SQLite Home Page" << QKeySequence() << true;
        QTest::newRow("HelpBrackwaterSoftware") << "&Brackwater Software" << QKeySequence() << true;
        QTest::newRow("HelpContactSupport") << "&Contact Support" << QKeySequence() << true;
        QTest::newRow("HelpAboutTablequay") << "&About Tablequay" << QKeySequence() << true;
        // Separators are lines without a caption: the style would draw one beside the line.
        for (const char* sep :
             {"UntitledSeparator1", "UntitledMenu0", "UntitledSeparator", "UntitledSeparator0"})
            QTest::newRow(sep) << "" << QKeySequence() << true;
    }
    void itemsHaveTheirCaptionsAndShortcuts() {
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        QFETCH(bool, autoEnable);
        // Because the tag names the item, a row whose tag matches no item fails here with a null
        // action.
        QAction* item = MainMenu::Instance()->Item(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(item);
        QCOMPARE(item->text(), caption);
        // An empty caption must go with a separator, and a non-empty caption with a real item.
        QCOMPARE(item->isSeparator(), caption.isEmpty());
        QCOMPARE(item->shortcut(), shortcut);
        QCOMPARE(MainMenu::AutoEnable(item), autoEnable);
    }

    void enablingPassLeavesSelectAllToTheWindow() {
        MainMenu* menu = MainMenu::Instance();
        QAction* selectAll = menu->Item(QStringLiteral("EditSelectAll"));
        MenuWindow w;
        QVERIFY(w.open());
        // With no focused text, only the window's enable handler can turn Select All on, and none
        // is set yet.
        w.centralWidget()->clearFocus(); // a focused text would have Select All for itself
        // Select All is enabled by hand first so that the check below shows the pass disabling it,
        // not just leaving it as it was.
        selectAll->setEnabled(true);
        // Emitting aboutToShow runs the same enabling pass as opening the menu for real.
        emit menu->Child(QStringLiteral("EditMenu"))->aboutToShow(); // as when the menu opens
        QVERIFY(!selectAll->isEnabled());
        for (const char* name : {"FileNewWindow", "EditPreferences", "DatabaseMigrate",
                                 "DatabaseSelectSQLiteDatabase", "HelpAboutTablequay"})
            QVERIFY2(menu->Item(QString::fromLatin1(name))->isEnabled(), name);
        bool enable = true;
        // The handler reads enable by reference, so each later pass uses the value current at the
        // time it runs.
        menu->SetEnableMenuItemsHandler(&w, [&] { selectAll->setEnabled(enable); });
        menu->RunEnablingPass();
        QVERIFY(selectAll->isEnabled());
        enable = false;
        menu->RunEnablingPass();
        QVERIFY(!selectAll->isEnabled());
    }

    void shortcutFiresOnlyWhenThePassEnablesTheItem() {
        MainMenu* menu = MainMenu::Instance();
        MenuWindow w;
        bool enable = false;
        int fired = 0;
        menu->SetEnableMenuItemsHandler(
            &w, [&] { menu->Item(QStringLiteral("EditSelectAll"))->setEnabled(enable); });
        // The handler always returns true, because ++fired is at least 1, so it reports the
        // command as handled.
        menu->AddWindowHandler(&w, QStringLiteral("EditSelectAll"), [&] { return ++fired > 0; });
        QVERIFY(w.open());
        w.centralWidget()->clearFocus(); // the line edit would take Ctrl+A itself
        w.setFocus();
        // While enable is false the pass leaves Select All disabled, so Ctrl+A does not reach the
        // handler; fired moves to 1 only on the middle key press.
        QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(fired, 0);
        enable = true;
        QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(fired, 1);
        enable = false;
        QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(fired, 1);
    }

    // Expected calls, in order: a is active and has its own handler ("a"); b has none, so the app
    // handler runs ("app"); a again through trigger() ("a"); after a is deleted, b again ("app").
    void commandsGoToTheFrontWindowThenTheApplication() {
        MainMenu* menu = MainMenu::Instance();
        QStringList calls;
        menu->AddAppHandler(QStringLiteral("DatabaseMigrate"), [&] {
            calls << QStringLiteral("app");
            return true;
        });
        // a is on the heap so it can be deleted partway through, which removes its handlers.
        auto* a = new MenuWindow;
        MenuWindow b;
        menu->AddWindowHandler(a, QStringLiteral("DatabaseMigrate"), [&] {
            calls << QStringLiteral("a");
            return true;
        });
        QVERIFY(a->open());
        QVERIFY(menu->Dispatch(QStringLiteral("DatabaseMigrate")));
        QVERIFY(b.open());
        QVERIFY(menu->Dispatch(QStringLiteral("DatabaseMigrate")));
        QVERIFY(a->open());
        // Through the item itself, as a click or its shortcut would.
        menu->Item(QStringLiteral("DatabaseMigrate"))->trigger();
        delete a; // a closed window's handlers are forgotten
        QVERIFY(b.open());
        QVERIFY(menu->Dispatch(QStringLiteral("DatabaseMigrate")));
        QCOMPARE(calls, (QStringList{"a", "app", "a", "app"}));
        // No window or app handler exists for Contact Support, so Dispatch reports that it handled
        // nothing.
        QVERIFY(!menu->Dispatch(QStringLiteral("HelpContactSupport")));
    }

    void standardEditCommandsActOnTheFocusedText() {
        MainMenu* menu = MainMenu::Instance();
        MenuWindow w;
        auto* line = static_cast<QLineEdit*>(w.centralWidget());
        QVERIFY(w.open());
        line->setFocus();
        QCOMPARE(QApplication::focusWidget(), line);
        line->setText(QStringLiteral("quay"));
        line->selectAll();
        // Cut empties the line and puts "quay" on the clipboard; the two pastes then give
        // "quayquay". Clearing the selection 0 to 4 removes the first copy, leaving "quay".
        QVERIFY(menu->Dispatch(QStringLiteral("EditCut")));
        QCOMPARE(line->text(), QString());
        QVERIFY(menu->Dispatch(QStringLiteral("EditPaste")));
        QVERIFY(menu->Dispatch(QStringLiteral("EditPaste")));
        QCOMPARE(line->text(), QStringLiteral("quayquay"));
        line->setSelection(0, 4);
        QVERIFY(menu->Dispatch(QStringLiteral("EditClear")));
        QCOMPARE(line->text(), QStringLiteral("quay"));
    }

    // With a read-only text in focus (as the main window's log), the standard commands act on
    // it: Select All selects its text and Copy copies it, while Cut, Paste and Delete are
    // disabled and change nothing even when run; no window handler hears Select All.
    void editCommandsOnAReadOnlyText() {
        MainMenu* menu = MainMenu::Instance();
        QMainWindow w;
        MainMenu::Instance()->InstallIn(w.menuBar());
        auto* log = new QPlainTextEdit(&w);
        log->setReadOnly(true);
        // The text ends with a newline so that the copied text can be compared with toPlainText()
        // exactly.
        log->setPlainText(QStringLiteral("Migration Started\nMigration Completed\n"));
        w.setCentralWidget(log);
        int windowSelectAll = 0;
        menu->AddWindowHandler(&w, QStringLiteral("EditSelectAll"), [&] {
            ++windowSelectAll;
            return true;
        });
        // The handler renames Select All, so the item's caption shows whether the window's handler
        // or the focused text decided its state in the last pass.
        menu->SetEnableMenuItemsHandler(&w, [&] {
            menu->Item(QStringLiteral("EditSelectAll"))->setText(QStringLiteral("Deselect &All"));
        });
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        log->setFocus();
        QCOMPARE(QApplication::focusWidget(), log);
        menu->RunEnablingPass();
        for (const char* name : {"EditCut", "EditPaste", "EditClear"})
            QVERIFY2(!menu->Item(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(menu->Item(QStringLiteral("EditCopy"))->isEnabled());
        QVERIFY(menu->Item(QStringLiteral("EditSelectAll"))->isEnabled());
        // With the read-only log focused, Select All keeps its standard caption, so the window's
        // renaming does not take effect while the text has focus.
        QCOMPARE(menu->Item(QStringLiteral("EditSelectAll"))->text(),
                 QStringLiteral("Select &All"));

        QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(windowSelectAll, 0);
        // QTextCursor::selectedText marks line breaks with U+2029, so the newlines in the expected
        // text are replaced to match.
        QCOMPARE(log->textCursor().selectedText(),
                 log->toPlainText().replace(u'\n', QChar::ParagraphSeparator));
        QApplication::clipboard()->clear();
        QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), log->toPlainText());
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        // Dispatch still reports these commands as handled, yet the read-only text is unchanged
        // afterwards.
        for (const char* name : {"EditCut", "EditPaste", "EditClear"})
            QVERIFY(menu->Dispatch(QString::fromLatin1(name)));
        QCOMPARE(log->toPlainText(), QStringLiteral("Migration Started\nMigration Completed\n"));

        // Focus elsewhere: Select All is the window's again.
        log->setFocusPolicy(Qt::NoFocus);
        log->clearFocus();
        menu->RunEnablingPass();
        QCOMPARE(menu->Item(QStringLiteral("EditSelectAll"))->text(),
                 QStringLiteral("Deselect &All"));
        QVERIFY(menu->Dispatch(QStringLiteral("EditSelectAll")));
        QCOMPARE(windowSelectAll, 1);
    }

    void quitIsTheStandardCommand() {
        int quits = 0;
        tq::sys::hooks().quit = [&] { ++quits; };
        QVERIFY(MainMenu::Instance()->Dispatch(QStringLiteral("FileQuit")));
        // Resetting every hook before the comparison means the lambda, which holds the local
        // counter, is gone from the hooks even when the comparison fails and returns early.
        tq::sys::hooks() = {};
        QCOMPARE(quits, 1);
    }
};

QTEST_MAIN(TestMainMenu)
#include "test_mainmenu.moc"
