#pragma once
// System services: opening addresses and files with the desktop's default handler,
// quitting, and the special folders. Tests install hooks so nothing leaves the process.
#include <QString>
#include <functional>

namespace tq::sys {

// Opens a web page or a "mailto:" link with the system's default handler.
bool ShowURL(const QString& url);
// Opens a file with its default application.
bool Launch(const QString& filePath);
// Ends the application's event loop.
void Quit();

// The folder that holds the pictures: "resources" beside the executable's folder
// in the build tree, or share/tablequay/resources when installed. Empty when none exists.
QString ResourcesFolder();
// The user's configuration folder; empty when it cannot be had.
QString PreferencesFolder();
QString TemporaryFolder();
// The user's Documents folder when there is one, else the home folder.
QString DocumentsFolder();

// Test hooks: when set they replace the real action.
struct Hooks {
    std::function<bool(const QString&)> showURL;
    std::function<bool(const QString&)> launch;
    std::function<void()> quit;
    std::function<QString()> resourcesFolder;
    std::function<QString()> preferencesFolder;
    std::function<QString()> temporaryFolder;
};
Hooks& hooks();

} // namespace tq::sys
