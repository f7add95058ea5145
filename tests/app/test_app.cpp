#include "app/App.h"
#include "app/MainMenu.h"
#include "migration/MainWindow.h"
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "update/UpdateSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <stdexcept>

#include "BuildSettings.h"

namespace {

// Throws from its event handler, as a faulty control handler would.
class Thrower : public QObject {
public:
    enum Kind { Runtime, Standard };
    explicit Thrower(Kind kind) : mKind(kind) {}
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (mKind == Runtime)
            throw tq::sys::RuntimeException(
                QStringLiteral("Nil object"),
                {QStringLiteral("MainWindow.Migrate"), QStringLiteral("App.Run")});
        throw std::runtime_error("disk full");
    }

private:
    Kind mKind;
};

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
        // The update check stays on this machine: nothing listens on port 1, so it ends silently.
        tq::update::SetUpdateBaseURL(QStringLiteral("http://127.0.0.1:1/"));
        QVERIFY(TheApp());
        TheApp()->Startup();
    }
    void init() {
        mShown.clear();
        mBoxes.clear();
    }

    void startupOpensTheDefaultWindowAndFindsThePreferencesFile() {
        QCOMPARE(MainWindows().size(), 1);
        QCOMPARE(MainWindows().first(), MainWindow::Default());
        QCOMPARE(TheApp()->PreferencesFile(), QDir(mPrefs.path()).filePath("Tablequay.pref"));
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        QVERIFY(mBoxes.isEmpty());
    }

    void withoutAPreferencesFolderThereIsNoPreferencesFile() {
        auto saved = tq::sys::hooks().preferencesFolder;
        tq::sys::hooks().preferencesFolder = [] { return QString(); };
        TheApp()->Event_Open();
        tq::sys::hooks().preferencesFolder = saved;
        QVERIFY(TheApp()->PreferencesFile().isEmpty());
        QCOMPARE(TheApp()->Preferences.Count(), 0);
        TheApp()->Event_Open();
        QVERIFY(!TheApp()->PreferencesFile().isEmpty());
    }

    void menuCommandsOfTheApplication_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("url");
        QTest::newRow("Contact Support")
            << "HelpContactSupport" << QStringLiteral("mailto:" TQ_SUPPORT_EMAIL);
        QTest::newRow("product page")
            << "HelpBrackwaterSoftware" << QStringLiteral(TQ_MAKER_SITE "/sqlite/sqlite.html");
        QTest::newRow("SQLite home") << "HelpSQLiteHomePage" << QStringLiteral(TQ_SQLITE_HOME);
        QTest::newRow("Preferences") << "EditPreferences" << QString();
        QTest::newRow("About") << "HelpAboutTablequay" << QString();
        QTest::newRow("Check for Updates") << "FileCheckforUpdates" << QString();
    }
    void menuCommandsOfTheApplication() {
        QFETCH(QString, item);
        QFETCH(QString, url);
        MainWindow::Default()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainWindow::Default()));
        // A modal window the command opens is closed as soon as it shows.
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        // The main window in front does not answer these: the application does.
        QVERIFY(MainMenu::Instance()->Dispatch(item));
        QCOMPARE(mShown, url.isEmpty() ? QStringList() : QStringList{url});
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
        new QTreeWidgetItem(added[0]->TableList, QStringList{QString(), "t"});
        QCOMPARE(added[1]->TableList->topLevelItemCount(), 0);
        QCOMPARE(MainWindow::Default()->TableList->topLevelItemCount(), 0);
        for (MainWindow* w : added)
            w->close();
    }

    void unhandledExceptionText_data() {
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QString>("text");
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
    App app(argc, argv);
    TestApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_app.moc"
