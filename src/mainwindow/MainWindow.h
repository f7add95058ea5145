#pragma once
// The main window: where a migration's source and destination are chosen, its options
// set, and the run started and followed. Each window owns its own migration state.
#include <QMainWindow>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class MainToolbar;

namespace tq::odbc {
class OdbcDatabase;
}
namespace tq::sqlite {
class SQLiteDatabase;
}
namespace tq::migration {
class FileNames;
}

class MainWindowReporter;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The default instance, created (and shown) on the first request.
    static MainWindow* Default();

    // Controls, reached by name.
    MainToolbar* MainToolbar1 = nullptr;
    QProgressBar* MigrateProgress = nullptr;
    QLabel* MigrateText = nullptr;
    QFrame* WinSeparator = nullptr;
    QTabWidget* MigratePanel = nullptr;
    QPlainTextEdit* LogField = nullptr;
    QTreeWidget* TableList = nullptr; // column 0: check box + table-created tag; column 1: name
    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* SourceDBText = nullptr;
    QLabel* DestinationDBText = nullptr;
    QFrame* WinSeparator1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* MigrateDataCheck = nullptr;
    QCheckBox* CreateDataFilesCheck = nullptr;
    QCheckBox* MigrateSchemaCheck = nullptr;
    QCheckBox* CreateSchemaSQLCheck = nullptr;
    QComboBox* EncodingMenu = nullptr;
    QLabel* StaticText1 = nullptr;

    // The data role of column 0 that holds a row's table-created tag (a bool).
    static constexpr int TableCreatedRole = 0x0100 + 1; // Qt::UserRole + 1

    // Menu commands of the window (bound by item name when the window is built).
    void AddMenuHandlers();
    void EnableMenuItems();
    bool DatabaseMigrate_Action();
    bool DatabaseSelectODBCDatabase_Action();
    bool DatabaseSelectSQLiteDatabase_Action();
    bool EditSelectAll_Action();

    // The window's menu item of that name, looked up each time.
    QAction* MenuItem(const QString& name) const;

private slots:
    void MainToolbar1_Action(QAction* item);
    void TableList_CellAction(QTreeWidgetItem* item, int column);
    void MigrateDataCheck_Action();
    void MigrateSchemaCheck_Action();

private:
    friend struct MainWindowTestAccess;

    void Layout();
    void CreateControls();
    void CreateControls0();
    // The steps of CreateControls0 that need the window.
    void WatchTableChecks();
    void CreateDatabaseInformation(QWidget* content);
    void CreateMigrationInformation(QWidget* content);
    void SetFocusOrder();
    void MainToolbar1_Open();
    void WinSeparator_Open();
    void TableList_Open();
    void WinSeparator1_Open();
    void EncodingMenu_Open();

    // Migration operations. A folder argument is an absolute path, empty for none.
    static QString CleanName(const QString& name);
    void CopyData(const QString& tableName, const QString& dataFolder);
    bool CreateSQLiteDatabase();
    bool CreateTable(const QString& tableName, const QString& schemaFolder);
    QString GetDBName() const;
    void Log(const QString& message);
    // Logs a line that reports errors, which the closing message counts.
    void LogError(const QString& message, qint64 errors = 1);
    // The engine's reporter bound to the log, the status line and the progress bar.
    MainWindowReporter Reporter(unsigned checkEvery);
    void Migrate();
    // The steps of Migrate, in their order.
    struct RunFolders;
    bool ConnectSource();
    bool CreateDestination(RunFolders& folders);
    QString MakeRunFolder(bool wanted, const char* suffix, RunFolders& folders) const;
    void StartRunLog(const QStringList& reusedFolders);
    void LogTimeLine(const char* what);
    void CreateCheckedTables(const QString& schemaFolder);
    void RollBackCreation(const QString& failure, qint64 reported);
    void CopyCreatedTables(const QString& dataFolder);
    void ShowCompletion();
    static QString Quote(const QString& name);
    void SelectDestDB();
    void SelectSourceDB();
    // Says that the source could not be reached, with the driver's message.
    void SayNotConnected(const QString& reason);

    QString mConnectString;
    QString mDBMSType;
    std::unique_ptr<tq::odbc::OdbcDatabase> mSourceDB;
    std::unique_ptr<tq::sqlite::SQLiteDatabase> mSqliteDatabase;
    QString mSQLiteFile; // absolute path; empty when none is chosen
    QString mSQLiteFilename;
    // Of the current run: the schema and data file names handed out so far, so that no
    // table's file replaces another's, and the count of errors: rows refused, tables not
    // created or not copied, files not written.
    std::unique_ptr<tq::migration::FileNames> mSchemaFileNames;
    std::unique_ptr<tq::migration::FileNames> mDataFileNames;
    qint64 mRunErrors = 0;
};
