/*
 * Drives real MainWindow instances through Qt Test and checks what a user would see and do:
 * control placement and anchoring on resize, tab order, keyboard ticking of tables, Select All,
 * plain-text labels, the initial state, the toolbar, the coupling of the options, the encoding
 * list, the log, and that windows stay independent. Each test makes its own window through the
 * Window helper, which owns it even if it closes itself. MainWindowTestAccess is the tests' route
 * into Log. Data-driven tests pair a _data slot that builds rows with a slot that QFETCHes them.
 * cleanup resets the dialog hooks after every test function and data row.
 */
#include "mainwindow/MainWindow.h"
#include "platform/text/TextEncodings.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <memory>

// Lets the tests write log messages straight into a window, so log behaviour can be checked
// without running a migration.
struct MainWindowTestAccess {
    static void Log(MainWindow& w, const QString& message) { w.Log(message); }
};

namespace {

// A window that is deleted at the end of the test, whether or not it was closed.
struct Window {
    // QPointer goes null when the window deletes itself (it is set to delete on close), so the
    // destructor's delete then acts on a null pointer and does nothing, and there is no double
    // delete.
    QPointer<MainWindow> w = new MainWindow();
    ~Window() { delete w.data(); }
    MainWindow* operator->() const { return w; }
    // Shows and activates the window, then waits until it is exposed; it returns false on timeout,
    // which is why callers wrap it in QVERIFY.
    bool open() {
        w->show();
        w->activateWindow();
        return QTest::qWaitForWindowExposed(w.data());
    }
};

// Appends count rows, each checked and named table0, table1 and so on in column 1; with count 3
// every row is ticked, which is why the status text later reads "3 Tables Selected".
void AddTables(MainWindow* w, int count) {
    for (int i = 0; i < count; ++i) {
        auto* row = new QTreeWidgetItem(w->TableList);
        row->setCheckState(0, Qt::Checked);
        row->setText(1, QStringLiteral("table%1").arg(i));
    }
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and after each data row, so a dataSource or msgBox hook set by
    // one test never answers prompts in the next.
    void cleanup() { tq::ui::hooks() = {}; }

    void windowProperties() {
        Window w;
        QVERIFY(w.open());
        QCOMPARE(w->windowTitle(), QStringLiteral("Tablequay"));
        // The design size; every rect in controlsAtTheirDesignPlaces_data is measured in this
        // widget's coordinates.
        QCOMPARE(w->centralWidget()->size(), QSize(502, 600));
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(w->menuBar()->actions().size(), 4);
        QVERIFY(w->MenuItem(QStringLiteral("EditSelectAll")));
        QCOMPARE(w->MenuItem(QStringLiteral("FileMenu"))->text(), QStringLiteral("&File"));
        QVERIFY(!w->MenuItem(QStringLiteral("NoSuchItem")));
        // It cannot be made narrower than 380 or shorter than 600.
        w->resize(100, 100);
        // The resize passes through the window system and does not take effect at once, so the
        // comparison retries until the size settles at the clamped minimum.
        QTRY_COMPARE(w->centralWidget()->size(), QSize(380, 600));
    }

    // Each row names a control, the object name of its expected parent (empty means
    // MainWindowContent) and its rect in central-widget coordinates.
    void controlsAtTheirDesignPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("rect"); // in window coordinates
        QTest::newRow("MigrateProgress") << "MigrateProgress"
                                         << "" << QRect(226, 580, 256, 20);
        QTest::newRow("MigrateText") << "MigrateText"
                                     << "" << QRect(6, 580, 215, 20);
        QTest::newRow("WinSeparator") << "WinSeparator"
                                      << "" << QRect(0, 10, 502, 4);
        QTest::newRow("MigratePanel") << "MigratePanel"
                                      << "" << QRect(5, 329, 492, 237);
        QTest::newRow("GroupBox1") << "GroupBox1"
                                   << "" << QRect(5, 21, 489, 95);
        QTest::newRow("StaticText3") << "StaticText3"
                                     << "GroupBox1" << QRect(18, 87, 100, 20);
        QTest::newRow("StaticText2") << "StaticText2"
                                     << "GroupBox1" << QRect(18, 55, 100, 20);
        QTest::newRow("SourceDBText") << "SourceDBText"
                                      << "GroupBox1" << QRect(140, 55, 342, 20);
        QTest::newRow("DestinationDBText") << "DestinationDBText"
                                           << "GroupBox1" << QRect(140, 87, 342, 20);
        QTest::newRow("WinSeparator1") << "WinSeparator1"
                                       << "" << QRect(0, 575, 502, 4);
        QTest::newRow("GroupBox2") << "GroupBox2"
                                   << "" << QRect(5, 124, 489, 193);
        QTest::newRow("MigrateDataCheck") << "MigrateDataCheck"
                                          << "GroupBox2" << QRect(24, 214, 100, 20);
        QTest::newRow("CreateDataFilesCheck") << "CreateDataFilesCheck"
                                              << "GroupBox2" << QRect(64, 236, 418, 36);
        QTest::newRow("MigrateSchemaCheck") << "MigrateSchemaCheck"
                                            << "GroupBox2" << QRect(24, 152, 100, 20);
        QTest::newRow("CreateSchemaSQLCheck") << "CreateSchemaSQLCheck"
                                              << "GroupBox2" << QRect(64, 169, 418, 36);
        QTest::newRow("EncodingMenu") << "EncodingMenu"
                                      << "GroupBox2" << QRect(184, 283, 181, 20);
        QTest::newRow("StaticText1") << "StaticText1"
                                     << "GroupBox2" << QRect(18, 284, 154, 20);
        // TableList and LogField share the top-left corner (7,363) because they sit on the two
        // pages of MigratePanel; only their heights differ, 200 against 188.
        QTest::newRow("TableList") << "TableList"
                                   << "TablesPage" << QRect(7, 363, 488, 200);
        QTest::newRow("LogField") << "LogField"
                                  << "LogPage" << QRect(7, 363, 488, 188);
    }
    void controlsAtTheirDesignPlaces() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, rect);
        Window w;
        QVERIFY(w.open());
        auto* control = w->findChild<QWidget*>(name);
        QVERIFY(control);
        // The Log page is not the current one in a new window, so it is brought forward before its
        // control is checked for visibility.
        if (parent == QLatin1String("LogPage"))
            w->MigratePanel->setCurrentIndex(1);
        // Visibility is checked only for the page controls; other controls can be legitimately
        // hidden at this point, such as the separators, the status text and the progress bar.
        if (parent.endsWith(QLatin1String("Page")))
            QVERIFY(control->isVisible());
        QCOMPARE(control->parentWidget()->objectName(),
                 parent.isEmpty() ? QStringLiteral("MainWindowContent") : parent);
        // Mapping to the central widget gives window coordinates however deeply the control is
        // nested, in a group box or a tab page.
        const QPoint topLeft = control->mapTo(w->centralWidget(), QPoint(0, 0));
        QCOMPARE(QRect(topLeft, control->size()), rect);
    }

    // Every anchored control keeps its distance to the edges it is anchored to (L T R B) and
    // its size along the others; the hidden page's control is checked when its page shows.
    void anchorsKeepTheirDistancesOnResize() {
        // right and bottom say whether the control follows growth along that axis; left and top
        // say whether it is also held at the start edge, so right with left widens the control
        // while right without left moves it.
        struct Anchored {
            const char* name;
            bool right, bottom; // grows (with L or T) or moves (without) along that axis
            bool left, top;
        };
        const Anchored anchored[] = {
            {"MigrateProgress", true, true, true, false},
            {"MigrateText", false, true, true, false},
            {"WinSeparator", true, false, true, true},
            {"MigratePanel", true, true, true, true},
            {"LogField", true, true, true, true},
            {"TableList", true, true, true, true},
            {"GroupBox1", true, false, true, true},
            {"StaticText3", false, false, true, true},
            {"StaticText2", false, false, true, true},
            {"SourceDBText", true, false, true, true},
            {"DestinationDBText", true, false, true, true},
            {"WinSeparator1", true, true, true, false},
            {"GroupBox2", true, false, true, true},
            {"MigrateDataCheck", false, false, true, true},
            {"CreateDataFilesCheck", false, false, true, true},
            {"MigrateSchemaCheck", false, false, true, true},
            {"CreateSchemaSQLCheck", false, false, true, true},
            {"EncodingMenu", false, false, true, true},
            {"StaticText1", false, false, true, true},
        };
        Window w;
        QVERIFY(w.open());
        // A missing control yields an invalid QRect, which the isValid check below reports under
        // the control's name.
        auto place = [&](const char* name) {
            auto* c = w->findChild<QWidget*>(QString::fromLatin1(name));
            return c ? QRect(c->mapTo(w->centralWidget(), QPoint(0, 0)), c->size()) : QRect();
        };
        // LogField is measured with the Log page shown, then page 0 is restored so TableList and
        // the others are measured on the page that shows by default.
        auto places = [&] { // the log is measured while its page shows
            QHash<QString, QRect> out;
            w->MigratePanel->setCurrentIndex(1);
            out[QStringLiteral("LogField")] = place("LogField");
            w->MigratePanel->setCurrentIndex(0);
            for (const Anchored& a : anchored)
                if (qstrcmp(a.name, "LogField") != 0)
                    out[QLatin1String(a.name)] = place(a.name);
            return out;
        };
        const QHash<QString, QRect> before = places();
        // Grows the window by 100 by 50, from 502x600 to 602x650.
        w->resize(w->width() + 100, w->height() + 50);
        QTRY_COMPARE(w->centralWidget()->size(), QSize(602, 650));
        const QHash<QString, QRect> after = places();
        int checked = 0;
        for (const Anchored& a : anchored) {
            if (QLatin1String(a.name).startsWith(QLatin1String("WinSeparator")))
                continue; // closed when the window opened: nothing to keep in place
            const QRect b = before[QLatin1String(a.name)];
            QVERIFY2(b.isValid(), a.name);
            const int dx = a.right ? 100 : 0, dy = a.bottom ? 50 : 0;
            // adjusted changes left, top, right and bottom edges; for MigrateProgress (right,
            // bottom, left, not top) dx=100 and dy=50 give adjusted(0,50,100,50), so
            // (226,580,256,20) is expected to become (226,630,356,20). For MigrateText (no right)
            // only dy applies, so it moves down 50 and keeps its width.
            const QRect expected = b.adjusted(a.left ? 0 : dx, a.top ? 0 : dy, dx, dy);
            QVERIFY2(after[QLatin1String(a.name)] == expected, a.name);
            ++checked;
        }
        // Nineteen entries minus the two skipped separators give 17; the count catches any other
        // entry silently dropped by the skip. The check-box column is then expected at 15% of the
        // viewport width, e.g. 72 for a 488-pixel viewport (integer division).
        QCOMPARE(checked, 17);
        // The check-box column keeps its share of the list's width.
        QCOMPARE(w->TableList->header()->sectionSize(0),
                 w->TableList->viewport()->width() * 15 / 100);
    }

    // Tab and Shift+Tab reach every focusable control in the designed order: the options top
    // to bottom, the encoding, the panel's tabs, then the control of the page shown.
    void tabChain_data() {
        // page picks the MigratePanel tab, data sets MigrateDataCheck, and chain is the expected
        // focus order; CreateDataFilesCheck joins the chain only in the data row because it is
        // enabled only while MigrateDataCheck is checked.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("data");
        QTest::addColumn<QStringList>("chain");
        const QStringList options{"MigrateSchemaCheck", "CreateSchemaSQLCheck", "MigrateDataCheck"};
        QTest::newRow("tables") << 0 << false
                                << options +
                                       QStringList{"EncodingMenu", "MigratePanel", "TableList"};
        QTest::newRow("log") << 1 << false
                             << options + QStringList{"EncodingMenu", "MigratePanel", "LogField"};
        QTest::newRow("data files enabled")
            << 0 << true
            << options +
                   QStringList{"CreateDataFilesCheck", "EncodingMenu", "MigratePanel", "TableList"};
    }
    void tabChain() {
        QFETCH(int, page);
        QFETCH(bool, data);
        QFETCH(QStringList, chain);
        Window w;
        QVERIFY(w.open());
        // Keyboard focus and key events reach only the active window, so exposure alone is not
        // enough here.
        QVERIFY(QTest::qWaitForWindowActive(w.w.data()));
        AddTables(w.w, 2);
        w->MigrateDataCheck->setChecked(data);
        w->MigratePanel->setCurrentIndex(page);
        // The panel's tab bar is its focus proxy, so focus on the tab bar is reported as
        // "MigratePanel" to match the chain's names.
        auto focused = [&] {
            QWidget* f = QApplication::focusWidget();
            // The panel takes the focus through its tab bar.
            if (f && f == w->MigratePanel->focusProxy())
                return QStringLiteral("MigratePanel");
            return f ? f->objectName() : QString();
        };
        w->MigrateSchemaCheck->setFocus();
        QCOMPARE(focused(), chain.first());
        QStringList forward{focused()};
        // Pressing Tab chain.size() times collects chain.size()+1 names, so for the six-name
        // "tables" chain the seventh name must be MigrateSchemaCheck again.
        for (int i = 0; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << focused();
        }
        QCOMPARE(forward, chain + QStringList{chain.first()}); // and round again
        QStringList backward{focused()};
        // Starting from the first control again, Shift+Tab must visit the chain backwards: for
        // "tables" that is MigrateSchemaCheck, TableList, MigratePanel, EncodingMenu,
        // MigrateDataCheck, CreateSchemaSQLCheck, MigrateSchemaCheck.
        for (int i = 0; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << focused();
        }
        QStringList reversed = chain;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(backward, QStringList{chain.first()} + reversed);
    }

    // The tables can be ticked from the keyboard: Tab reaches the list, Space toggles the
    // current row's box, and the count follows.
    void tablesAreTickedFromTheKeyboard() {
        Window w;
        QVERIFY(w.open());
        QVERIFY(QTest::qWaitForWindowActive(w.w.data()));
        AddTables(w.w, 2);
        w->MigrateSchemaCheck->setFocus();
        // At most ten Tabs, so a broken chain fails at the QCOMPARE below rather than looping
        // without end.
        for (int i = 0; i < 10 && QApplication::focusWidget() != w->TableList; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->TableList);
        // Space toggles the current row, the first one; Down then moves to the second row, and
        // with both cleared the count text reads "0 Tables Selected".
        QTest::keyClick(w->TableList, Qt::Key_Space);
        QCOMPARE(w->TableList->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QTest::keyClick(w->TableList, Qt::Key_Down);
        QTest::keyClick(w->TableList, Qt::Key_Space);
        QCOMPARE(w->TableList->topLevelItem(1)->checkState(0), Qt::Unchecked);
        QCOMPARE(w->MigrateText->text(), QStringLiteral("0 Tables Selected"));
    }

    // Select All (Ctrl+A) and Copy act on the log when it has the focus, and on nothing else;
    // anywhere else Select All checks or clears the tables.
    // Select All in the log selects the log's text and leaves the table checks alone; in the
    // table list it is the window's own command. (The other standard commands on a read-only
    // text are tested with the menu.)
    void selectAllInTheLogAndInTheTableList() {
        Window w;
        QVERIFY(w.open());
        QVERIFY(QTest::qWaitForWindowActive(w.w.data()));
        AddTables(w.w, 3);
        w->MigratePanel->setCurrentIndex(1);
        // Log appends a line end, so the selected text ends with U+2029, the paragraph separator
        // QTextCursor::selectedText uses for line breaks.
        MainWindowTestAccess::Log(*w.w, QStringLiteral("Migration Started"));
        w->LogField->setFocus();
        QTest::keyClick(w->LogField, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->LogField->textCursor().selectedText(),
                 QStringLiteral("Migration Started") + QChar(QChar::ParagraphSeparator));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->TableList->topLevelItem(i)->checkState(0), Qt::Checked);

        w->MigratePanel->setCurrentIndex(0);
        w->TableList->setFocus();
        // With all three rows checked, the window's Select All clears them; the log's text is left
        // as it was.
        QTest::keyClick(w->TableList, Qt::Key_A, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->TableList->topLevelItem(i)->checkState(0), Qt::Unchecked);
        QCOMPARE(w->LogField->toPlainText(), QStringLiteral("Migration Started\n"));
    }

    // Labels that show names show them as written, never as markup.
    void labelsShowNamesAsWritten_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("status line") << "MigrateText";
        QTest::newRow("source") << "SourceDBText";
        QTest::newRow("destination") << "DestinationDBText";
    }
    void labelsShowNamesAsWritten() {
        QFETCH(QString, label);
        Window w;
        QVERIFY(w.open());
        auto* text = w->findChild<QLabel*>(label);
        QVERIFY(text);
        // The text holds markup, so a label in rich text would render it bold; the size hint must
        // cover the full plain text so the name is not cut short.
        const QString name = QStringLiteral("Copying Data (<b>x</b>) ...");
        text->setText(name);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(text->sizeHint().width() >= text->fontMetrics().horizontalAdvance(name));
    }

    void initialState() {
        Window w;
        QVERIFY(w.open());
        QCOMPARE(w->SourceDBText->text(), QStringLiteral("<Select Source Database>"));
        QCOMPARE(w->DestinationDBText->text(), QStringLiteral("<Select Destination Database>"));
        QCOMPARE(w->StaticText1->text(), QStringLiteral("Source Data Encoding:"));
        QCOMPARE(w->GroupBox1->title(), QStringLiteral("Database Information"));
        QCOMPARE(w->GroupBox2->title(), QStringLiteral("Migration Information"));
        QCOMPARE(w->TableList->topLevelItemCount(), 0);
        QCOMPARE(w->TableList->headerItem()->text(0), QStringLiteral("Migrate"));
        QCOMPARE(w->TableList->headerItem()->text(1), QStringLiteral("Table Name"));
        // The status line starts hidden although it already holds "Status".
        QVERIFY(w->MigrateText->isHidden());
        QCOMPARE(w->MigrateText->text(), QStringLiteral("Status"));
        QVERIFY(w->MigrateProgress->isHidden());
        QCOMPARE(w->MigrateProgress->maximum(), 100);
        QCOMPARE(w->MigratePanel->count(), 2);
        QCOMPARE(w->MigratePanel->tabText(0), QStringLiteral("Tables"));
        QCOMPARE(w->MigratePanel->tabText(1), QStringLiteral("Log"));
        QCOMPARE(w->MigratePanel->currentIndex(), 0);
        QVERIFY(w->LogField->toPlainText().isEmpty());
        QVERIFY(w->LogField->isReadOnly());
        QVERIFY(w->MigrateSchemaCheck->isChecked());
        QVERIFY(!w->MigrateDataCheck->isChecked());
        QVERIFY(!w->CreateDataFilesCheck->isChecked());
        QVERIFY(!w->CreateDataFilesCheck->isEnabled());
        QVERIFY(!w->CreateSchemaSQLCheck->isChecked());
        QVERIFY(w->CreateSchemaSQLCheck->isEnabled());
        // Both separators close themselves when the window opens.
        QVERIFY(!w->WinSeparator->isVisible());
        QVERIFY(!w->WinSeparator1->isVisible());
    }

    void toolbarOfANewWindow() {
        Window w;
        QVERIFY(w.open());
        const QList<QAction*> items = w->MainToolbar1->actions();
        // Four toolbar actions in fixed order: the source button, the destination button, the
        // spacer item ToolItem1 and the migrate button; only the source button starts enabled.
        QCOMPARE(items.size(), 4);
        QCOMPARE(w->findChild<MainToolbar*>(QStringLiteral("MainToolbar1")), w->MainToolbar1);
        QCOMPARE(items[0], w->MainToolbar1->SourceDBButton);
        QCOMPARE(items[1], w->MainToolbar1->DestinationDBButton);
        QCOMPARE(items[2], w->MainToolbar1->ToolItem1);
        QCOMPARE(items[3], w->MainToolbar1->MigrateButton);
        QVERIFY(items[0]->isEnabled());
        QVERIFY(!items[1]->isEnabled());
        QVERIFY(!items[3]->isEnabled());
        QCOMPARE(items[2]->text(), QStringLiteral("Untitled"));
        QVERIFY(w->MainToolbar1->widgetForAction(items[2])->isVisible());
    }

    void toolbarClicksGoByName() {
        Window w;
        QVERIFY(w.open());
        int prompts = 0;
        // The hook counts only prompts parented to this window; returning nullopt stands for the
        // user cancelling.
        tq::ui::hooks().dataSource = [&](QWidget* parent) -> std::optional<QString> {
            if (parent == w.w)
                ++prompts;
            return std::nullopt; // the user cancels
        };
        // The flexible space takes no clicks.
        emit w->MainToolbar1->actionTriggered(w->MainToolbar1->ToolItem1);
        QCOMPARE(prompts, 0);
        auto* source = qobject_cast<QToolButton*>(
            w->MainToolbar1->widgetForAction(w->MainToolbar1->SourceDBButton));
        QVERIFY(source);
        // A real click on the source button's widget must reach the dataSource hook exactly once.
        source->click();
        QCOMPARE(prompts, 1);
    }

    // The first unchecked rows of rows are cleared, and the text gives the rest: 5 rows with 4
    // cleared read "1 Tables Selected", with no singular form.
    void countTextFollowsTheCheckBoxes_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("unchecked");
        QTest::addColumn<QString>("text");
        QTest::newRow("one of five unchecked") << 5 << 1 << "4 Tables Selected";
        QTest::newRow("all unchecked") << 5 << 5 << "0 Tables Selected";
        QTest::newRow("one left checked") << 5 << 4 << "1 Tables Selected";
        QTest::newRow("single table unchecked") << 1 << 1 << "0 Tables Selected";
    }
    void countTextFollowsTheCheckBoxes() {
        QFETCH(int, rows);
        QFETCH(int, unchecked);
        QFETCH(QString, text);
        Window w;
        QVERIFY(w.open());
        AddTables(w.w, rows);
        for (int i = 0; i < unchecked; ++i)
            w->TableList->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(w->MigrateText->text(), text);
        // Updating the count leaves the status line hidden.
        QVERIFY(w->MigrateText->isHidden()); // the count does not show the status line
        // A row's table-created tag and its name are not check boxes.
        w->MigrateText->setText(QStringLiteral("Creating Tables"));
        w->TableList->topLevelItem(0)->setData(0, MainWindow::TableCreatedRole, true);
        w->TableList->topLevelItem(0)->setText(1, QStringLiteral("renamed"));
        QCOMPARE(w->MigrateText->text(), QStringLiteral("Creating Tables"));
        QVERIFY(w->TableList->topLevelItem(0)->data(0, MainWindow::TableCreatedRole).toBool());
    }

    // The window is never shown; a plain QTreeWidgetItem has no check-state data, so a valid value
    // here is set by the window on insertion.
    void rowsAlwaysShowACheckBox() {
        Window w;
        auto* row = new QTreeWidgetItem(w->TableList, QStringList{QString(), "t"});
        QCOMPARE(row->checkState(0), Qt::Unchecked);
        QVERIFY(row->data(0, Qt::CheckStateRole).isValid());
    }

    // CreateDataFilesCheck is enabled only while MigrateDataCheck is checked; unchecking the data
    // option also clears it, and re-enabling leaves it cleared.
    void dataOptionControlsTheDataFileOption() {
        Window w;
        QVERIFY(w.open());
        QTest::mouseClick(w->MigrateDataCheck, Qt::LeftButton);
        QVERIFY(w->MigrateDataCheck->isChecked());
        QVERIFY(w->CreateDataFilesCheck->isEnabled());
        QVERIFY(!w->CreateDataFilesCheck->isChecked());
        QTest::mouseClick(w->CreateDataFilesCheck, Qt::LeftButton);
        QVERIFY(w->CreateDataFilesCheck->isChecked());
        QTest::mouseClick(w->MigrateDataCheck, Qt::LeftButton);
        QVERIFY(!w->CreateDataFilesCheck->isEnabled());
        QVERIFY(!w->CreateDataFilesCheck->isChecked());
        QTest::mouseClick(w->MigrateDataCheck, Qt::LeftButton);
        QVERIFY(w->CreateDataFilesCheck->isEnabled());
        QVERIFY(!w->CreateDataFilesCheck->isChecked());
    }

    // Neither a click nor Space can clear the schema option.
    void schemaOptionStaysChecked() {
        Window w;
        QVERIFY(w.open());
        QTest::mouseClick(w->MigrateSchemaCheck, Qt::LeftButton);
        QVERIFY(w->MigrateSchemaCheck->isChecked());
        QTest::keyClick(w->MigrateSchemaCheck, Qt::Key_Space);
        QVERIFY(w->MigrateSchemaCheck->isChecked());
    }

    // The known encodings in their order, UTF-8 first, each under its name; three of them
    // also name their Latin alphabet.
    void encodingMenuListsTheKnownEncodings() {
        Window w;
        // The combo lists each known encoding under its own name, except the three Latin ones,
        // which carry a suffix; latin.value falls back to the name itself.
        const QStringList& known = tq::text::KnownEncodings();
        QVERIFY(known.size() > 3);
        QCOMPARE(w->EncodingMenu->count(), known.size());
        QCOMPARE(w->EncodingMenu->currentIndex(), 0);
        QCOMPARE(w->EncodingMenu->itemText(0), QStringLiteral("UTF-8"));
        const QHash<QString, QString> latin{{"ISO-8859-1", "ISO-8859-1 (latin1)"},
                                            {"ISO-8859-2", "ISO-8859-2 (latin2)"},
                                            {"ISO-8859-3", "ISO-8859-3 (latin3)"}};
        for (int i = 0; i < known.size(); ++i)
            QCOMPARE(w->EncodingMenu->itemText(i), latin.value(known[i], known[i]));
        // Without this check a missing Latin encoding would let the loop above pass without ever
        // testing its suffix.
        for (const QString& name : latin.keys())
            QVERIFY2(known.contains(name), qPrintable(name));
    }

    void logAddsOneLineEndPerMessageAndShowsTheLastLine() {
        Window w;
        QVERIFY(w.open());
        w->MigratePanel->setCurrentIndex(1);
        MainWindowTestAccess::Log(*w.w, QStringLiteral("Migration Started"));
        // An empty message still adds its own line end, giving the blank line in the expected
        // text.
        MainWindowTestAccess::Log(*w.w, QString());
        MainWindowTestAccess::Log(*w.w, QStringLiteral("a\tb"));
        QCOMPARE(w->LogField->toPlainText(), QStringLiteral("Migration Started\n\na\tb\n"));
        // Two hundred more lines make the log overflow, so the scroll bar gets a non-zero maximum
        // to check against.
        for (int i = 0; i < 200; ++i)
            MainWindowTestAccess::Log(*w.w, QStringLiteral("line %1").arg(i));
        QScrollBar* bar = w->LogField->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The last message is on screen.
        const QTextBlock last = w->LogField->document()->lastBlock().previous();
        QCOMPARE(last.text(), QStringLiteral("line 199"));
        const QRect viewport = w->LogField->viewport()->rect();
        // Takes the text position 4 pixels above the viewport's bottom-left; a block number at or
        // past the last message means that message is on screen.
        const QTextCursor at = w->LogField->cursorForPosition(viewport.bottomLeft() - QPoint(0, 4));
        QVERIFY(at.blockNumber() >= last.blockNumber());
    }

    // Focus sits on a check box, away from the log and the table list, so Ctrl+A reaches the
    // window's Select All command.
    void selectAllShortcutFollowsTheEnablingPass() {
        Window w;
        QVERIFY(w.open());
        QVERIFY(QTest::qWaitForWindowActive(w.w.data()));
        w->MigrateDataCheck->setFocus();
        // An empty list leaves Select All disabled: its shortcut does nothing.
        QTest::keyClick(w->MigrateDataCheck, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!w->MenuItem(QStringLiteral("EditSelectAll"))->isEnabled());
        AddTables(w.w, 3);
        // With all three rows checked, Select All clears them; the next press checks them again.
        QTest::keyClick(w->MigrateDataCheck, Qt::Key_A, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->TableList->topLevelItem(i)->checkState(0), Qt::Unchecked);
        QTest::keyClick(w->MigrateDataCheck, Qt::Key_A, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->TableList->topLevelItem(i)->checkState(0), Qt::Checked);
    }

    void windowsAreIndependent() {
        // Two windows open at once; everything done to a must leave b in its initial state.
        Window a, b;
        QVERIFY(a.open());
        QVERIFY(b.open());
        AddTables(a.w, 3);
        QTest::mouseClick(a->MigrateDataCheck, Qt::LeftButton);
        MainWindowTestAccess::Log(*a.w, QStringLiteral("only a"));
        QCOMPARE(b->TableList->topLevelItemCount(), 0);
        QVERIFY(!b->MigrateDataCheck->isChecked());
        QVERIFY(!b->CreateDataFilesCheck->isEnabled());
        QVERIFY(b->LogField->toPlainText().isEmpty());
        QCOMPARE(a->MigrateText->text(), QStringLiteral("3 Tables Selected"));
        QCOMPARE(b->MigrateText->text(), QStringLiteral("Status"));
        // Closing one leaves the other as it was.
        a->close();
        // Closing deletes the window later through the event loop, so the test waits until the
        // QPointer goes null.
        QTRY_VERIFY(!a.w);
        QCOMPARE(b->TableList->topLevelItemCount(), 0);
        QVERIFY(b->isVisible());
    }

    // Default returns the same shown window on every call until it is closed; closing it deletes
    // it, as with any other window.
    void defaultInstanceIsMadeOnceAndShown() {
        MainWindow* first = MainWindow::Default();
        QVERIFY(first);
        QCOMPARE(MainWindow::Default(), first);
        QVERIFY(first->isVisible());
        QPointer<MainWindow> closed = first;
        first->close();
        QTRY_VERIFY(!closed);
    }
};

// QTEST_MAIN makes the application object and runs the private slots in declaration order; the moc
// include is needed because the Q_OBJECT class is defined in this source.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
