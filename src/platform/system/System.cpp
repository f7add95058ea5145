/*
 * Each system service (showing a URL, launching a file, quitting, finding a folder) first asks the
 * process-wide hooks and uses Qt's own platform call only when the matching hook is unset;
 * DocumentsFolder alone has no hook.
 */
#include "System.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace tq::sys {

// A function-local static, built on the first call, so every caller reads and sets one shared set
// of hooks.
Hooks& hooks() {
    static Hooks h;
    return h;
}

bool ShowURL(const QString& url) {
    if (hooks().showURL)
        return hooks().showURL(url);
    return QDesktopServices::openUrl(QUrl(url));
}

bool Launch(const QString& filePath) {
    if (hooks().launch)
        return hooks().launch(filePath);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(filePath));
}

void Quit() {
    if (hooks().quit)
        return hooks().quit();
    QCoreApplication::quit();
}

QString ResourcesFolder() {
    if (hooks().resourcesFolder)
        return hooks().resourcesFolder();
    const QDir exeDir(QCoreApplication::applicationDirPath());
    // Tried in this order, relative to the executable's folder; the first that is a folder wins,
    // its canonical path resolving the "..".
    for (const char* rel : {"../resources", "../share/tablequay/resources", "resources"}) {
        const QFileInfo candidate(exeDir.filePath(QString::fromLatin1(rel)));
        if (candidate.isDir())
            return candidate.canonicalFilePath();
    }
    // Empty when none of the candidates exists.
    return {};
}

QString PreferencesFolder() {
    if (hooks().preferencesFolder)
        return hooks().preferencesFolder();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString TemporaryFolder() {
    if (hooks().temporaryFolder)
        return hooks().temporaryFolder();
    return QDir::tempPath();
}

QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The standard place is named even where no such folder was ever made.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    // Used when the documents location is empty or names no existing folder.
    return QDir::homePath();
}

} // namespace tq::sys
