#pragma once
// Seams for everything modal. The application uses the real Qt dialogs; tests install
// scripted answers in hooks() so that no test ever waits on a modal window.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tq::ui {

// Shows text in a modal message box (window-modal over parent when one is given)
// and returns when the user dismisses it. The text is plain (a name or a driver's message
// is shown as written, never as markup) and can be selected and copied.
void MsgBox(const QString& text, QWidget* parent = nullptr);

// Says once that something failed, with the reason the failing layer gave (a driver's
// message, an address that could not be opened): "<what>", an empty line, then the reason;
// just what when there is no reason.
void FailureBox(const QString& what, const QString& reason, QWidget* parent = nullptr);
// The text FailureBox shows.
QString FailureText(const QString& what, const QString& reason);

// Asks for a file to save to. proposedPath is the folder and name offered first.
// Returns the chosen absolute path, or an empty string when the user cancels.
QString SaveFileDialog(QWidget* parent, const QString& title, const QString& proposedPath);

// The data-source prompt that stands in for the driver manager's own: returns the
// connection string the user put together, or nothing when the user cancels.
std::optional<QString> PromptForDataSource(QWidget* parent);

struct Hooks {
    std::function<void(const QString& text, QWidget* parent)> msgBox;
    std::function<QString(QWidget* parent, const QString& title, const QString& proposedPath)>
        saveFile;
    std::function<std::optional<QString>(QWidget* parent)> dataSource;
};
Hooks& hooks();

} // namespace tq::ui
