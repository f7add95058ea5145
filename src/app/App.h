#pragma once
// The one application object: start-up, the application's menu commands, the preferences
// and the last resort for errors that escape an event handler.
#include "platform/system/RuntimeException.h"
#include "settings/Variant.h"

#include <QApplication>
#include <QString>

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    // Runs once before the event loop: binds the menu commands and opens the default main
    // window, then raises Open. Close follows when the application quits.
    void Startup();

    // The preference values by name; filled by Event_Open, written back by Event_Close.
    tq::settings::Dictionary Preferences;

    void Event_Close();
    void Event_Open();
    // Shows an error that nothing handled; false: the error counts as not handled.
    bool Event_UnhandledException(const tq::sys::RuntimeException& error);
    // The text Event_UnhandledException shows.
    static QString UnhandledExceptionText(const tq::sys::RuntimeException& error);

    bool EditPreferences_Action();
    bool FileCheckforUpdates_Action();
    bool FileNewWindow_Action();
    bool HelpAboutTablequay_Action();
    bool HelpContactSupport_Action();
    bool HelpBrackwaterSoftware_Action();
    bool HelpSQLiteHomePage_Action();

    // Where the preferences live: "Tablequay.pref" in the user's preferences folder; empty
    // when that folder cannot be had.
    QString PreferencesFile() const { return mPreferencesFile; }

    // Delivers every event; an exception leaving a handler goes to Event_UnhandledException.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void NewAppInstance();
    void ApplicationAddMenuHandlers();
    void MakeDefaultView();
    void CheckForUpdates(bool silent);
    // Opens a link with the system's handler, or says that it could not, with the address.
    void ShowLink(const QString& url);

    QString mPreferencesFile;
    bool mPreferencesUnreadable = false; // the file exists but did not load: keep it aside
};

// The running application object, or null before it exists.
App* TheApp();
