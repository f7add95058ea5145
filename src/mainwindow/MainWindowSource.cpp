// Choosing the two ends of a migration: the ODBC source and the SQLite destination file.
#include "MainWindow.h"

#include "migration/Names.h"
#include "platform/odbc/ConnectionString.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>

void MainWindow::SelectSourceDB() {
    // The connection is tried before anything is emptied: a source that cannot be reached
    // leaves the earlier source, its table list and the log as they were.
    std::unique_ptr<tq::odbc::OdbcDatabase> previous = std::move(mSourceDB);
    mSourceDB = std::make_unique<tq::odbc::OdbcDatabase>();
    mSourceDB->SetDataSource(QString());
    const bool connected = mSourceDB->Connect([this] { return tq::ui::PromptForDataSource(this); });
    if (!connected && mSourceDB->Error()) {
        const QString reason = mSourceDB->ErrorMessage();
        mSourceDB = std::move(previous);
        SayNotConnected(reason);
        return;
    }
    LogField->setPlainText(QString());
    MigratePanel->setCurrentIndex(0);
    if (!connected)
        return; // the prompt was cancelled

    mConnectString = mSourceDB->DataSource();
    mDBMSType = mSourceDB->GetInfo(17); // SQL_DBMS_NAME
    SourceDBText->setText(GetDBName() + QStringLiteral(" (") + mSourceDB->DBMS() +
                          QStringLiteral(")"));
    DestinationDBText->setText(QStringLiteral("<Select Destination Database>"));
    TableList->clear();

    if (std::unique_ptr<tq::odbc::RecordSet> rs = mSourceDB->TableSchema()) {
        MainToolbar1->DestinationDBButton->setEnabled(true);
        MainToolbar1->MigrateButton->setEnabled(false);
        int count = 0;
        QList<QTreeWidgetItem*> rows;
        for (; !rs->EOF(); rs->MoveNext()) {
            if (rs->StringValue(2).compare(QLatin1String("TABLE"), Qt::CaseInsensitive) != 0)
                continue; // views, system tables and the like are not migrated
            auto* row = new QTreeWidgetItem;
            row->setCheckState(0, Qt::Checked);
            row->setText(1, rs->StringValue(1));
            rows << row;
            ++count;
        }
        rs->Close();
        // Added at once and after their check boxes are set: no per-row change events.
        TableList->addTopLevelItems(rows);
        MigrateText->setText(QString::number(count) + QStringLiteral(" Tables Selected"));
        MigrateText->setVisible(true);
    } else {
        tq::ui::FailureBox(QStringLiteral("The tables of the data source could not be listed."),
                           mSourceDB->ErrorMessage(), this);
    }
    mSourceDB->Close();
}

namespace {

// The same file after links are resolved: both must exist.
bool SameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

void MainWindow::SelectDestDB() {
    if (!mSourceDB)
        return; // no source chosen in this window yet

    // The dialog opens where the last destination of this process was chosen, else in the
    // user's documents, never in whatever folder the program was started from.
    static QString lastFolder;
    const QString folder = lastFolder.isEmpty() ? tq::sys::DocumentsFolder() : lastFolder;
    const QString name = GetDBName();
    const QString chosen = tq::ui::SaveFileDialog(
        this, QString(), QDir(folder).filePath(name + QStringLiteral(".sqlite")));
    // Cancelled: the earlier destination stays whole, so the label, the kept file and the
    // Start Migration button go on agreeing.
    if (chosen.isEmpty())
        return;

    // A file source (SQLite) names its file as the database or in the connection string.
    // Choosing it would delete the source: refuse, and keep the destination chosen before.
    for (const QString& source :
         {mSourceDB->DatabaseName(),
          tq::odbc::ConnectionStringValue(mConnectString, QStringLiteral("DATABASE"))}) {
        if (QFileInfo(source).isAbsolute() && SameFile(chosen, source)) {
            tq::ui::MsgBox(QStringLiteral("'") + QFileInfo(chosen).fileName() +
                               QStringLiteral("' is the source database, so it cannot be the "
                                              "destination. Choose another file."),
                           this);
            return;
        }
    }
    mSQLiteFile = chosen;
    lastFolder = QFileInfo(mSQLiteFile).absolutePath();

    // The migration creates a new database: a file already there goes now.
    if (QFileInfo::exists(mSQLiteFile))
        QFile::remove(mSQLiteFile);

    MainToolbar1->MigrateButton->setEnabled(true);
    const QString fileName = QFileInfo(mSQLiteFile).fileName();
    DestinationDBText->setText(fileName);
    mSQLiteFilename = tq::migration::BaseName(fileName);
}

void MainWindow::SayNotConnected(const QString& reason) {
    tq::ui::FailureBox(QStringLiteral("The data source could not be connected."), reason, this);
}

QString MainWindow::GetDBName() const {
    return tq::migration::ShortDatabaseName(mSourceDB->DatabaseName());
}
