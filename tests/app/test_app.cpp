/*
 * Drives the whole application through its App object. main builds App before the test object;
 * initTestCase sends the preferences folder, link opening and message boxes to recording hooks,
 * serves a version document from a local HTTP server and calls Startup once, so every test shares
 * one running application and its default main window. init empties the recorded links and boxes
 * before each test. Menu tests dispatch items by name through MainMenu and compare what was
 * recorded, and the exception tests send events to a Thrower and check the text the application
 * shows for an error that leaves a handler.
 */
#include "../update/TestHttpServer.h"
#include "app/App.h"
#include "mainwindow/MainWindow.h"
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "shell/BuildInfo.h"
#include "shell/MainMenu.h"
#include "shell/Pictures.h"
#include "update/UpdateSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <stdexcept>

#include "BuildSettings.h"

// Raises the error with the call stack where it stands. Exported and never inlined, so that
// the stack shows it by name.
[[gnu::noinline]] void raiseNilObjectError() {
    throw tq::sys::RuntimeException(QStringLiteral("Nil object"));
}

namespace {

// Throws from its event handler, as a faulty control handler would.
class Thrower : public QObject {
public:
    // Runtime throws a RuntimeException with a given two-entry stack, Standard a
    // std::runtime_error with none, and Captured goes through raiseNilObjectError with no stack
    // given.
    enum Kind { Runtime, Standard, Captured };
    explicit Thrower(Kind kind) : mKind(kind) {}
    bool event(QEvent* e) override {
        // Only User events throw; every other event goes to QObject as usual.
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (mKind == Captured)
            raiseNilObjectError();
        if (mKind == Runtime)
            throw tq::sys::RuntimeException(
                QStringLiteral("Nil object"),
                {QStringLiteral("MainWindow.Migrate"), QStringLiteral("App.Run")});
        // Reached only by Standard, as the two kinds above never return.
        throw std::runtime_error("disk full");
    }

private:
    Kind mKind;
};

// Hidden windows are left out, so a main window that has been closed but still exists is not
// counted.
QList<MainWindow*> MainWindows() {
    QList<MainWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(w); m && m->isVisible())
            out << m;
    return out;
}

} // namespace

class TestApp : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mPrefs;
    TestHttpServer mServer;
    QStringList mShown; // addresses handed to the system
    QStringList mBoxes; // message box texts

private slots:
    void initTestCase() {
        QVERIFY(mPrefs.isValid());
        const QString folder = mPrefs.path();
        tq::sys::hooks().preferencesFolder = [folder] { return folder; };
        tq::sys::hooks().showURL = [this](const QString& url) {
            mShown << url;
            return true;
        };
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mBoxes << text; };
        // The update check stays on this machine: its server says this build is the newest.
        QVERIFY(mServer.isListening());
        // The document carries this build's own number, so the check finds nothing newer and
        // reports the build as up to date.
        mServer.setRoute("/TablequayVersion.xml",
                         Route{Route::Normal,
                               200,
                               "<version><major>1</major><minor>0</minor><bug>0</bug><build>" +
                                   QByteArray::number(tq::NonReleaseVersion()) +
                                   "</build><url>https://127.0.0.1/Tablequay.dmg</url><unused/>"
                                   "<notes>n</notes></version>",
                               {},
                               true});
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
        QVERIFY(TheApp());
        // Called once for the whole run, so every test starts from the window it opened.
        TheApp()->Startup();
    }
    void init() {
        mShown.clear();
        mBoxes.clear();
    }

    void startupOpensTheDefaultWindowAndFindsThePreferencesFile() {
        QCOMPARE(MainWindows().size(), 1);
        QCOMPARE(MainWindows().first(), MainWindow::Default());
        // With the folder empty, the preferences file is the expected path inside it and holds no
        // entries.
        QCOMPARE(TheApp()->PreferencesFile(), QDir(mPrefs.path()).filePath("Tablequay.pref"));
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        QVERIFY(mBoxes.isEmpty());
    }

    void withoutAPreferencesFolderThereIsNoPreferencesFile() {
        auto saved = tq::sys::hooks().preferencesFolder;
        tq::sys::hooks().preferencesFolder = [] { return QString(); };
        TheApp()->Event_Open();
        // The hook is restored before the checks so that the second Event_Open, and later tests,
        // see the real folder again.
        tq::sys::hooks().preferencesFolder = saved;
        QVERIFY(TheApp()->PreferencesFile().isEmpty());
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        TheApp()->Event_Open();
        QVERIFY(!TheApp()->PreferencesFile().isEmpty());
    }

    // Each command really runs: the link is handed to the system, the modal window shows,
    // the update check fetches the version document and says it is up to date. The main
    // window in front does not answer these: the application does.
    void menuCommandsOfTheApplication_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("modal"); // class of the modal window shown
        QTest::addColumn<QString>("box");
        // An empty string in a column means nothing is expected of that kind.
        QTest::newRow("Contact Support")
            << "HelpContactSupport" << QStringLiteral("mailto:" TQ_SUPPORT_EMAIL) << ""
            << "";
        QTest::newRow("product page")
            << "HelpBrackwaterSoftware" << QStringLiteral(TQ_MAKER_SITE "/sqlite/sqlite.html") << ""
            << "";
        QTest::newRow("SQLite home") << "HelpSQLiteHomePage" << QStringLiteral(TQ_SQLITE_HOME) << ""
                                     << "";
        QTest::newRow("Preferences") << "EditPreferences"
                                     << ""
                                     << "PreferencesWindow"
                                     << "";
        QTest::newRow("About") << "HelpAboutTablequay"
                               << ""
                               << "AboutWindow"
                               << "";
        QTest::newRow("Check for Updates") << "FileCheckforUpdates"
                                           << ""
                                           << ""
                                           << "You have the most recent version of Tablequay.";
    }
    void menuCommandsOfTheApplication() {
        QFETCH(QString, item);
        QFETCH(QString, url);
        QFETCH(QString, modal);
        QFETCH(QString, box);
        // The main window is brought to the front first, so the commands are dispatched while it
        // is active.
        MainWindow::Default()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainWindow::Default()));
        QStringList modals;
        // The zero-delay timer runs from inside the modal window's event loop, records its class
        // and closes it, so Dispatch can return.
        QTimer::singleShot(0, [&modals] {
            if (QWidget* shown = QApplication::activeModalWidget()) {
                modals << QString::fromLatin1(shown->metaObject()->className());
                shown->close();
            }
        });
        // Counted before the command, so the difference is exactly 1 for the update check and 0
        // for every other item.
        const int fetches = mServer.hits("/TablequayVersion.xml");
        QVERIFY(MainMenu::Instance()->Dispatch(item));
        QCOMPARE(mShown, url.isEmpty() ? QStringList() : QStringList{url});
        QCOMPARE(modals, modal.isEmpty() ? QStringList() : QStringList{modal});
        QCOMPARE(mBoxes, box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(mServer.hits("/TablequayVersion.xml") - fetches,
                 item == QLatin1String("FileCheckforUpdates") ? 1 : 0);
    }

    // Where the system cannot open a link, the user is told so, with the address to copy.
    void linkThatCannotBeOpenedIsSaid_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("url");
        QTest::newRow("Contact Support")
            << "HelpContactSupport" << QStringLiteral("mailto:" TQ_SUPPORT_EMAIL);
        QTest::newRow("SQLite home") << "HelpSQLiteHomePage" << QStringLiteral(TQ_SQLITE_HOME);
    }
    void linkThatCannotBeOpenedIsSaid() {
        QFETCH(QString, item);
        QFETCH(QString, url);
        auto opens = tq::sys::hooks().showURL;
        // With the system refusing, the box text is "This link could not be opened:", a blank
        // line, then the address.
        tq::sys::hooks().showURL = [](const QString&) { return false; };
        QVERIFY(MainMenu::Instance()->Dispatch(item));
        tq::sys::hooks().showURL = opens;
        QCOMPARE(mBoxes, QStringList{QStringLiteral("This link could not be opened:\n\n") + url});
    }

    void windowsShowTheLogo() {
        const QImage logo = logo64().toImage();
        QVERIFY(!logo.isNull());
        const QIcon icon = MainWindow::Default()->windowIcon();
        QVERIFY(!icon.isNull());
        // Converted to the logo's format so that the comparison is pixel by pixel rather than also
        // by format.
        QCOMPARE(icon.pixmap(64, 64).toImage().convertToFormat(logo.format()), logo);
    }

    void newWindowOpensIndependentWindows() {
        const QList<MainWindow*> before = MainWindows();
        QVERIFY(MainMenu::Instance()->Dispatch(QStringLiteral("FileNewWindow")));
        QVERIFY(MainMenu::Instance()->Dispatch(QStringLiteral("FileNewWindow")));
        QList<MainWindow*> added = MainWindows();
        for (MainWindow* w : before)
            added.removeAll(w);
        QCOMPARE(added.size(), 2);
        QVERIFY(added[0] != added[1]);
        // An item added to the first new window's table list leaves the second window and the
        // default one empty, which shows the lists are not shared.
        new QTreeWidgetItem(added[0]->TableList, QStringList{QString(), "t"});
        QCOMPARE(added[1]->TableList->topLevelItemCount(), 0);
        QCOMPARE(MainWindow::Default()->TableList->topLevelItemCount(), 0);
        // Closed so that later calls to MainWindows() count only the default window.
        for (MainWindow* w : added)
            w->close();
    }

    void unhandledExceptionText_data() {
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QString>("text");
        // The text is the message, a blank line, "Stack Trace: " with a trailing space, then each
        // entry followed by a newline; an empty stack leaves only the header line.
        QTest::newRow("empty stack") << QStringList() << "Failed\n\nStack Trace: \n";
        QTest::newRow("three entries")
            << QStringList{"CopyData", "Migrate", "MainToolbar1_Action"}
            << "Failed\n\nStack Trace: \nCopyData\nMigrate\nMainToolbar1_Action\n";
    }
    void unhandledExceptionText() {
        QFETCH(QStringList, stack);
        QFETCH(QString, text);
        const tq::sys::RuntimeException error(QStringLiteral("Failed"), stack);
        QCOMPARE(App::UnhandledExceptionText(error), text);
        // Returns false and shows the same text through the msgBox hook.
        QVERIFY(!TheApp()->Event_UnhandledException(error));
        QCOMPARE(mBoxes, QStringList{text});
    }

    void exceptionLeavingAHandlerIsShown_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("runtime error")
            << int(Thrower::Runtime)
            << "Nil object\n\nStack Trace: \nMainWindow.Migrate\nApp.Run\n";
        QTest::newRow("standard exception")
            << int(Thrower::Standard) << "disk full\n\nStack Trace: \n";
    }

    // An error raised where it happened carries the call stack by function names, one a line.
    void unhandledErrorNamesItsFunctions() {
        Thrower thrower{Thrower::Captured};
        QEvent event(QEvent::User);
        // sendEvent returns false instead of letting the exception reach the test, and the error
        // is shown once.
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &event));
        QCOMPARE(mBoxes.size(), 1);
        const QStringList lines = mBoxes[0].split(u'\n');
        // More than five lines: the three header lines, raiseNilObjectError, then further frames
        // from Qt's dispatch.
        QVERIFY(lines.size() > 5);
        QCOMPARE(lines.mid(0, 3), (QStringList{"Nil object", "", "Stack Trace: "}));
        QCOMPARE(lines[3], QStringLiteral("raiseNilObjectError()"));
        // Finding Qt's own dispatch frame shows the stack was taken at the throw; on failure the
        // whole box text is printed.
        QVERIFY2(mBoxes[0].contains(
                     QStringLiteral("QCoreApplication::notifyInternal2(QObject*, QEvent*)")),
                 qPrintable(mBoxes[0]));
    }
    void exceptionLeavingAHandlerIsShown() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Thrower thrower{Thrower::Kind(kind)};
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &event));
        QCOMPARE(mBoxes, QStringList{text});
        // Posted events go the same way, and the application carries on.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents(&thrower);
        QCOMPARE(mBoxes.size(), 2);
    }
};

int main(int argc, char** argv) {
    prepareHttpTests();
    // Built before the test object so that TheApp() is already set when initTestCase runs.
    App app(argc, argv);
    TestApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_app.moc"
