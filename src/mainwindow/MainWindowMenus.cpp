// The main window's own menu commands: the three Database commands and Select All.
#include "mainwindow/MainWindow.h"
#include "shell/MainMenu.h"

#include <QAction>
#include <QTreeWidget>

// Binds the window's four commands by item name. The bindings belong to this window: with
// several main windows open, a command goes to the one in front.
void MainWindow::AddMenuHandlers() {
    MainMenu* menu = MainMenu::Instance();
    menu->AddWindowHandler(this, QStringLiteral("DatabaseMigrate"),
                           [this] { return DatabaseMigrate_Action(); });
    menu->AddWindowHandler(this, QStringLiteral("DatabaseSelectODBCDatabase"),
                           [this] { return DatabaseSelectODBCDatabase_Action(); });
    menu->AddWindowHandler(this, QStringLiteral("DatabaseSelectSQLiteDatabase"),
                           [this] { return DatabaseSelectSQLiteDatabase_Action(); });
    menu->AddWindowHandler(this, QStringLiteral("EditSelectAll"),
                           [this] { return EditSelectAll_Action(); });
    menu->SetEnableMenuItemsHandler(this, [this] { EnableMenuItems(); });
}

// Select All is not auto-enabled: only this pass enables it, and only while the list has
// rows. Its caption says what choosing it will do.
void MainWindow::EnableMenuItems() {
    QAction* selectAll = MenuItem(QStringLiteral("EditSelectAll"));
    if (!selectAll)
        return;
    bool allChecked = true;
    for (int i = 0; i < TableList->topLevelItemCount(); ++i) {
        if (TableList->topLevelItem(i)->checkState(0) != Qt::Checked) {
            allChecked = false;
            break;
        }
    }
    selectAll->setText(allChecked ? QStringLiteral("Deselect &All")
                                  : QStringLiteral("Select &All"));
    if (TableList->topLevelItemCount() > 0)
        selectAll->setEnabled(true);
}

bool MainWindow::DatabaseMigrate_Action() {
    Migrate();
    return true;
}

bool MainWindow::DatabaseSelectODBCDatabase_Action() {
    SelectSourceDB();
    return true;
}

bool MainWindow::DatabaseSelectSQLiteDatabase_Action() {
    SelectDestDB();
    return true;
}

// Acts on the caption the last enabling pass set: "Select &All" checks every row,
// "Deselect &All" clears every row.
bool MainWindow::EditSelectAll_Action() {
    QAction* selectAll = MenuItem(QStringLiteral("EditSelectAll"));
    const bool check = selectAll && selectAll->text().left(6).compare(QLatin1String("Select")) == 0;
    const Qt::CheckState state = check ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < TableList->topLevelItemCount(); ++i)
        TableList->topLevelItem(i)->setCheckState(0, state);
    return true;
}
