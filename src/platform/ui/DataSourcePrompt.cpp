/*
 * Builds the data-source dialog from the driver manager's lists: page 0 lists the data sources,
 * page 1 a driver with server, port, database and free attribute lines, and the user and password
 * fields below serve both pages. Run shows it modally, stores its state in a process-wide
 * LastChoice that the next prompt's constructor restores, then turns Choice() into a connection
 * string through ConnectionStringFor. UpdateOK enables OK only when the visible page names a
 * source or a driver.
 */
#include "DataSourcePrompt.h"

#include "platform/odbc/ConnectionString.h"
#include "platform/odbc/DriverManager.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tq::ui {

namespace {

// What the prompt held when it last closed, kept for the life of the process so that the
// next prompt opens as the last one was left: the page, the data source or driver, and every
// field except the password, which is never kept.
struct LastChoice {
    // Set once any prompt has closed; until then RestoreLastChoice leaves the defaults alone.
    bool kept = false;
    int page = 0;
    QString dataSource;
    DataSourceChoice fields; // password always empty
};

// One instance for the process, made on first use and shared by every prompt.
LastChoice& lastChoice() {
    static LastChoice last;
    return last;
}

} // namespace

DataSourcePrompt::DataSourcePrompt(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Data Source"));
    setObjectName(QStringLiteral("DataSourcePrompt"));
    resize(460, 420);

    SourceTabs = new QTabWidget(this);
    SourceTabs->setObjectName(QStringLiteral("SourceTabs"));

    DataSourceList = new QListWidget;
    DataSourceList->setObjectName(QStringLiteral("DataSourceList"));
    for (const auto& dsn : odbc::DataSources()) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  (%2, %3)")
                .arg(dsn.name, dsn.description,
                     dsn.system ? QStringLiteral("system") : QStringLiteral("user")),
            DataSourceList);
        // The bare name goes in UserRole because the shown text also carries the description and
        // scope; every lookup of the selected source reads this.
        item->setData(Qt::UserRole, dsn.name);
    }
    SourceTabs->addTab(DataSourceList, QStringLiteral("Data Source"));

    auto* driverPage = new QWidget;
    auto* form = new QFormLayout(driverPage);
    DriverMenu = new QComboBox;
    DriverMenu->setObjectName(QStringLiteral("DriverMenu"));
    for (const auto& driver : odbc::Drivers())
        DriverMenu->addItem(driver.name);
    ServerField = new QLineEdit;
    ServerField->setObjectName(QStringLiteral("ServerField"));
    PortField = new QLineEdit;
    PortField->setObjectName(QStringLiteral("PortField"));
    DatabaseField = new QLineEdit;
    DatabaseField->setObjectName(QStringLiteral("DatabaseField"));
    AttributesField = new QPlainTextEdit;
    AttributesField->setObjectName(QStringLiteral("AttributesField"));
    AttributesField->setPlaceholderText(QStringLiteral("key=value, one per line"));
    form->addRow(QStringLiteral("Driver:"), DriverMenu);
    form->addRow(QStringLiteral("Server:"), ServerField);
    form->addRow(QStringLiteral("Port:"), PortField);
    form->addRow(QStringLiteral("Database or file:"), DatabaseField);
    form->addRow(QStringLiteral("Further attributes:"), AttributesField);
    SourceTabs->addTab(driverPage, QStringLiteral("Driver"));

    auto* login = new QFormLayout;
    UserField = new QLineEdit;
    UserField->setObjectName(QStringLiteral("UserField"));
    PasswordField = new QLineEdit;
    PasswordField->setObjectName(QStringLiteral("PasswordField"));
    PasswordField->setEchoMode(QLineEdit::Password);
    login->addRow(QStringLiteral("User name:"), UserField);
    login->addRow(QStringLiteral("Password:"), PasswordField);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SourceTabs);
    layout->addLayout(login);
    layout->addWidget(Buttons);

    // Connected before RestoreLastChoice so that restoring the page, row or driver also updates
    // OK.
    connect(SourceTabs, &QTabWidget::currentChanged, this, &DataSourcePrompt::UpdateOK);
    connect(DataSourceList, &QListWidget::currentRowChanged, this, &DataSourcePrompt::UpdateOK);
    connect(DataSourceList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(DriverMenu, &QComboBox::currentIndexChanged, this, &DataSourcePrompt::UpdateOK);
    // With no data sources the driver page comes first, unless a kept choice sets the page.
    if (DataSourceList->count() == 0)
        SourceTabs->setCurrentIndex(1);
    RestoreLastChoice();
    // Called directly too, since restoring may change no index and so emit no signal.
    UpdateOK();
}

void DataSourcePrompt::RestoreLastChoice() {
    const LastChoice& last = lastChoice();
    if (!last.kept)
        return;
    SourceTabs->setCurrentIndex(last.page);
    // A source that no longer exists leaves the list with no selection; with duplicate names the
    // last match wins.
    for (int i = 0; i < DataSourceList->count(); ++i)
        if (DataSourceList->item(i)->data(Qt::UserRole).toString() == last.dataSource)
            DataSourceList->setCurrentRow(i);
    // A driver no longer installed is skipped, leaving the menu as it was.
    const int driver = DriverMenu->findText(last.fields.driver);
    if (driver >= 0)
        DriverMenu->setCurrentIndex(driver);
    ServerField->setText(last.fields.server);
    PortField->setText(last.fields.port);
    DatabaseField->setText(last.fields.database);
    AttributesField->setPlainText(last.fields.attributes);
    UserField->setText(last.fields.user);
}

// Writes the shared LastChoice, not the dialog. Fields of both pages are kept, whichever page was
// showing.
void DataSourcePrompt::KeepLastChoice() const {
    LastChoice& last = lastChoice();
    last.kept = true;
    last.page = SourceTabs->currentIndex();
    const QListWidgetItem* item = DataSourceList->currentItem();
    last.dataSource = item ? item->data(Qt::UserRole).toString() : QString();
    last.fields.driver = DriverMenu->currentText();
    last.fields.server = ServerField->text();
    last.fields.port = PortField->text();
    last.fields.database = DatabaseField->text();
    last.fields.attributes = AttributesField->toPlainText();
    last.fields.user = UserField->text();
}

void DataSourcePrompt::UpdateOK() {
    // Page 0 needs a selected row, page 1 a driver name; e.g. with no drivers installed the driver
    // page never enables OK.
    const bool ready = SourceTabs->currentIndex() == 0 ? DataSourceList->currentItem() != nullptr
                                                       : !DriverMenu->currentText().isEmpty();
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(ready);
}

DataSourceChoice DataSourcePrompt::Choice() const {
    DataSourceChoice c;
    // Only the visible page goes into the choice, so a source selected on page 0 is ignored while
    // page 1 shows, and the reverse.
    if (SourceTabs->currentIndex() == 0) {
        if (const QListWidgetItem* item = DataSourceList->currentItem())
            c.dataSource = item->data(Qt::UserRole).toString();
    } else {
        c.driver = DriverMenu->currentText();
        // Server and port are trimmed; the database and attribute text are passed as typed.
        c.server = ServerField->text().trimmed();
        c.port = PortField->text().trimmed();
        c.database = DatabaseField->text();
        c.attributes = AttributesField->toPlainText();
    }
    c.user = UserField->text();
    c.password = PasswordField->text();
    return c;
}

QString DataSourcePrompt::ConnectionStringFor(const DataSourceChoice& c) {
    odbc::ConnectionAttributes a;
    // A data source name wins: DSN alone stands in for driver, server, port, database and
    // attributes.
    if (!c.dataSource.isEmpty()) {
        a.append({QStringLiteral("DSN"), c.dataSource});
    } else {
        a.append({QStringLiteral("DRIVER"), c.driver});
        auto add = [&a](const char* key, const QString& value) {
            if (!value.isEmpty())
                a.append({QLatin1String(key), value});
        };
        add("SERVER", c.server);
        add("PORT", c.port);
        add("DATABASE", c.database);
        // Each line is split at its first '='; the key is trimmed, the value kept as written.
        // Example: SSLMode=require with a trailing CR gives SSLMode and require, while =x and a
        // line without '=' are dropped.
        for (QString line : c.attributes.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && !line.left(eq).trimmed().isEmpty())
                a.append({line.left(eq).trimmed(), line.mid(eq + 1)});
        }
    }
    // UID and PWD come last, on both pages, each only when not empty.
    if (!c.user.isEmpty())
        a.append({QStringLiteral("UID"), c.user});
    if (!c.password.isEmpty())
        a.append({QStringLiteral("PWD"), c.password});
    return odbc::BuildConnectionString(a);
}

std::optional<QString> DataSourcePrompt::Run(QWidget* parent) {
    DataSourcePrompt prompt(parent);
    const int result = prompt.exec();
    prompt.KeepLastChoice(); // also when cancelled: what was typed is not lost
    if (result != QDialog::Accepted)
        return std::nullopt;
    const DataSourceChoice c = prompt.Choice();
    // An accepted prompt that names neither a source nor a driver gives nothing, as Cancel does.
    if (c.dataSource.isEmpty() && c.driver.isEmpty())
        return std::nullopt;
    return ConnectionStringFor(c);
}

} // namespace tq::ui
