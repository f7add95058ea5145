// Table creation from the main window: the engine does the work, the window's log hears it.
#include "MainWindow.h"

#include "mainwindow/MainWindowReporter.h"
#include "migration/Names.h"
#include "migration/TableCreator.h"

#include <QCheckBox>

bool MainWindow::CreateTable(const QString& tableName, const QString& schemaFolder) {
    MainWindowReporter reporter = Reporter(1);
    return tq::migration::TableCreator(*mSourceDB, *mSqliteDatabase, reporter)
        .CreateTable(tableName, schemaFolder, CreateSchemaSQLCheck->isChecked(),
                     mSchemaFileNames.get());
}

QString MainWindow::Quote(const QString& name) {
    return tq::migration::Quote(name);
}

QString MainWindow::CleanName(const QString& name) {
    return tq::migration::CleanName(name);
}
