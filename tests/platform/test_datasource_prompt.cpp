/*
 * Tests the ODBC data source prompt and the failure message box, with the driver manager reading
 * ini files written to a temporary folder instead of the system's. initTestCase must run first,
 * and QtTest runs the slots in declaration order. Modal dialogs are driven by zero-delay timers
 * whose handlers find the open dialog, fill it and press a button. The cases that go through
 * PromptForDataSource share what each prompt leaves behind, so their expected strings depend on
 * the ones before.
 */
#include "OdbcDrivers.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/ui/DataSourcePrompt.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using tq::ui::DataSourceChoice;
Q_DECLARE_METATYPE(tq::ui::DataSourceChoice)
using tq::ui::DataSourcePrompt;

class TestDataSourcePrompt : public QObject {
    Q_OBJECT
    QTemporaryDir mDir;

    // QVERIFY returns from this helper only, so initTestCase carries on after a failed write.
    void write(const QString& name, const QByteArray& text) {
        QFile f(mDir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void initTestCase() {
        // The driver manager reads this folder of drivers and data sources instead of the system's.
        write(QStringLiteral("odbcinst.ini"),
              "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n"
              "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n");
        write(QStringLiteral("odbc.ini"),
              "[tq_prompt_system]\nDriver=SQLite3\nDatabase=/nowhere\n");
        write(QStringLiteral("user.ini"), "[tq_prompt_user]\nDriver=SQLite3\nDatabase=/nowhere\n");
        // ODBCSYSINI names the folder holding odbcinst.ini and the system odbc.ini; ODBCINI names
        // the user's file, whose data source is listed first.
        qputenv("ODBCSYSINI", mDir.path().toLocal8Bit());
        qputenv("ODBCINI", mDir.filePath(QStringLiteral("user.ini")).toLocal8Bit());
    }

    // A DataSourceChoice is filled in order: data source, driver, server, port, database,
    // attributes, user, password; empty fields leave their attribute out.
    void connectionStringFor_data() {
        QTest::addColumn<DataSourceChoice>("choice");
        QTest::addColumn<QString>("expected");
        QTest::newRow("data source only")
            << DataSourceChoice{"Sales", {}, {}, {}, {}, {}, {}, {}} << "DSN=Sales";
        // The password is braced for its semicolon and its closing brace doubled; the opening
        // brace stays single.
        QTest::newRow("data source with login")
            << DataSourceChoice{"Sales", {}, {}, {}, {}, {}, "ann", "p;w{d}"}
            << "DSN=Sales;UID=ann;PWD={p;w{d}}}";
        QTest::newRow("password that would add an attribute")
            << DataSourceChoice{"Sales", {}, {}, {}, {}, {}, "ann", "x;DSN=Other"}
            << "DSN=Sales;UID=ann;PWD={x;DSN=Other}";
        // Attribute lines may end in CR LF; empty lines, lines without an equals sign and lines
        // with an empty key are dropped, and a value holding braces is itself braced.
        QTest::newRow("driver and attributes")
            << DataSourceChoice{{},
                                "PostgreSQL Unicode",
                                "db.example",
                                "5432",
                                "sales",
                                "SSLmode=require\r\n\nnot an attribute\n=x\nOptions={a}\n",
                                "bob",
                                "secret"}
            << "DRIVER=PostgreSQL Unicode;SERVER=db.example;PORT=5432;DATABASE=sales;"
               "SSLmode=require;Options={{a}}};UID=bob;PWD=secret";
        // Braces protect every value, not just the password: here the driver name and the database
        // path.
        QTest::newRow("driver name with a brace")
            << DataSourceChoice{{}, "Odd}Driver", {}, {}, "/data/a;b.db", {}, {}, {}}
            << "DRIVER={Odd}}Driver};DATABASE={/data/a;b.db}";
    }
    void connectionStringFor() {
        QFETCH(DataSourceChoice, choice);
        QFETCH(QString, expected);
        QCOMPARE(DataSourcePrompt::ConnectionStringFor(choice), expected);
    }

    void listsDataSourcesAndDrivers() {
        DataSourcePrompt prompt;
        QStringList names;
        // Each item keeps the data source name under Qt::UserRole.
        for (int i = 0; i < prompt.DataSourceList->count(); ++i)
            names << prompt.DataSourceList->item(i)->data(Qt::UserRole).toString();
        QCOMPARE(names, (QStringList{QStringLiteral("tq_prompt_user"),
                                     QStringLiteral("tq_prompt_system")}));
        // The menu lists the drivers of odbcinst.ini in the order written there.
        QCOMPARE(prompt.DriverMenu->count(), 2);
        QCOMPARE(prompt.DriverMenu->itemText(0), QStringLiteral("SQLite3"));
        QCOMPARE(prompt.DriverMenu->itemText(1), QStringLiteral("PostgreSQL Unicode"));
        QVERIFY(!prompt.Buttons->button(QDialogButtonBox::Ok)->isEnabled()); // nothing chosen yet
        // Row 1 is the system data source, after the user one.
        prompt.DataSourceList->setCurrentRow(1);
        QVERIFY(prompt.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
        prompt.UserField->setText(QStringLiteral("u"));
        // Choice reads the widgets as they stand; with no password typed the string has no PWD.
        QCOMPARE(DataSourcePrompt::ConnectionStringFor(prompt.Choice()),
                 QStringLiteral("DSN=tq_prompt_system;UID=u"));
        QCOMPARE(prompt.PasswordField->echoMode(), QLineEdit::Password);
    }

    // A password with ";", "{" and "}" reaches the real driver unchanged. (sqliteodbc reads no
    // braced values at all, so this runs against PostgreSQL.)
    void driverChoiceConnects() {
        // The PostgreSQL server is reached through this port alone; without it the case is
        // skipped, or failed under CI.
        const QString port = qEnvironmentVariable("TQ_TEST_PG_PORT");
        if (port.isEmpty()) {
            TQ_SKIP_WITHOUT_SERVER();
        }
        DataSourceChoice admin{{},
                               QStringLiteral("PostgreSQL Unicode"),
                               QStringLiteral("127.0.0.1"),
                               port,
                               QStringLiteral("tqtest"),
                               {},
                               qEnvironmentVariable("TQ_TEST_DB_USER"),
                               qEnvironmentVariable("TQ_TEST_DB_PASSWORD")};
        tq::odbc::OdbcDatabase setup;
        setup.SetDataSource(DataSourcePrompt::ConnectionStringFor(admin));
        QVERIFY2(setup.Connect(), qPrintable(setup.ErrorMessage()));
        const QString password = QStringLiteral("p;w{d}}x;UID=tq");
        // CREATE ROLE fails when an earlier run made the role, so its password is then reset
        // instead; the password holds no single quote that would end the literal.
        if (!setup.SQLExecute(
                QStringLiteral("CREATE ROLE tq_prompt_login LOGIN PASSWORD '%1'").arg(password)))
            QVERIFY2(setup.SQLExecute(
                         QStringLiteral("ALTER ROLE tq_prompt_login PASSWORD '%1'").arg(password)),
                     qPrintable(setup.ErrorMessage()));

        DataSourcePrompt prompt;
        // Page 1 holds the driver fields.
        prompt.SourceTabs->setCurrentIndex(1);
        prompt.DriverMenu->setCurrentText(QStringLiteral("PostgreSQL Unicode"));
        prompt.ServerField->setText(QStringLiteral("127.0.0.1"));
        prompt.PortField->setText(port);
        prompt.DatabaseField->setText(QStringLiteral("tqtest"));
        prompt.UserField->setText(QStringLiteral("tq_prompt_login"));
        prompt.PasswordField->setText(password);
        tq::odbc::OdbcDatabase db;
        // Connect takes a function that yields the connection string, here the one built from the
        // filled prompt.
        QVERIFY2(db.Connect([&] { return DataSourcePrompt::ConnectionStringFor(prompt.Choice()); }),
                 qPrintable(db.ErrorMessage()));
        auto rs = db.SQLSelect(QStringLiteral("SELECT current_user"));
        QVERIFY(rs && !rs->EOF());
        // The session runs as the new role, so user and password arrived whole and the UID=tq
        // inside the password was not read as an attribute.
        QCOMPARE(rs->StringValue(1), QStringLiteral("tq_prompt_login"));
    }

    void runGivesTheStringOrNothing_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void runGivesTheStringOrNothing() {
        QFETCH(bool, accept);
        // A zero-delay timer fires once the prompt's own event loop runs, so the active modal
        // widget is the prompt; a failed QVERIFY here returns only from the handler.
        QTimer::singleShot(0, [accept] {
            auto* prompt = qobject_cast<DataSourcePrompt*>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            prompt->DataSourceList->setCurrentRow(0);
            prompt->PasswordField->setText(QStringLiteral("a;b"));
            if (accept)
                prompt->Buttons->button(QDialogButtonBox::Ok)->click();
            else
                prompt->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
        const std::optional<QString> got =
            tq::ui::PromptForDataSource(nullptr); // no hook: the real prompt
        // Row 0 is the user data source; the password's semicolon comes back braced.
        if (accept)
            QCOMPARE(got.value_or(QString()), QStringLiteral("DSN=tq_prompt_user;PWD={a;b}"));
        else
            QVERIFY(!got);
    }

    // The prompt opens as the last one was left, accepted or cancelled: the page, the data
    // source or the driver, and every field typed, but never the password.
    void remembersWhatWasTyped() {
        QTimer::singleShot(0, [] {
            auto* prompt = qobject_cast<DataSourcePrompt*>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            prompt->SourceTabs->setCurrentIndex(1);
            prompt->DriverMenu->setCurrentText(QStringLiteral("PostgreSQL Unicode"));
            prompt->ServerField->setText(QStringLiteral("db.example"));
            prompt->PortField->setText(QStringLiteral("5433"));
            prompt->DatabaseField->setText(QStringLiteral("sales"));
            prompt->AttributesField->setPlainText(QStringLiteral("SSLmode=require"));
            prompt->UserField->setText(QStringLiteral("ann"));
            prompt->PasswordField->setText(QStringLiteral("secret"));
            prompt->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
        // Cancelling gives no string, yet what was typed is kept for the next prompt.
        QVERIFY(!tq::ui::PromptForDataSource(nullptr));
        DataSourceChoice reopened;
        int page = -1;
        QTimer::singleShot(0, [&] {
            auto* prompt = qobject_cast<DataSourcePrompt*>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            page = prompt->SourceTabs->currentIndex();
            // Read before anything changes, so they show how the prompt reopened.
            reopened = prompt->Choice();
            prompt->SourceTabs->setCurrentIndex(0);
            prompt->DataSourceList->setCurrentRow(1);
            prompt->Buttons->button(QDialogButtonBox::Ok)->click();
        });
        // The user name typed on the driver page carries over to the data source page; the
        // password typed before is not there.
        QCOMPARE(tq::ui::PromptForDataSource(nullptr).value_or(QString()),
                 QStringLiteral("DSN=tq_prompt_system;UID=ann"));
        QCOMPARE(page, 1);
        // The reopened driver page has every field back except the password.
        QCOMPARE(DataSourcePrompt::ConnectionStringFor(reopened),
                 QStringLiteral("DRIVER=PostgreSQL Unicode;SERVER=db.example;PORT=5433;"
                                "DATABASE=sales;SSLmode=require;UID=ann"));
        // The data-source page comes back with its choice too.
        QString chosen;
        // The accepted prompt is remembered too: it reopens on the data source page with the
        // system source chosen.
        QTimer::singleShot(0, [&] {
            auto* prompt = qobject_cast<DataSourcePrompt*>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            page = prompt->SourceTabs->currentIndex();
            chosen = DataSourcePrompt::ConnectionStringFor(prompt->Choice());
            prompt->Buttons->button(QDialogButtonBox::Cancel)->click();
        });
        QVERIFY(!tq::ui::PromptForDataSource(nullptr));
        QCOMPARE(page, 0);
        QCOMPARE(chosen, QStringLiteral("DSN=tq_prompt_system;UID=ann"));
    }

    // A message shows its text as written (a name is never markup) and lets it be copied.
    void messageBoxShowsPlainText() {
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextInteractionFlags flags;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->text();
            format = box->textFormat();
            flags = box->textInteractionFlags();
            box->accept();
        });
        // Text and detail are joined by an empty line; the detail loses its trailing line end and
        // the tab at its line start, and the markup is shown as written.
        tq::ui::FailureBox(QStringLiteral("The table <b>x</b> could not be read."),
                           QStringLiteral("[42S02] no such table: <b>x</b>\n\tHINT: y\n"));
        QCOMPARE(shown, QStringLiteral("The table <b>x</b> could not be read.\n\n"
                                       "[42S02] no such table: <b>x</b>\nHINT: y"));
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(flags & Qt::TextSelectableByMouse);
    }
};

// QTEST_MAIN, since widgets need a full application object.
QTEST_MAIN(TestDataSourcePrompt)
#include "test_datasource_prompt.moc"
