// The migration run of the main window: reconnect to the source, create the destination,
// create the checked tables, copy their rows, and report in the status line, the progress
// bar and the log.
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowReporter.h"
#include "migration/DataCopier.h"
#include "migration/MigrationReporter.h"
#include "migration/OutputFiles.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>

namespace {

// Swallows user input to every window while a run is in progress, so no second command can
// start inside the first. Input that arrived meanwhile is drained into the filter before it
// is removed: the completion message is the first thing the user can answer.
class InputBlocker final : public QObject {
public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
            return true;
        case QEvent::Close: // closing a window mid-run would pull its state away
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
};

} // namespace

MainWindowReporter MainWindow::Reporter(unsigned checkEvery) {
    return MainWindowReporter([this](const QString& m, qint64 errors) { LogError(m, errors); },
                              MigrateText, MigrateProgress, checkEvery);
}

void MainWindow::CopyData(const QString& tableName, const QString& dataFolder) {
    MainWindowReporter reporter = Reporter(64);
    tq::migration::DataCopier::Options options;
    options.dbmsType = mDBMSType;
    options.dataFolder = CreateDataFilesCheck->isChecked() ? dataFolder : QString();
    options.encodingIndex = qMax(0, EncodingMenu->currentIndex());
    options.dataFileNames = mDataFileNames.get();
    tq::migration::DataCopier(*mSourceDB, *mSqliteDatabase, reporter).CopyData(tableName, options);
}

bool MainWindow::CreateSQLiteDatabase() {
    mSqliteDatabase = std::make_unique<tq::sqlite::SQLiteDatabase>();
    if (mSQLiteFile.isEmpty())
        return false;
    mSqliteDatabase->SetDatabaseFile(mSQLiteFile);
    const bool existed = QFileInfo::exists(mSQLiteFile);
    if (mSqliteDatabase->CreateDatabaseFile())
        return true;
    // A file begun here but never made a database (a full disk) is not left behind.
    if (!existed && QFileInfo(mSQLiteFile).isFile())
        QFile::remove(mSQLiteFile);
    return false;
}

// The folders of one run beside the destination file.
struct MainWindow::RunFolders {
    QString schema;     // the "-Schema" folder; empty when its option is off
    QString data;       // the "-Data" folder; empty when its option is off
    QStringList reused; // folders that hold files already: this run may replace some
    QString failed;     // the folder that could not be made, and
    QString failure;    // why
};

void MainWindow::Migrate() {
    // A run without a destination could only end at step 2: say so before anything starts.
    if (mSQLiteFile.isEmpty()) {
        tq::ui::MsgBox(QStringLiteral("Choose a destination database first."), this);
        return;
    }
    RunFolders folders;
    if (!ConnectSource() || !CreateDestination(folders))
        return;
    mSchemaFileNames = std::make_unique<tq::migration::FileNames>();
    mDataFileNames = std::make_unique<tq::migration::FileNames>();
    mRunErrors = 0;
    {
        InputBlocker blockInput;
        StartRunLog(folders.reused);
        CreateCheckedTables(folders.schema);
        if (MigrateDataCheck->isChecked())
            CopyCreatedTables(folders.data);
        // The destination closed, then the end line.
        mSqliteDatabase->Close();
        LogTimeLine("Migration Completed: ");
    }
    ShowCompletion();
}

// 1. Source: the same connection call as the source choice, so an empty string prompts.
bool MainWindow::ConnectSource() {
    mSourceDB = std::make_unique<tq::odbc::OdbcDatabase>();
    mSourceDB->SetDataSource(mConnectString);
    if (mSourceDB->Connect([this] { return tq::ui::PromptForDataSource(this); }))
        return true;
    if (mSourceDB->Error()) // a cancelled prompt is no failure
        SayNotConnected(mSourceDB->ErrorMessage());
    return false;
}

// 2-4. The destination, then the optional folders beside it. A destination or a folder that
// cannot be made ends the run before anything is touched, and the user is told why: a run
// that does nothing must not look like one. The source is closed then, and a destination
// file begun by this run removed.
bool MainWindow::CreateDestination(RunFolders& folders) {
    const bool destinationExisted = QFileInfo::exists(mSQLiteFile);
    if (!CreateSQLiteDatabase()) {
        mSourceDB->Close();
        tq::ui::FailureBox(QStringLiteral("The destination database '") + mSQLiteFile +
                               QStringLiteral("' could not be created."),
                           mSqliteDatabase->ErrorMessage(), this);
        return false;
    }
    folders.schema = MakeRunFolder(CreateSchemaSQLCheck->isChecked(), "-Schema", folders);
    folders.data = MakeRunFolder(CreateDataFilesCheck->isChecked(), "-Data", folders);
    if (folders.failed.isEmpty())
        return true;
    mSqliteDatabase->Close();
    if (!destinationExisted)
        QFile::remove(mSQLiteFile);
    mSourceDB->Close();
    tq::ui::FailureBox(QStringLiteral("The folder '") + folders.failed +
                           QStringLiteral("' could not be made."),
                       folders.failure, this);
    return false;
}

// One of the run's folders, when wanted: an existing one is reused; one that is not a
// folder, or cannot be made, is noted in folders and ends the run.
QString MainWindow::MakeRunFolder(bool wanted, const char* suffix, RunFolders& folders) const {
    if (!wanted || !folders.failed.isEmpty())
        return QString();
    const QDir destinationFolder = QFileInfo(mSqliteDatabase->DatabaseFile()).dir();
    const QString path = destinationFolder.filePath(mSQLiteFilename + QLatin1String(suffix));
    const QFileInfo info(path);
    std::error_code error;
    if (info.exists() && !info.isDir()) {
        folders.failed = path;
        folders.failure = QStringLiteral("A file of that name is there.");
    } else if (!info.exists() && !std::filesystem::create_directory(
                                     std::filesystem::path(path.toStdU16String()), error)) {
        folders.failed = path;
        folders.failure = QString::fromLocal8Bit(error.message());
    } else if (!QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        folders.reused << path;
    }
    return path;
}

// 5, 6. The log page, emptied, and the start line.
void MainWindow::StartRunLog(const QStringList& reusedFolders) {
    MigratePanel->setCurrentIndex(1);
    MigrateText->setVisible(true);
    MigrateProgress->setVisible(true);
    LogField->setPlainText(QString());
    LogTimeLine("Migration Started: ");
    for (const QString& path : reusedFolders)
        Log(QStringLiteral("The folder '") + path +
            QStringLiteral("' already holds files; it is reused, and files of the same names "
                           "are replaced."));
}

// what, followed by the current date and time in the system's short formats.
void MainWindow::LogTimeLine(const char* what) {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    Log(QLatin1String(what) + locale.toString(now.date(), QLocale::ShortFormat) +
        QLatin1String(" at ") + locale.toString(now.time(), QLocale::ShortFormat));
}

// 7-10. Every checked table in one transaction, checked from BEGIN to COMMIT: a table whose
// creation is not committed must not be reported as created, nor be copied into. The bar
// steps through every row, checked or not, and each checked row's tag says whether its
// table was created in this run.
void MainWindow::CreateCheckedTables(const QString& schemaFolder) {
    MainWindowReporter reporter = Reporter(1);
    reporter.SetProgressMaximum(TableList->topLevelItemCount());
    MigrateProgress->setValue(0);
    reporter.SetProgressValue(0);
    reporter.SetStatus(QStringLiteral("Creating Tables..."));
    keepPainting(true);

    QString failure;
    qint64 failedOnTheirOwn = 0; // tables whose own line reported them: counted once
    mSqliteDatabase->SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
    if (mSqliteDatabase->Error())
        failure = mSqliteDatabase->ErrorMessage();
    for (int i = 0; failure.isEmpty() && i <= TableList->topLevelItemCount() - 1; ++i) {
        QTreeWidgetItem* row = TableList->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked) {
            const bool created = CreateTable(row->text(1), schemaFolder);
            // The tag is no check-box change: keep it from recounting the status line.
            const QSignalBlocker quiet(TableList);
            row->setData(0, TableCreatedRole, created);
            failedOnTheirOwn += created ? 0 : 1;
            // SQLite may end the transaction on a full disk or an I/O error; the tables
            // after would then be created one by one, outside it.
            if (!mSqliteDatabase->InTransaction())
                failure = mSqliteDatabase->ErrorMessage();
        }
        reporter.SetProgressValue(i);
    }
    if (failure.isEmpty()) {
        mSqliteDatabase->Commit();
        if (mSqliteDatabase->Error())
            failure = mSqliteDatabase->ErrorMessage();
    }
    if (!failure.isEmpty())
        RollBackCreation(failure, failedOnTheirOwn);
}

// No checked table was created: each is one error, but those whose own line reported them
// (reported of them) are counted there already.
void MainWindow::RollBackCreation(const QString& failure, qint64 reported) {
    mSqliteDatabase->Rollback();
    const QSignalBlocker quiet(TableList);
    qint64 notCreated = -reported;
    for (int i = 0; i < TableList->topLevelItemCount(); ++i)
        if (TableList->topLevelItem(i)->checkState(0) == Qt::Checked) {
            TableList->topLevelItem(i)->setData(0, TableCreatedRole, false);
            ++notCreated;
        }
    LogError(QStringLiteral("Error: The creation of the tables was rolled back; no table was "
                            "created (") +
                 failure + QStringLiteral(")."),
             notCreated);
}

// 11. Only rows checked and created in this run. A checked table that was not created gets
// no data file, and keeps none of an earlier run's.
void MainWindow::CopyCreatedTables(const QString& dataFolder) {
    MigrateProgress->setValue(0);
    for (int i = 0; i <= TableList->topLevelItemCount() - 1; ++i) {
        QTreeWidgetItem* row = TableList->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        if (!row->data(0, TableCreatedRole).toBool()) {
            if (CreateDataFilesCheck->isChecked() && !dataFolder.isEmpty()) {
                MainWindowReporter reporter = Reporter(1);
                tq::migration::RemoveEarlierFile(mDataFileNames.get(), dataFolder,
                                                 Quote(row->text(1)), QStringLiteral(".txt"),
                                                 QStringLiteral("data"), reporter);
            }
            continue;
        }
        const QString tableName = row->text(1);
        MigrateText->setText(QLatin1String("Copying Data (") + tableName + QLatin1String(") ..."));
        keepPainting();
        CopyData(tableName, dataFolder);
    }
}

// 14-16. While the message is shown the run is over: the bar is full and the status line
// holds its closing state (an empty bar shows full as one step of one); the bar is hidden
// once the message is dismissed.
void MainWindow::ShowCompletion() {
    MigrateText->setText(QString());
    MigrateProgress->setMaximum(qMax(1, MigrateProgress->maximum()));
    MigrateProgress->setValue(MigrateProgress->maximum());
    tq::ui::MsgBox(
        mRunErrors == 0
            ? QStringLiteral("Migration is complete.")
            : QStringLiteral("Migration is complete, with %1 %2. See the Log.")
                  .arg(mRunErrors)
                  .arg(mRunErrors == 1 ? QStringLiteral("error") : QStringLiteral("errors")),
        this);
    MigrateProgress->setVisible(false);
    mSourceDB->Close();
}
