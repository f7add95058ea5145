#pragma once
// Our own stand-in for the driver manager's data-source prompt, which Linux does not have:
// the user picks a data source, or a driver with its attributes, and gives a user name and
// password where the source needs them. The result is a connection string; it is never shown
// or logged, since it may hold the password.
#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace tq::ui {

// What the user chose, before it becomes a connection string.
struct DataSourceChoice {
    QString dataSource; // a data source name; when empty, driver is used
    QString driver;
    QString server;
    QString port;
    QString database;   // database name or file
    QString attributes; // further "key=value" lines
    QString user;
    QString password;
};

class DataSourcePrompt : public QDialog {
    Q_OBJECT
public:
    explicit DataSourcePrompt(QWidget* parent = nullptr);

    // Shows the prompt modally; the connection string, or nothing on Cancel. The prompt opens
    // as the last one of this process was left, except for the password.
    static std::optional<QString> Run(QWidget* parent);

    // "DSN=..." or "DRIVER=...", then the attributes that are given, each value braced and
    // escaped where it holds ";", "{" or "}" so that it reaches the driver unchanged.
    static QString ConnectionStringFor(const DataSourceChoice& choice);

    DataSourceChoice Choice() const;

    QTabWidget* SourceTabs = nullptr; // page 0: data sources; page 1: drivers
    QListWidget* DataSourceList = nullptr;
    QComboBox* DriverMenu = nullptr;
    QLineEdit* ServerField = nullptr;
    QLineEdit* PortField = nullptr;
    QLineEdit* DatabaseField = nullptr;
    QPlainTextEdit* AttributesField = nullptr;
    QLineEdit* UserField = nullptr;
    QLineEdit* PasswordField = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private slots:
    void UpdateOK();

private:
    void RestoreLastChoice();
    void KeepLastChoice() const;
};

} // namespace tq::ui
