/*
 * Each dialog entry point first checks its test hook and, when one is set, returns that hook's
 * answer without showing anything; otherwise it opens the Qt dialog or the data-source prompt.
 */
#include "Dialogs.h"

#include "DataSourcePrompt.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tq::ui {

Hooks& hooks() {
    static Hooks h;
    return h;
}

void MsgBox(const QString& text, QWidget* parent) {
    if (hooks().msgBox)
        return hooks().msgBox(text, parent);
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setStandardButtons(QMessageBox::Ok);
    // Window-modal blocks only the parent's window; with no parent the box blocks the whole
    // application.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

QString FailureText(const QString& what, const QString& reason) {
    // Drivers indent the lines of their messages with tabs, which a message box shows as gaps.
    QStringList lines = reason.trimmed().split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    const QString why = lines.join(QLatin1Char('\n'));
    return why.isEmpty() ? what : what + QStringLiteral("\n\n") + why;
}

void FailureBox(const QString& what, const QString& reason, QWidget* parent) {
    MsgBox(FailureText(what, reason), parent);
}

QString SaveFileDialog(QWidget* parent, const QString& title, const QString& proposedPath) {
    if (hooks().saveFile)
        return hooks().saveFile(parent, title, proposedPath);
    return QFileDialog::getSaveFileName(parent, title, proposedPath);
}

std::optional<QString> PromptForDataSource(QWidget* parent) {
    if (hooks().dataSource)
        return hooks().dataSource(parent);
    return DataSourcePrompt::Run(parent);
}

} // namespace tq::ui
