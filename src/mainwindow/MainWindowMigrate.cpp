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

void MainWindow::Migrate() {
    // A run without a destination could only end at step 2: say so before anything starts.
    if (mSQLiteFile.isEmpty()) {
        tq::ui::MsgBox(QStringLiteral("Choose a destination database first."), this);
        return;
    }

    // 1. Source: the same connection call as the source choice, so an empty string prompts.
    mSourceDB = std::make_unique<tq::odbc::OdbcDatabase>();
    mSourceDB->SetDataSource(mConnectString);
    if (!mSourceDB->Connect([this] { return tq::ui::PromptForDataSource(this); })) {
        if (mSourceDB->Error()) // a cancelled prompt is no failure
            SayNotConnected(mSourceDB->ErrorMessage());
        return;
    }

    // 2. Destination. A destination that cannot be made ends the run before anything is
    // touched, and the user is told why: a run that does nothing must not look like one.
    const bool destinationExisted = QFileInfo::exists(mSQLiteFile);
    if (!CreateSQLiteDatabase()) {
        mSourceDB->Close();
        tq::ui::FailureBox(QStringLiteral("The destination database '") + mSQLiteFile +
                               QStringLiteral("' could not be created."),
                           mSqliteDatabase->ErrorMessage(), this);
        return;
    }

    // 3, 4. The optional folders beside the destination file. An existing one is reused;
    // one that is not a folder, or cannot be made, ends the run as the destination does.
    const QDir destinationFolder = QFileInfo(mSqliteDatabase->DatabaseFile()).dir();
    QStringList reusedFolders;           // that hold files already: this run may replace some
    QString failedFolder, folderFailure; // the folder that could not be made, and why
    auto folder = [&](QCheckBox* option, const char* suffix) {
        if (!option->isChecked() || !failedFolder.isEmpty())
            return QString();
        const QString path = destinationFolder.filePath(mSQLiteFilename + QLatin1String(suffix));
        const QFileInfo info(path);
        std::error_code error;
        if (info.exists() && !info.isDir()) {
            failedFolder = path;
            folderFailure = QStringLiteral("A file of that name is there.");
        } else if (!info.exists() && !std::filesystem::create_directory(
                                         std::filesystem::path(path.toStdU16String()), error)) {
            failedFolder = path;
            folderFailure = QString::fromLocal8Bit(error.message());
        } else if (!QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            reusedFolders << path;
        }
        return path;
    };
    const QString schemaFolder = folder(CreateSchemaSQLCheck, "-Schema");
    const QString dataFolder = folder(CreateDataFilesCheck, "-Data");
    if (!failedFolder.isEmpty()) {
        mSqliteDatabase->Close();
        if (!destinationExisted)
            QFile::remove(mSQLiteFile);
        mSourceDB->Close();
        tq::ui::FailureBox(QStringLiteral("The folder '") + failedFolder +
                               QStringLiteral("' could not be made."),
                           folderFailure, this);
        return;
    }
    mSchemaFileNames = std::make_unique<tq::migration::FileNames>();
    mDataFileNames = std::make_unique<tq::migration::FileNames>();
    mRunErrors = 0;

    {
        InputBlocker blockInput;

        // 5. Screen.
        MigratePanel->setCurrentIndex(1);
        MigrateText->setVisible(true);
        MigrateProgress->setVisible(true);
        LogField->setPlainText(QString());

        // 6. Start line.
        const QLocale locale = QLocale::system();
        const QDateTime started = QDateTime::currentDateTime();
        Log(QLatin1String("Migration Started: ") +
            locale.toString(started.date(), QLocale::ShortFormat) + QLatin1String(" at ") +
            locale.toString(started.time(), QLocale::ShortFormat));
        for (const QString& path : reusedFolders)
            Log(QStringLiteral("The folder '") + path +
                QStringLiteral("' already holds files; it is reused, and files of the same names "
                               "are replaced."));

        // 7-10. Creation phase: every checked table in one transaction; the bar steps through
        // every row, checked or not, and each checked row's tag says whether its table was
        // created in this run.
        {
            MainWindowReporter reporter = Reporter(1);
            reporter.SetProgressMaximum(TableList->topLevelItemCount());
            MigrateProgress->setValue(0);
            reporter.SetProgressValue(0);
            reporter.SetStatus(QStringLiteral("Creating Tables..."));
            keepPainting(true);

            // Every table is created in one transaction, checked from BEGIN to COMMIT: a
            // table whose creation is not committed must not be reported as created, nor be
            // copied into.
            QString creationFailure;
            qint64 failedOnTheirOwn = 0; // tables whose own line reported them: counted once
            mSqliteDatabase->SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
            if (mSqliteDatabase->Error())
                creationFailure = mSqliteDatabase->ErrorMessage();
            for (int i = 0; creationFailure.isEmpty() && i <= TableList->topLevelItemCount() - 1;
                 ++i) {
                QTreeWidgetItem* row = TableList->topLevelItem(i);
                if (row->checkState(0) == Qt::Checked) {
                    const bool created = CreateTable(row->text(1), schemaFolder);
                    // The tag is no check-box change: keep it from recounting the status line.
                    const QSignalBlocker quiet(TableList);
                    row->setData(0, TableCreatedRole, created);
                    failedOnTheirOwn += created ? 0 : 1;
                    // SQLite may end the transaction on a full disk or an I/O error; the
                    // tables after would then be created one by one, outside it.
                    if (!mSqliteDatabase->InTransaction())
                        creationFailure = mSqliteDatabase->ErrorMessage();
                }
                reporter.SetProgressValue(i);
            }
            if (creationFailure.isEmpty()) {
                mSqliteDatabase->Commit();
                if (mSqliteDatabase->Error())
                    creationFailure = mSqliteDatabase->ErrorMessage();
            }
            if (!creationFailure.isEmpty()) {
                mSqliteDatabase->Rollback();
                const QSignalBlocker quiet(TableList);
                qint64 notCreated = -failedOnTheirOwn; // the other checked tables: an error each
                for (int i = 0; i < TableList->topLevelItemCount(); ++i)
                    if (TableList->topLevelItem(i)->checkState(0) == Qt::Checked) {
                        TableList->topLevelItem(i)->setData(0, TableCreatedRole, false);
                        ++notCreated;
                    }
                LogError(QStringLiteral("Error: The creation of the tables was rolled back; no "
                                        "table was created (") +
                             creationFailure + QStringLiteral(")."),
                         notCreated);
            }
        }

        // 11. Data phase: only rows checked and created in this run. A checked table that
        // was not created gets no data file, and keeps none of an earlier run's.
        if (MigrateDataCheck->isChecked()) {
            MigrateProgress->setValue(0);
            for (int i = 0; i <= TableList->topLevelItemCount() - 1; ++i) {
                QTreeWidgetItem* row = TableList->topLevelItem(i);
                if (row->checkState(0) != Qt::Checked)
                    continue;
                if (!row->data(0, TableCreatedRole).toBool()) {
                    if (CreateDataFilesCheck->isChecked() && !dataFolder.isEmpty()) {
                        MainWindowReporter reporter = Reporter(1);
                        tq::migration::RemoveEarlierFile(
                            mDataFileNames.get(), dataFolder, Quote(row->text(1)),
                            QStringLiteral(".txt"), QStringLiteral("data"), reporter);
                    }
                    continue;
                }
                const QString tableName = row->text(1);
                MigrateText->setText(QLatin1String("Copying Data (") + tableName +
                                     QLatin1String(") ..."));
                keepPainting();
                CopyData(tableName, dataFolder);
            }
        }

        // 12, 13.
        mSqliteDatabase->Close();
        const QDateTime completed = QDateTime::currentDateTime();
        Log(QLatin1String("Migration Completed: ") +
            locale.toString(completed.date(), QLocale::ShortFormat) + QLatin1String(" at ") +
            locale.toString(completed.time(), QLocale::ShortFormat));
    }

    // 14-16. While the message is shown the run is over: the bar is full and the status line
    // holds its closing state (an empty bar shows full as one step of one); the bar is hidden
    // once the message is dismissed.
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
