#include "App.h"

#include "BuildSettings.h"
#include "mainwindow/MainWindow.h"
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "preferences/PreferencesWindow.h"
#include "settings/XMLDictionary.h"
#include "shell/AboutWindow.h"
#include "shell/MainMenu.h"
#include "shell/Pictures.h"
#include "update/VersionChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>

App* TheApp() {
    return qobject_cast<App*>(QCoreApplication::instance());
}

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Tablequay"));
    connect(this, &QCoreApplication::aboutToQuit, this, &App::Event_Close);
}

void App::Startup() {
    NewAppInstance();
    ApplicationAddMenuHandlers();
    MakeDefaultView();
    Event_Open();
}

void App::NewAppInstance() {
    // The menu bar exists before any window, so every window finds it ready.
    MainMenu::Instance();
    // Every window of the application shows the logo as its icon.
    setWindowIcon(QIcon(logo64()));
}

void App::ApplicationAddMenuHandlers() {
    MainMenu* menu = MainMenu::Instance();
    menu->AddAppHandler(QStringLiteral("EditPreferences"),
                        [this] { return EditPreferences_Action(); });
    menu->AddAppHandler(QStringLiteral("FileCheckforUpdates"),
                        [this] { return FileCheckforUpdates_Action(); });
    menu->AddAppHandler(QStringLiteral("FileNewWindow"), [this] { return FileNewWindow_Action(); });
    menu->AddAppHandler(QStringLiteral("HelpAboutTablequay"),
                        [this] { return HelpAboutTablequay_Action(); });
    menu->AddAppHandler(QStringLiteral("HelpContactSupport"),
                        [this] { return HelpContactSupport_Action(); });
    menu->AddAppHandler(QStringLiteral("HelpBrackwaterSoftware"),
                        [this] { return HelpBrackwaterSoftware_Action(); });
    menu->AddAppHandler(QStringLiteral("HelpSQLiteHomePage"),
                        [this] { return HelpSQLiteHomePage_Action(); });
}

void App::MakeDefaultView() {
    MainWindow::Default();
}

void App::Event_Open() {
    Preferences = tq::settings::Dictionary();
    const QString folder = tq::sys::PreferencesFolder();
    mPreferencesFile =
        folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Tablequay.pref"));
    // Whatever the file holds is taken (nothing when it is missing, broken or of a newer
    // version), and start-up goes on.
    const bool loaded =
        tq::settings::LoadXML(Preferences, tq::settings::FolderItem{mPreferencesFile});
    // A file that is there but could not be read still holds the user's settings: it is
    // set aside before the first save, not overwritten.
    mPreferencesUnreadable = !loaded && QFileInfo(mPreferencesFile).isFile();
    if (Preferences.Lookup(QStringLiteral("UpdateCheck"), false).BooleanValue())
        CheckForUpdates(true);
}

void App::Event_Close() {
    // Without a preferences folder nothing is saved; a failed save is silent.
    if (mPreferencesFile.isEmpty())
        return;
    // The user's config folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(mPreferencesFile).path());
    if (mPreferencesUnreadable) {
        // Replaces an older copy set aside before. When the file cannot be moved, it is
        // not saved over either.
        const QString aside = mPreferencesFile + QStringLiteral(".unreadable");
        if (std::rename(QFile::encodeName(mPreferencesFile).constData(),
                        QFile::encodeName(aside).constData()) != 0)
            return;
        mPreferencesUnreadable = false;
    }
    tq::settings::SaveXML(Preferences, tq::settings::FolderItem{mPreferencesFile}, false);
}

QString App::UnhandledExceptionText(const tq::sys::RuntimeException& error) {
    const QString lineEnd = QStringLiteral("\n");
    QString text = error.Message() + lineEnd + lineEnd + QStringLiteral("Stack Trace: ") + lineEnd;
    for (const QString& entry : error.Stack())
        text += entry + lineEnd;
    return text;
}

bool App::Event_UnhandledException(const tq::sys::RuntimeException& error) {
    tq::ui::MsgBox(UnhandledExceptionText(error));
    return false;
}

bool App::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const tq::sys::RuntimeException& error) {
        Event_UnhandledException(error);
    } catch (const std::exception& error) {
        Event_UnhandledException(
            tq::sys::RuntimeException(QString::fromLocal8Bit(error.what()), QStringList()));
    } catch (...) {
        Event_UnhandledException(
            tq::sys::RuntimeException(QStringLiteral("Unknown exception"), QStringList()));
    }
    // Not handled: the event is dropped and the application carries on.
    return false;
}

bool App::EditPreferences_Action() {
    PreferencesWindow::Default(Preferences)->ShowModal();
    return true;
}

bool App::FileCheckforUpdates_Action() {
    CheckForUpdates(false);
    return true;
}

bool App::FileNewWindow_Action() {
    auto* window = new MainWindow();
    window->show();
    return true;
}

bool App::HelpAboutTablequay_Action() {
    AboutWindow::Default()->ShowModal();
    return true;
}

bool App::HelpContactSupport_Action() {
    ShowLink(QStringLiteral("mailto:") + QStringLiteral(TQ_SUPPORT_EMAIL));
    return true;
}

bool App::HelpBrackwaterSoftware_Action() {
    ShowLink(QStringLiteral(TQ_MAKER_SITE) + QStringLiteral("/sqlite/sqlite.html"));
    return true;
}

bool App::HelpSQLiteHomePage_Action() {
    ShowLink(QStringLiteral(TQ_SQLITE_HOME));
    return true;
}

void App::ShowLink(const QString& url) {
    // Where no browser or mail program is set up, the user gets the address to copy.
    if (!tq::sys::ShowURL(url))
        tq::ui::FailureBox(QStringLiteral("This link could not be opened:"), url, activeWindow());
}

void App::CheckForUpdates(bool silent) {
    // Runs one update check; silent: an up-to-date result shows nothing.
    VersionChecker checker;
    checker.CheckForNewVersion(silent);
}
