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
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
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
