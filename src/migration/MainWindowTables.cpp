// Table creation from the main window: the engine does the work, the window's log hears it.
#include "MainWindow.h"

#include "migration/MigrationReporter.h"
#include "migration/Names.h"
#include "migration/TableCreator.h"

#include <QCheckBox>
#include <functional>

namespace {

// Table creation only logs; the run itself drives the status line and the progress bar.
class LogReporter final : public tq::migration::MigrationReporter {
public:
    explicit LogReporter(std::function<void(const QString&)> log) : mLog(std::move(log)) {}
    void Log(const QString& message) override { mLog(message); }
    void SetStatus(const QString&) override {}
    void SetProgressMaximum(int) override {}
    void SetProgressValue(int) override {}

private:
    std::function<void(const QString&)> mLog;
};

} // namespace

bool MainWindow::CreateTable(const QString& tableName, const QString& schemaFolder) {
    LogReporter reporter([this](const QString& message) { Log(message); });
    return tq::migration::TableCreator(*mSourceDB, *mSqliteDatabase, reporter)
        .CreateTable(tableName, schemaFolder, CreateSchemaSQLCheck->isChecked());
}

QString MainWindow::Quote(const QString& name) {
    return tq::migration::Quote(name);
}

QString MainWindow::CleanName(const QString& name) {
    return tq::migration::CleanName(name);
}
