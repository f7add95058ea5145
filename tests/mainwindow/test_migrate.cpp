// The migration run end to end on a real window (offscreen), against the SQLite3,
// PostgreSQL and MariaDB drivers, with the prompts answered through the seams.
#include "../migration/test_migrate_fixtures.h"
#include "../platform/OdbcDrivers.h"
#include "mainwindow/MainWindow.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/text/TextEncodings.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using fixture::Driver;
Q_DECLARE_METATYPE(fixture::Driver)

namespace {

// What the window showed while "Migration is complete." was up.
struct AtMessage {
    QString text;
    QString status;
    bool progressVisible = false;
    int progressValue = -2;
    int progressMaximum = -2;
};

QStringList logLines(const MainWindow& w) {
    QStringList lines = w.LogField->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QTreeWidgetItem* rowNamed(const MainWindow& w, const QString& name) {
    for (int i = 0; i < w.TableList->topLevelItemCount(); ++i)
        if (w.TableList->topLevelItem(i)->text(1) == name)
            return w.TableList->topLevelItem(i);
    return nullptr;
}

} // namespace

class TestMigrate : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    std::optional<QString> mPrompt; // the data-source prompt's answer; nullopt cancels
    int mPrompts = 0;
    QString mSaveAnswer;
    QList<AtMessage> mMessages;
    MainWindow* mWindow = nullptr; // the window whose state the message hook records

    // Chooses the source (and the destination, when one is given) through the toolbar.
    void choose(MainWindow& w, const QString& connect, const QString& destination) {
        mPrompt = connect;
        w.MainToolbar1->SourceDBButton->trigger();
        if (!destination.isEmpty()) {
            mSaveAnswer = destination;
            w.MainToolbar1->DestinationDBButton->trigger();
        }
    }
    void migrate(MainWindow& w) {
        mWindow = &w;
        w.MainToolbar1->MigrateButton->trigger();
    }
    // The source database of one test, or a skip when its server is not running.
    fixture::Source source(Driver d, const QString& test) {
        return fixture::Source(d, QStringLiteral("tq_mg_") + test, mDir.path());
    }
    // The source of one data row, a database of its own made by statements, and a window with
    // it and a destination chosen; connect stays empty when the server is not running.
    void sourceOfRow(const QString& prefix, Driver d, const QStringList& statements, MainWindow& w,
                     QString* connect, QString* destination) {
        static int run = 0;
        const QString test = prefix + QString::number(++run);
        fixture::Source src = source(d, test);
        if (!src.available())
            return;
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        const QString error = src.exec(statements);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        *connect = src.connect;
        *destination = mDir.filePath(test + QStringLiteral(".sqlite"));
        choose(w, src.connect, *destination);
    }
    static bool startedLine(const QString& line, const char* word) {
        const QString head = QStringLiteral("Migration %1: ").arg(QLatin1String(word));
        return line.startsWith(head) && line.contains(QLatin1String(" at ")) &&
               line.size() > head.size() + 8;
    }

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }
    void init() {
        mPrompts = 0;
        mMessages.clear();
        mWindow = nullptr;
        tq::ui::hooks().dataSource = [this](QWidget*) {
            ++mPrompts;
            return mPrompt;
        };
        tq::ui::hooks().saveFile = [this](QWidget*, const QString&, const QString&) {
            return mSaveAnswer;
        };
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) {
            AtMessage m;
            m.text = text;
            if (mWindow) {
                m.status = mWindow->MigrateText->text();
                m.progressVisible = !mWindow->MigrateProgress->isHidden();
                m.progressValue = mWindow->MigrateProgress->value();
                m.progressMaximum = mWindow->MigrateProgress->maximum();
            }
            mMessages << m;
        };
    }
    void cleanup() { tq::ui::hooks() = {}; }

    void everyValueArrives_data() {
        QTest::addColumn<Driver>("driver");
        QTest::newRow("sqlite") << Driver::SQLite;
        QTest::newRow("postgres") << Driver::PostgreSQL;
        QTest::newRow("mariadb") << Driver::MariaDB;
    }
    // Schema and data, with both kinds of file: the tables, every value, the log in order,
    // the screen while the completion message is up and after it.
    void everyValueArrives() {
        QFETCH(Driver, driver);
        fixture::Source src = source(driver, QStringLiteral("values_") + fixture::name(driver));
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        const QByteArray bytes = fixture::allBytes();
        const QString longText = QString(50000, QChar(0xE9)) + QStringLiteral("end");
        const QString values =
            QStringLiteral("INSERT INTO mg_values VALUES (1, 'plain', '', 1.5, "
                           "'2024-01-02 03:04:05', %1), (2, NULL, NULL, NULL, NULL, NULL), "
                           "(3, 'Grüße 日本 😀', %2 || 'end', -2.25, '1999-12-31 23:59:59', %3)")
                .arg(src.blob(bytes), src.repeated(QStringLiteral("é"), 50000),
                     src.blob(QByteArray()));
        QString insertValues = values;
        if (driver == Driver::MariaDB) // || is OR there
            insertValues.replace(src.repeated(QStringLiteral("é"), 50000) + " || 'end'",
                                 "CONCAT(" + src.repeated(QStringLiteral("é"), 50000) + ", 'end')");
        const QString error = src.exec(
            {QStringLiteral("CREATE TABLE mg_values (id INTEGER PRIMARY KEY, txt VARCHAR(30), "
                            "note %1, amount %2, made %3, data %4)")
                 .arg(src.longTextType(), src.doubleType(), src.timestampType(), src.blobType()),
             insertValues, QStringLiteral("CREATE TABLE mg_small (a VARCHAR(10), b VARCHAR(10))"),
             QStringLiteral("INSERT INTO mg_small VALUES ('x', 'y')"),
             QStringLiteral("INSERT INTO mg_small VALUES (NULL, 'z')"),
             QStringLiteral("INSERT INTO mg_small VALUES ('', 'é')")});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        MainWindow w;
        const QString folder = mDir.filePath(fixture::name(driver));
        QVERIFY(QDir().mkpath(folder));
        const QString dest = QDir(folder).filePath(QStringLiteral("Copy.of.it.sqlite"));
        choose(w, src.connect, dest);
        QCOMPARE(w.TableList->topLevelItemCount(), 2);
        w.MigrateDataCheck->click();
        w.CreateDataFilesCheck->click();
        w.CreateSchemaSQLCheck->click();
        migrate(w);

        // The completion message came with the run over: the bar full and the status line
        // in its closing state.
        QCOMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages[0].text, QStringLiteral("Migration is complete."));
        const QString lastTable = w.TableList->topLevelItem(1)->text(1);
        QCOMPARE(mMessages[0].status, QString());
        QVERIFY(mMessages[0].progressVisible);
        QCOMPARE(mMessages[0].progressMaximum, 3);
        QCOMPARE(mMessages[0].progressValue, 3);
        QCOMPARE(w.MigrateText->text(), QString());
        QVERIFY(!w.MigrateText->isHidden());
        QVERIFY(w.MigrateProgress->isHidden());
        QCOMPARE(w.MigratePanel->currentIndex(), 1);

        // The log: start, both creations, both copies in list order, end.
        const QStringList log = logLines(w);
        QCOMPARE(log.size(), 6);
        QVERIFY2(startedLine(log[0], "Started"), qPrintable(log[0]));
        const QString first = w.TableList->topLevelItem(0)->text(1);
        QCOMPARE(log[1], "Table '\"" + first + "\"' created.");
        QCOMPARE(log[2], "Table '\"" + lastTable + "\"' created.");
        QCOMPARE(log[3], "Copied 3 rows to table '\"" + first + "\"'.");
        QCOMPARE(log[4], "Copied 3 rows to table '\"" + lastTable + "\"'.");
        QVERIFY2(startedLine(log[5], "Completed"), qPrintable(log[5]));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(w.TableList->topLevelItem(i)->data(0, MainWindow::TableCreatedRole),
                     QVariant(true));

        const auto rows = fixture::readTable(dest, QStringLiteral("mg_values"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0][0].type, SQLITE_INTEGER);
        QCOMPARE(rows[0][0].integer, 1);
        QCOMPARE(rows[0][1].bytes, QByteArray("plain"));
        QCOMPARE(rows[0][2].type, SQLITE_TEXT);
        QCOMPARE(rows[0][2].bytes, QByteArray());
        QCOMPARE(rows[0][3].type, SQLITE_FLOAT);
        QCOMPARE(rows[0][3].real, 1.5);
        QCOMPARE(rows[0][4].bytes, QByteArray("2024-01-02 03:04:05"));
        QCOMPARE(rows[0][5].type, SQLITE_BLOB);
        QCOMPARE(rows[0][5].bytes, bytes);
        for (int c = 1; c < 6; ++c)
            QCOMPARE(rows[1][c].type, SQLITE_NULL);
        QCOMPARE(rows[2][1].bytes, QStringLiteral("Grüße 日本 😀").toUtf8());
        QCOMPARE(rows[2][2].bytes, longText.toUtf8());
        QCOMPARE(rows[2][3].real, -2.25);
        QCOMPARE(rows[2][4].bytes, QByteArray("1999-12-31 23:59:59"));
        QCOMPARE(rows[2][5].type, SQLITE_BLOB);
        QCOMPARE(rows[2][5].bytes.size(), 0);

        // The folders are named after the destination's name up to its first ".".
        QCOMPARE(fixture::readBytes(QDir(folder).filePath("Copy-Data/mg_small.txt")),
                 QByteArray("x\ty\t\n\tz\t\n\té\t\n"));
        const QByteArray valuesFile =
            fixture::readBytes(QDir(folder).filePath("Copy-Data/mg_values.txt"));
        QVERIFY(valuesFile.startsWith("1\tplain\t\t1.5\t2024-01-02 03:04:05\t" +
                                      bytes.toBase64().left(76) + "\r\n"));
        QVERIFY(valuesFile.contains("\n2\t\t\t\t\t\t\n3\tGrüße 日本 😀\t"));
        if (driver == Driver::SQLite)
            QCOMPARE(fixture::readBytes(QDir(folder).filePath("Copy-Schema/mg_small.sql")),
                     QByteArray("CREATE TABLE \"mg_small\" (\"a\" TEXT, \n") + QByteArray(25, ' ') +
                         "\"b\" TEXT);\n");
        else
            QVERIFY(QFileInfo::exists(QDir(folder).filePath("Copy-Schema/mg_small.sql")));
    }

    // One source with the awkward cases: a rejected insert, an empty table, an unchecked
    // table, a table created by an earlier run only, and bytes in a single-byte encoding.
    void edgeCases() {
        fixture::Source src = source(Driver::SQLite, QStringLiteral("edges"));
        const QString error = src.exec(
            {QStringLiteral("CREATE TABLE a_fail (k TEXT PRIMARY KEY, v TEXT)"),
             QStringLiteral("INSERT INTO a_fail VALUES ('a', '1'), (NULL, '2'), ('c', '3')"),
             QStringLiteral("CREATE TABLE b_empty (v TEXT)"),
             QStringLiteral("CREATE TABLE c_latin (v TEXT)"),
             QStringLiteral("INSERT INTO c_latin VALUES (CAST(X'4772FCDF65' AS TEXT))"),
             QStringLiteral("CREATE TABLE d_unchecked (v TEXT)"),
             QStringLiteral("INSERT INTO d_unchecked VALUES ('never')")});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        MainWindow w;
        const QString dest = mDir.filePath(QStringLiteral("edges.sqlite"));
        choose(w, src.connect, dest);
        QCOMPARE(w.TableList->topLevelItemCount(), 4);
        rowNamed(w, "d_unchecked")->setCheckState(0, Qt::Unchecked);
        w.MigrateDataCheck->click();
        w.CreateDataFilesCheck->click();
        const int latin1 = tq::text::KnownEncodings().indexOf(QStringLiteral("ISO-8859-1"));
        QVERIFY(latin1 > 0);
        w.EncodingMenu->setCurrentIndex(latin1);
        migrate(w);

        QCOMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages[0].text,
                 QStringLiteral("Migration is complete, with 1 error. See the Log."));
        const QStringList log = logLines(w);
        QCOMPARE(log.size(), 9);
        QCOMPARE(log[1], QStringLiteral("Table '\"a_fail\"' created."));
        QCOMPARE(log[3], QStringLiteral("Table '\"c_latin\"' created."));
        QCOMPARE(log[4], QStringLiteral("Error: Row 2 of table '\"a_fail\"' (k = NULL) was not "
                                        "inserted: NOT NULL constraint failed: a_fail.k (1299)"));
        QCOMPARE(log[5], QStringLiteral("Copied 2 rows to table '\"a_fail\"'."));
        QCOMPARE(log[6], QStringLiteral("Copied 0 rows to table '\"b_empty\"'."));
        QCOMPARE(log[7], QStringLiteral("Copied 1 rows to table '\"c_latin\"'."));
        QCOMPARE(fixture::readTable(dest, "a_fail").size(), 2);
        QCOMPARE(fixture::readBytes(mDir.filePath("edges-Data/a_fail.txt")),
                 QByteArray("a\t1\t\n\t2\t\nc\t3\t\n"));
        QCOMPARE(fixture::readBytes(mDir.filePath("edges-Data/b_empty.txt")), QByteArray());
        QCOMPARE(fixture::readTable(dest, "c_latin").value(0).value(0).bytes, QByteArray("Grüße"));
        QCOMPARE(fixture::readBytes(mDir.filePath("edges-Data/c_latin.txt")),
                 QByteArray("Grüße\t\n"));
        // The unchecked table was neither created nor copied, and keeps no tag.
        QVERIFY(!QFileInfo::exists(mDir.filePath("edges-Data/d_unchecked.txt")));
        QVERIFY(!rowNamed(w, "d_unchecked")->data(0, MainWindow::TableCreatedRole).isValid());

        // A second run into the same file: the log holds only its own lines, and a table
        // whose creation fails now is not copied although the first run created it.
        mMessages.clear();
        migrate(w);
        QCOMPARE(mMessages.size(), 1);
        const QStringList again = logLines(w);
        QCOMPARE(mMessages[0].text,
                 QStringLiteral("Migration is complete, with 3 errors. See the Log."));
        // The data folder holds the first run's files: one line says it is reused.
        QCOMPARE(again.filter(QStringLiteral("already holds files")),
                 QStringList{"The folder '" + mDir.filePath("edges-Data") +
                             "' already holds files; it is reused, and files of the same names "
                             "are replaced."});
        // No table was written this run: the first run's data files go, each said in a line.
        for (const QString name : {"a_fail", "b_empty", "c_latin"}) {
            QCOMPARE(again.filter("The data file '" + name + ".txt' of an earlier run").size(), 1);
            QVERIFY(again.contains("The data file '" + name +
                                   ".txt' of an earlier run was removed: table '\"" + name +
                                   "\"' has none from this run."));
            QVERIFY(!QFileInfo::exists(mDir.filePath("edges-Data/" + name + ".txt")));
        }
        QCOMPARE(again.filter(QStringLiteral("Migration Started")).size(), 1);
        QVERIFY(startedLine(again.first(), "Started"));
        QVERIFY(startedLine(again.last(), "Completed"));
        // The destination opens as it is, so every CREATE TABLE fails now.
        for (const QString name : {"a_fail", "b_empty", "c_latin"}) {
            QVERIFY(
                again.filter(QStringLiteral("Error: Table '\"%1\"' was not created (").arg(name))
                    .size() == 1);
            QCOMPARE(rowNamed(w, name)->data(0, MainWindow::TableCreatedRole), QVariant(false));
            QCOMPARE(again.filter(QStringLiteral("to table '\"%1\"'").arg(name)).size(), 0);
        }
        QCOMPARE(fixture::readTable(dest, "c_latin").size(), 1);
    }

    // Nothing checked: no table, the bar steps through every row of the list, and at the end
    // of the run, with or without Data, the bar is full and the status line empty.
    void noCheckedRows() {
        fixture::Source src = source(Driver::SQLite, QStringLiteral("unchecked"));
        QVERIFY(src.exec({"CREATE TABLE t1 (v)", "CREATE TABLE t2 (v)", "CREATE TABLE t3 (v)"})
                    .isEmpty());
        MainWindow w;
        const QString dest = mDir.filePath(QStringLiteral("unchecked.sqlite"));
        choose(w, src.connect, dest);
        for (int i = 0; i < 3; ++i)
            w.TableList->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        w.MigrateDataCheck->click();
        migrate(w);
        QCOMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages[0].status, QString());
        QCOMPARE(mMessages[0].progressMaximum, 3);
        QCOMPARE(mMessages[0].progressValue, 3);
        const QStringList log = logLines(w);
        QCOMPARE(log.size(), 2);
        QVERIFY(startedLine(log[0], "Started"));
        QVERIFY(startedLine(log[1], "Completed"));
        QVERIFY(fixture::readTable(dest, "t1").isEmpty());

        // Schema only.
        w.MigrateDataCheck->click();
        mMessages.clear();
        migrate(w);
        QCOMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages[0].status, QString());
        QCOMPARE(mMessages[0].progressValue, 3);
        QCOMPARE(mMessages[0].progressMaximum, 3);

        // An empty list: a bar of no steps shows full as one of one.
        fixture::Source none = source(Driver::SQLite, QStringLiteral("notables"));
        QVERIFY(none.error.isEmpty());
        choose(w, none.connect, mDir.filePath(QStringLiteral("notables.sqlite")));
        QCOMPARE(w.TableList->topLevelItemCount(), 0);
        mMessages.clear();
        migrate(w);
        QCOMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages[0].text, QStringLiteral("Migration is complete."));
        QCOMPARE(mMessages[0].status, QString());
        QCOMPARE(mMessages[0].progressValue, mMessages[0].progressMaximum);
        QVERIFY(mMessages[0].progressMaximum > 0);
    }

    // Tables and values of databases set up as real ones are: each table listed is described,
    // counted and selected where the listing found it, with every column it has.
    void tablesAsTheSourceHasThem_data() {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("tables");   // as listed
        QTest::addColumn<QString>("query");        // on the destination
        QTest::addColumn<QStringList>("expected"); // its rows, values joined by "|"
        const QString user = qEnvironmentVariable("TQ_TEST_DB_USER", QStringLiteral("tq"));
        // The usual search path "$user", public, with a schema named after the user: a bare
        // table name reaches public's tables, psqlODBC's catalog calls look only in the first.
        QTest::newRow("postgres: public beside the user's schema")
            << Driver::PostgreSQL
            << QStringList{"CREATE SCHEMA " + user + " AUTHORIZATION " + user,
                           "CREATE TABLE public.orders (id integer PRIMARY KEY, item text)",
                           "INSERT INTO public.orders VALUES (1, 'a'), (2, 'b')",
                           "CREATE TABLE public.order_lines (n integer)",
                           "INSERT INTO public.order_lines VALUES (7)"}
            << QStringList{"order_lines", "orders"}
            << "SELECT o.id, o.item, l.n FROM orders o, order_lines l ORDER BY o.id"
            << QStringList{"1|a|7", "2|b|7"};
        QTest::newRow("mariadb: invisible column")
            << Driver::MariaDB
            << QStringList{"CREATE TABLE inv (id INT PRIMARY KEY, secret VARCHAR(10) INVISIBLE, "
                           "v INT)",
                           "INSERT INTO inv (id, secret, v) VALUES (1, 's', 7), (2, NULL, 8)"}
            << QStringList{"inv"} << "SELECT id, secret, v FROM inv ORDER BY id"
            << QStringList{"1|s|7", "2|NULL|8"};
        // An AUTOINCREMENT table brings sqlite_sequence, ANALYZE sqlite_stat1.
        QTest::newRow("sqlite: its own tables are not listed")
            << Driver::SQLite
            << QStringList{"CREATE TABLE seq (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)",
                           "INSERT INTO seq (v) VALUES ('a'), ('b')",
                           "CREATE INDEX seq_v ON seq (v)", "ANALYZE"}
            << QStringList{"seq"} << "SELECT id, v FROM seq ORDER BY id"
            << QStringList{"1|a", "2|b"};
        QTest::newRow("postgres: uuid in its own text")
            << Driver::PostgreSQL
            << QStringList{"CREATE TABLE ids (u uuid)",
                           "INSERT INTO ids VALUES ('A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11')"}
            << QStringList{"ids"} << "SELECT u FROM ids"
            << QStringList{"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"};
        QTest::newRow("mariadb: uuid in its own text")
            << Driver::MariaDB
            << QStringList{"CREATE TABLE ids (u UUID)",
                           "INSERT INTO ids VALUES ('A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11')"}
            << QStringList{"ids"} << "SELECT u FROM ids"
            << QStringList{"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"};
    }
    void tablesAsTheSourceHasThem() {
        QFETCH(Driver, driver);
        QFETCH(QStringList, statements);
        QFETCH(QStringList, tables);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        MainWindow w;
        QString connect, dest;
        sourceOfRow(QStringLiteral("as_"), driver, statements, w, &connect, &dest);
        if (QTest::currentTestFailed())
            return;
        if (connect.isEmpty())
            TQ_SKIP_WITHOUT_SERVER();
        QStringList listed;
        for (int i = 0; i < w.TableList->topLevelItemCount(); ++i)
            listed << w.TableList->topLevelItem(i)->text(1);
        listed.sort();
        QCOMPARE(listed, tables);
        w.MigrateDataCheck->click();
        migrate(w);
        QCOMPARE(mMessages.size(), 1);
        QVERIFY2(mMessages[0].text == QStringLiteral("Migration is complete."),
                 qPrintable(logLines(w).join('\n')));
        QStringList rows;
        for (const auto& row : fixture::readQuery(dest, query)) {
            QStringList values;
            for (const fixture::Cell& c : row)
                values << (c.type == SQLITE_NULL      ? QStringLiteral("NULL")
                           : c.type == SQLITE_INTEGER ? QString::number(c.integer)
                                                      : QString::fromUtf8(c.bytes));
            rows << values.join('|');
        }
        QCOMPARE(rows, expected);
    }

    // SQLite takes names that differ only in letter case for one: the table that cannot be
    // created gets one line that says so, and counts as one error.
    void caseTwins_data() {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("line"); // a pattern
        const QString tables = QStringLiteral(
            "^Error: Table '\"(Twin|twin)\"' was not created \\(the destination holds table "
            "'\"(Twin|twin)\"', whose name differs only in letter case, which SQLite does not "
            "tell apart\\)\\.$");
        QTest::newRow("postgres: two tables")
            << Driver::PostgreSQL
            << QStringList{R"(CREATE TABLE "Twin" (a integer))", R"(CREATE TABLE "twin" (b text))"}
            << tables;
        QTest::newRow("mariadb: two tables")
            << Driver::MariaDB
            << QStringList{"CREATE TABLE `Twin` (a INT)", "CREATE TABLE `twin` (b INT)"} << tables;
        QTest::newRow("postgres: two columns")
            << Driver::PostgreSQL << QStringList{R"(CREATE TABLE cols ("Name" text, "name" text))"}
            << QStringLiteral("^Error: Table '\"cols\"' was not created \\(its columns \"Name\" "
                              "and \"name\" differ only in letter case, which SQLite does not tell "
                              "apart\\)\\.$");
    }
    void caseTwins() {
        QFETCH(Driver, driver);
        QFETCH(QStringList, statements);
        QFETCH(QString, line);
        MainWindow w;
        QString connect, dest;
        sourceOfRow(QStringLiteral("twins_"), driver, statements, w, &connect, &dest);
        if (QTest::currentTestFailed())
            return;
        if (connect.isEmpty())
            TQ_SKIP_WITHOUT_SERVER();
        migrate(w);
        QCOMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages[0].text,
                 QStringLiteral("Migration is complete, with 1 error. See the Log."));
        const QStringList errors = logLines(w).filter(QRegularExpression("^Error:"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QRegularExpression(line)), qPrintable(errors[0]));
    }

    // A row the destination refuses, or that would lose its key, is logged with its place in
    // the source's order and its key; the closing message counts refused rows, also past the
    // lines shown.
    void refusedRows_data() {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("lines"); // the first "Error:" lines, in order
        QTest::addColumn<int>("errorLines");
        QTest::addColumn<QString>("message");
        QTest::newRow("sqlite: an INT PRIMARY KEY holding NULL, text and a fraction")
            << Driver::SQLite
            << QStringList{"CREATE TABLE k (id INT PRIMARY KEY, v TEXT)",
                           "INSERT INTO k VALUES (1, 'a'), (NULL, 'b'), ('1a', 'c'), (2.5, 'd'), "
                           "(3, 'e')"}
            << QStringList{"Error: Row 2 of table '\"k\"' (id = NULL) was not inserted: NULL in "
                           "the key column \"id\", where SQLite would give a new row id",
                           "Error: Row 3 of table '\"k\"' (id = '1a') was not inserted: "
                           "datatype mismatch (20)",
                           "Error: Row 4 of table '\"k\"' (id = 2.5) was not inserted: datatype "
                           "mismatch (20)"}
            << 3 << "Migration is complete, with 3 errors. See the Log.";
        QTest::newRow("postgres: numeric keys that meet as one double")
            << Driver::PostgreSQL
            << QStringList{"CREATE TABLE big (id numeric(25,0) PRIMARY KEY, v text)",
                           "INSERT INTO big VALUES (1234567890123456789012345, 'a')",
                           "INSERT INTO big VALUES (1234567890123456789012346, 'b')"}
            << QStringList{"Error: Row 2 of table '\"big\"' (id = 1234567890123456789012346) "
                           "was not inserted: UNIQUE constraint failed: big.id (1555)"}
            << 1 << "Migration is complete, with 1 error. See the Log.";
        QTest::newRow("mariadb: a key of two columns")
            << Driver::MariaDB
            << QStringList{"CREATE TABLE ck (a INT, b DECIMAL(25,0), c VARCHAR(5), "
                           "PRIMARY KEY (a, b))",
                           "INSERT INTO ck VALUES (1, 1234567890123456789012345, 'x'), "
                           "(1, 1234567890123456789012346, 'y')"}
            << QStringList{"Error: Row 2 of table '\"ck\"' (a = 1, b = 1234567890123456789012346) "
                           "was not inserted: UNIQUE constraint failed: ck.a, ck.b (1555)"}
            << 1 << "Migration is complete, with 1 error. See the Log.";
        // INT (not INTEGER) PRIMARY KEY is no row id in SQLite, and takes NULLs.
        QTest::newRow("sqlite: 150 NULL keys, 100 lines")
            << Driver::SQLite
            << QStringList{"CREATE TABLE capped (id INT PRIMARY KEY, v TEXT)",
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 160) INSERT INTO capped SELECT CASE WHEN i % 16 = 0 THEN i END, "
                           "'v' FROM n"}
            << QStringList{"Error: Row 1 of table '\"capped\"' (id = NULL) was not inserted: NULL "
                           "in the key column \"id\", where SQLite would give a new row id"}
            << 101 << "Migration is complete, with 150 errors. See the Log.";
    }
    void refusedRows() {
        QFETCH(Driver, driver);
        QFETCH(QStringList, statements);
        QFETCH(QStringList, lines);
        QFETCH(int, errorLines);
        QFETCH(QString, message);
        MainWindow w;
        QString connect, dest;
        sourceOfRow(QStringLiteral("refused_"), driver, statements, w, &connect, &dest);
        if (QTest::currentTestFailed())
            return;
        if (connect.isEmpty())
            TQ_SKIP_WITHOUT_SERVER();
        w.MigrateDataCheck->click();
        migrate(w);
        QCOMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages[0].text, message);
        const QStringList errors = logLines(w).filter(QRegularExpression("^Error:"));
        QCOMPARE(errors.size(), errorLines);
        QCOMPARE(errors.mid(0, lines.size()), lines);
    }

    // A run that cannot start says why, once, and changes nothing else: without a destination
    // it opens no prompt; a source that cannot be reached gives the driver's message; a
    // cancelled prompt is no failure.
    void runThatCannotStart_data() {
        QTest::addColumn<bool>("chooseSource");
        QTest::addColumn<bool>("chooseDestination"); // after a cancelled first source prompt
        QTest::addColumn<QString>("answer");         // the prompt's answer at the run; "" cancels
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("message"); // the start of the one message; "" for none
        QTest::newRow("no source, no destination")
            << false << false << "" << 0 << "Choose a destination database first.";
        QTest::newRow("source but no destination")
            << true << false << "" << 0 << "Choose a destination database first.";
        QTest::newRow("destination, prompt cancelled") << false << true << "" << 1 << "";
        QTest::newRow("destination, unknown data source")
            << false << true << "DSN=tq_no_such_source" << 1
            << "The data source could not be connected.\n\n[IM002]";
    }
    void runThatCannotStart() {
        QFETCH(bool, chooseSource);
        QFETCH(bool, chooseDestination);
        QFETCH(QString, answer);
        QFETCH(int, prompts);
        QFETCH(QString, message);
        fixture::Source src = source(Driver::SQLite, QStringLiteral("silent"));
        QVERIFY(src.exec({"CREATE TABLE t (v)"}).isEmpty());
        MainWindow w;
        if (chooseSource)
            choose(w, src.connect, QString());
        const QString destination = mDir.filePath(QStringLiteral("silent.sqlite"));
        if (chooseDestination) {
            choose(w, QString(), QString()); // cancelled: the window holds an unconnected source
            mSaveAnswer = destination;
            QVERIFY(w.DatabaseSelectSQLiteDatabase_Action());
        }
        w.LogField->setPlainText(QStringLiteral("before"));
        mPrompts = 0;
        mPrompt = answer.isEmpty() ? std::nullopt : std::optional<QString>(answer);
        // The menu command: the toolbar's Start Migration is disabled without a destination.
        mWindow = &w;
        QVERIFY(w.DatabaseMigrate_Action());
        QCOMPARE(mPrompts, prompts);
        if (message.isEmpty()) {
            QVERIFY(mMessages.isEmpty());
        } else {
            QCOMPARE(mMessages.size(), 1);
            QVERIFY2(mMessages[0].text.startsWith(message), qPrintable(mMessages[0].text));
        }
        QCOMPARE(w.LogField->toPlainText(), QStringLiteral("before"));
        QCOMPARE(w.MigratePanel->currentIndex(), 0);
        QVERIFY(w.MigrateProgress->isHidden());
        QVERIFY(!QFile::exists(destination));
    }

    // While a run is in progress the window takes no input: a click on an option and the
    // Migrate shortcut, both arriving mid-run, change nothing and start nothing. Afterwards
    // the same click and shortcut act.
    void noInputDuringRun() {
        fixture::Source src = source(Driver::SQLite, QStringLiteral("input"));
        QVERIFY(src.exec({"CREATE TABLE t (v)", "INSERT INTO t VALUES (1), (2)"}).isEmpty());
        MainWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        choose(w, src.connect, mDir.filePath(QStringLiteral("input.sqlite")));
        bool midRun = false;
        QTimer::singleShot(0, &w, [&] {
            midRun = w.MigratePanel->currentIndex() == 1 && mMessages.isEmpty();
            QTest::mouseClick(w.CreateSchemaSQLCheck, Qt::LeftButton);
            QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
            QTest::mouseClick(w.MainToolbar1->widgetForAction(w.MainToolbar1->MigrateButton),
                              Qt::LeftButton);
        });
        migrate(w);
        QVERIFY(midRun);
        QCOMPARE(mMessages.size(), 1);
        QVERIFY(!w.CreateSchemaSQLCheck->isChecked());
        QCOMPARE(logLines(w).filter(QStringLiteral("Migration Started")).size(), 1);

        // Afterwards the window answers again: the shortcut runs the migration once more.
        QTest::mouseClick(w.CreateSchemaSQLCheck, Qt::LeftButton);
        QVERIFY(w.CreateSchemaSQLCheck->isChecked());
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(mMessages.size(), 2);
        QVERIFY2(mMessages[1].text.startsWith(u"Migration is complete"),
                 qPrintable(mMessages[1].text));
    }
};

QTEST_MAIN(TestMigrate)
#include "test_migrate.moc"
