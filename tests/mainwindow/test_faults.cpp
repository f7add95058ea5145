// Faults a run must survive without losing rows or passing a failure off as success: a full
// disk under the destination or the data files, a source server gone mid-copy, a creation
// commit refused by a lock, colliding file names on every driver, the source file chosen as
// destination, a destination that cannot be made, a run killed mid-copy.
#include "../migration/test_migrate_fixtures.h"
#include "../platform/OdbcDrivers.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowReporter.h"
#include "migration/DataCopier.h"
#include "migration/MigrationReporter.h"
#include "migration/Names.h"
#include "migration/OutputFiles.h"
#include "migration/TableCreator.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using fixture::Driver;
Q_DECLARE_METATYPE(fixture::Driver)

struct MainWindowTestAccess {
    static QString sqliteFile(const MainWindow& w) { return w.mSQLiteFile; }
};

namespace {

struct Recorder final : tq::migration::MigrationReporter {
    QStringList log;
    std::function<void(qint64)> onRow; // called with each progress value
    void Log(const QString& m) override { log << m; }
    void SetStatus(const QString&) override {}
    void SetProgressMaximum(qint64) override {}
    void SetProgressValue(qint64 v) override {
        if (onRow)
            onRow(v);
    }
};

// A folder where writes fail once about `bytes` bytes are taken: a tmpfs of that size when
// this process may mount one; else the process's file size limit (RLIMIT_FSIZE), under which
// a write past that offset of any file falls short or fails, set only while armed.
class SmallDisk {
public:
    SmallDisk(const QString& path, qint64 bytes) : mPath(path), mBytes(bytes) {
        QDir().mkpath(path);
        if (qEnvironmentVariableIsEmpty("TQ_TEST_NO_MOUNT"))
            mMounted = QProcess::execute(QStringLiteral("mount"),
                                         {"-t", "tmpfs", "-o", "size=" + QString::number(bytes),
                                          "tmpfs", path}) == 0;
    }
    ~SmallDisk() {
        disarm();
        if (mMounted)
            QProcess::execute(QStringLiteral("umount"), {mPath});
    }
    void arm() {
        if (mMounted)
            return;
        std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit limit = mOld;
        limit.rlim_cur = rlim_t(mBytes);
        mArmed = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    void disarm() {
        if (mArmed)
            setrlimit(RLIMIT_FSIZE, &mOld);
        mArmed = false;
    }

private:
    QString mPath;
    qint64 mBytes;
    bool mMounted = false;
    bool mArmed = false;
    rlimit mOld{};
};

// A statement's single value, through the plain C API; the file is opened for writing so a
// hot journal left by a killed run is rolled back first, as any later user would.
QString sqliteValue(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    QString value = QStringLiteral("<error>");
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        else
            value = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

QStringList logLines(const MainWindow& w) {
    QStringList lines = w.LogField->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    std::optional<QString> mPrompt;
    QString mSaveAnswer;
    QStringList mMessages;

    void choose(MainWindow& w, const QString& connect, const QString& destination) {
        mPrompt = connect;
        w.MainToolbar1->SourceDBButton->trigger();
        mSaveAnswer = destination;
        w.MainToolbar1->DestinationDBButton->trigger();
    }
    // Copies table from an open source into a new destination file; the destination path.
    QString copyOne(tq::odbc::OdbcDatabase& odbc, tq::sqlite::SQLiteDatabase& dest,
                    const QString& table, const QString& dataFolder, Recorder& rec) {
        tq::migration::DataCopier::Options options;
        options.dbmsType = odbc.DBMS();
        options.dataFolder = dataFolder;
        tq::migration::DataCopier(odbc, dest, rec).CopyData(table, options);
        return dest.DatabaseFile();
    }

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }
    void init() {
        mMessages.clear();
        tq::ui::hooks().dataSource = [this](QWidget*) { return mPrompt; };
        tq::ui::hooks().saveFile = [this](QWidget*, const QString&, const QString&) {
            return mSaveAnswer;
        };
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mMessages << text; };
    }
    void cleanup() { tq::ui::hooks() = {}; }

    // The destination's disk fills up in the middle of a table: the table is rolled back
    // whole and said to be not copied, with no later insert outside a transaction, and the
    // next table, once the space is back, arrives whole.
    void destinationDiskFull() {
        fixture::Source src(Driver::SQLite, QStringLiteral("full_dest"), mDir.path());
        QVERIFY(src.exec({"CREATE TABLE big (id INTEGER, v TEXT)",
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 20000) INSERT INTO big SELECT i, printf('%0100d', i) FROM n",
                          "CREATE TABLE small (v TEXT)", "INSERT INTO small VALUES (1), (2), (3)"})
                    .isEmpty());
        const QString diskPath = mDir.filePath(QStringLiteral("full_dest_disk"));
        SmallDisk disk(diskPath, 512 * 1024);
        const QString destPath = QDir(diskPath).filePath(QStringLiteral("dest.sqlite"));
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(destPath);
        QVERIFY(dest.CreateDatabaseFile());
        dest.SQLExecute(R"(CREATE TABLE "big" ("id" INTEGER, "v" TEXT);
                           CREATE TABLE "small" ("v" TEXT))");
        QVERIFY(!dest.Error());
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(src.connect);
        QVERIFY(odbc.Connect());
        Recorder rec;
        disk.arm();
        copyOne(odbc, dest, QStringLiteral("big"), {}, rec);
        copyOne(odbc, dest, QStringLiteral("small"), {}, rec);
        disk.disarm();
        dest.Close();
        odbc.Close();

        QCOMPARE(rec.log.size(), 2);
        QVERIFY2(rec.log[0].startsWith("Error: Rows of table '\"big\"' were not copied (") &&
                     (rec.log[0].contains("full") || rec.log[0].contains("I/O")),
                 qPrintable(rec.log[0]));
        QCOMPARE(rec.log[1], QStringLiteral("Copied 3 rows to table '\"small\"'."));
        QCOMPARE(sqliteValue(destPath, "PRAGMA integrity_check"), QStringLiteral("ok"));
        QCOMPARE(sqliteValue(destPath, "SELECT count(*) FROM big"), QStringLiteral("0"));
        QCOMPARE(sqliteValue(destPath, "SELECT count(*) FROM small"), QStringLiteral("3"));
    }

    // The data folder's disk fills up: the file is reported as not written completely, no
    // file of the table's name is left, and the rows still reach the destination.
    void dataFileDiskFull() {
        fixture::Source src(Driver::SQLite, QStringLiteral("full_data"), mDir.path());
        // Blobs: their Base64 makes the data file a third larger than the destination, so a
        // per-file size limit hits only the file.
        QVERIFY(src.exec({"CREATE TABLE blobs (b BLOB)",
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 400) INSERT INTO blobs SELECT randomblob(1000) FROM n"})
                    .isEmpty());
        const QString dataFolder = mDir.filePath(QStringLiteral("full_data-Data"));
        SmallDisk disk(dataFolder, 480 * 1024);
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(mDir.filePath(QStringLiteral("full_data.sqlite")));
        QVERIFY(dest.CreateDatabaseFile());
        dest.SQLExecute(QStringLiteral("CREATE TABLE \"blobs\" (\"b\" BLOB)"));
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(src.connect);
        QVERIFY(odbc.Connect());
        Recorder rec;
        disk.arm();
        const QString destPath = copyOne(odbc, dest, QStringLiteral("blobs"), dataFolder, rec);
        disk.disarm();
        dest.Close();
        odbc.Close();

        QCOMPARE(rec.log.size(), 2);
        QVERIFY2(rec.log[0].startsWith(
                     "Error: The data file of table '\"blobs\"' was not written completely (") &&
                     rec.log[0].size() > 70,
                 qPrintable(rec.log[0]));
        QCOMPARE(rec.log[1], QStringLiteral("Copied 400 rows to table '\"blobs\"'."));
        QCOMPARE(files(dataFolder), QStringList());
        QCOMPARE(sqliteValue(destPath, "SELECT count(*) FROM blobs"), QStringLiteral("400"));
    }

    // The schema folder's disk is full: the statement's file is reported as not written
    // completely and left out, and the table is created all the same.
    void schemaFileDiskFull() {
        fixture::Source src(Driver::SQLite, QStringLiteral("full_schema"), mDir.path());
        QVERIFY(src.exec({"CREATE TABLE wide (first_column_of_it TEXT, second_column_of_it "
                          "TEXT, third_column_of_it TEXT)"})
                    .isEmpty());
        const QString schemaFolder = mDir.filePath(QStringLiteral("full_schema-Schema"));
        SmallDisk disk(schemaFolder, 16 * 1024);
        {
            QFile filler(QDir(schemaFolder).filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            filler.write(QByteArray(64 * 1024, 'x')); // on the small file system: what fits
        }
        const QStringList before = files(schemaFolder);
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(mDir.filePath(QStringLiteral("full_schema.sqlite")));
        QVERIFY(dest.CreateDatabaseFile());
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(src.connect);
        QVERIFY(odbc.Connect());
        Recorder rec;
        tq::migration::FileNames names;
        disk.arm();
        // A file size limit in place of the small file system: the statement is longer.
        if (QFileInfo(QDir(schemaFolder).filePath("filler")).size() == 64 * 1024)
            QSKIP("no small file system can be mounted here");
        const bool created = tq::migration::TableCreator(odbc, dest, rec)
                                 .CreateTable(QStringLiteral("wide"), schemaFolder, true, &names);
        disk.disarm();
        QVERIFY(created);
        QCOMPARE(rec.log.size(), 2);
        QVERIFY2(rec.log[0].startsWith("Error: The schema file of table '\"wide\"' was not "
                                       "written completely (") &&
                     rec.log[0].size() > 75,
                 qPrintable(rec.log[0]));
        QCOMPARE(rec.log[1], QStringLiteral("Table '\"wide\"' created."));
        QCOMPARE(files(schemaFolder), before);
    }

    // A CREATE that fails because a table of the same name in another letter case exists
    // (SQLite's names ignore case) writes its statement to a file of its own.
    void failedCreateKeepsItsOwnSchemaFile() {
        fixture::Source src(Driver::PostgreSQL, QStringLiteral("tq_ft_twins"), mDir.path());
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        QVERIFY(src.exec({R"(CREATE TABLE "Twin" (a INTEGER))", R"(CREATE TABLE "twin" (b TEXT))"})
                    .isEmpty());
        MainWindow w;
        const QString folder = mDir.filePath(QStringLiteral("twins"));
        QVERIFY(QDir().mkpath(folder));
        choose(w, src.connect, QDir(folder).filePath("Twins.sqlite"));
        w.CreateSchemaSQLCheck->click();
        w.DatabaseMigrate_Action();
        QCOMPARE(mMessages,
                 QStringList{QStringLiteral("Migration is complete, with 1 error. See the Log.")});
        const QStringList log = logLines(w);
        QCOMPARE(log.filter("was not created (the destination holds table ").size(), 1);
        const QString schema = QDir(folder).filePath("Twins-Schema");
        QCOMPARE(files(schema).size(), 2);
        QStringList statements;
        for (const QString& f : files(schema))
            statements << QString::fromUtf8(fixture::readBytes(QDir(schema).filePath(f)));
        QCOMPARE(statements.filter(R"(CREATE TABLE "Twin" ("a" INTEGER);)").size(), 1);
        QCOMPARE(statements.filter(R"(CREATE TABLE "twin" ("b" TEXT);)").size(), 1);
        QCOMPARE(log.filter("belongs to another table.").size(), 1);
    }

    // Beyond 100 rejected rows one line counts the rest; the summary counts rows stored.
    void rowErrorsAreCapped() {
        Recorder rec;
        fixture::Source src(Driver::SQLite, QStringLiteral("capped"), mDir.path());
        QVERIFY(src.exec({"CREATE TABLE capped (k TEXT)",
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 160) INSERT INTO capped SELECT CASE WHEN i % 16 = 0 THEN i "
                          "END FROM n"})
                    .isEmpty());
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(mDir.filePath(QStringLiteral("capped.sqlite")));
        QVERIFY(dest.CreateDatabaseFile());
        dest.SQLExecute(QStringLiteral("CREATE TABLE \"capped\" (\"k\" TEXT NOT NULL)"));
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(src.connect);
        QVERIFY(odbc.Connect());
        const QString destPath = copyOne(odbc, dest, QStringLiteral("capped"), {}, rec);
        dest.Close();
        odbc.Close();
        // 150 NULLs rejected, 10 values stored.
        QCOMPARE(rec.log.size(), 102);
        QCOMPARE(rec.log
                     .filter(QRegularExpression("^Error: Row [0-9]+ of table '\"capped\"' was "
                                                "not inserted: NOT NULL constraint failed"))
                     .size(),
                 100);
        QCOMPARE(rec.log[0], QStringLiteral("Error: Row 1 of table '\"capped\"' was not inserted: "
                                            "NOT NULL constraint failed: capped.k (1299)"));
        QCOMPARE(rec.log[100],
                 QStringLiteral("Error: 50 more rows of table '\"capped\"' were not inserted."));
        QCOMPARE(rec.log[101], QStringLiteral("Copied 10 rows to table '\"capped\"'."));
        QCOMPARE(sqliteValue(destPath, "SELECT count(*) FROM capped"), QStringLiteral("10"));
    }

    // The source's server ends the connection part-way through a table: the rows fetched so
    // far are rolled back, the table is said to be not copied and nothing else, no data file
    // is left, and the next table reports its own failure.
    void sourceGoneMidCopy() {
        fixture::Source src(Driver::PostgreSQL, QStringLiteral("tq_ft_gone"), mDir.path());
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        QVERIFY(src.exec({"CREATE TABLE gone (id INTEGER, v TEXT)",
                          "INSERT INTO gone SELECT i, 'v' || i FROM generate_series(1, 20000) i",
                          "CREATE TABLE next (v TEXT)", "INSERT INTO next VALUES ('a')"})
                    .isEmpty());
        const QString dataFolder = mDir.filePath(QStringLiteral("gone-Data"));
        QVERIFY(QDir().mkpath(dataFolder));
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(mDir.filePath(QStringLiteral("gone.sqlite")));
        QVERIFY(dest.CreateDatabaseFile());
        dest.SQLExecute(R"(CREATE TABLE "gone" ("id" INTEGER, "v" TEXT);
                           CREATE TABLE "next" ("v" TEXT))");
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(src.connect);
        QVERIFY(odbc.Connect());
        Recorder rec;
        QString killError = QStringLiteral("<not run>");
        rec.onRow = [&](qint64 row) {
            if (row >= 3000 && killError == QLatin1String("<not run>"))
                killError = fixture::odbcExec(
                    qEnvironmentVariable("TQ_TEST_PG_CONN"),
                    {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                     "'tq_ft_gone' AND pid <> pg_backend_pid()"});
        };
        const QString destPath = copyOne(odbc, dest, QStringLiteral("gone"), dataFolder, rec);
        rec.onRow = {};
        copyOne(odbc, dest, QStringLiteral("next"), dataFolder, rec);
        dest.Close();
        odbc.Close();

        QCOMPARE(killError, QString());
        QCOMPARE(rec.log.size(), 2);
        QVERIFY2(rec.log[0].startsWith("Error: Rows of table '\"gone\"' were not copied ("),
                 qPrintable(rec.log[0]));
        QVERIFY2(rec.log[1].startsWith("Error: Rows of table '\"next\"' were not copied ("),
                 qPrintable(rec.log[1]));
        QCOMPARE(sqliteValue(destPath, "SELECT count(*) FROM gone"), QStringLiteral("0"));
        QCOMPARE(sqliteValue(destPath, "SELECT count(*) FROM next"), QStringLiteral("0"));
        QCOMPARE(files(dataFolder), QStringList());
    }

    // A second connection holds a read lock on the destination when the creation phase
    // commits: the creation is rolled back and said so in one line, no table is marked
    // created or copied, and the closing message counts the error.
    void creationCommitRefused() {
        fixture::Source src(Driver::SQLite, QStringLiteral("locked"), mDir.path());
        QVERIFY(
            src.exec({"CREATE TABLE t1 (v)", "INSERT INTO t1 VALUES (1)", "CREATE TABLE t2 (v)"})
                .isEmpty());
        MainWindow w;
        const QString destPath = mDir.filePath(QStringLiteral("locked.sqlite"));
        choose(w, src.connect, destPath);
        w.MigrateDataCheck->click();

        sqlite3* reader = nullptr;
        connect(w.LogField, &QPlainTextEdit::textChanged, this, [&] {
            if (reader || !w.LogField->toPlainText().contains(QLatin1String("created.")))
                return;
            sqlite3_open(destPath.toUtf8().constData(), &reader);
            sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                         nullptr);
        });
        w.DatabaseMigrate_Action();
        QVERIFY(reader);
        sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(reader);

        const QStringList log = logLines(w);
        QCOMPARE(log.filter(QStringLiteral("Error:")).size(), 1);
        QVERIFY2(log.contains(QStringLiteral("Error: The creation of the tables was rolled back; "
                                             "no table was created (database is locked (5)).")),
                 qPrintable(log.join('\n')));
        QCOMPARE(log.filter(QStringLiteral("Copied")).size(), 0);
        for (int i = 0; i < w.TableList->topLevelItemCount(); ++i)
            QCOMPARE(w.TableList->topLevelItem(i)->data(0, MainWindow::TableCreatedRole),
                     QVariant(false));
        // Neither checked table was created: two errors in one line.
        QCOMPARE(mMessages,
                 QStringList{QStringLiteral("Migration is complete, with 2 errors. See the Log.")});
        QCOMPARE(sqliteValue(destPath, "SELECT count(*) FROM sqlite_master"), QStringLiteral("0"));
    }

    void creationOutOfSpace_data() {
        QTest::addColumn<bool>("mount");
        QTest::addColumn<int>("rollbackLines");
        // A small file system, filled: SQLite undoes each CREATE and keeps the transaction.
        QTest::newRow("disk full") << true << 0;
        // Writes past 1 KiB fail, an I/O error: SQLite ends the transaction at the first CREATE.
        QTest::newRow("file size limit") << false << 1;
    }
    // The destination runs out of space once the run has begun, so the CREATEs fail. Each
    // checked table is one error in the closing message, whether its own line or the
    // rollback's reported it (a table reported by both counts once), and none is marked
    // created.
    void creationOutOfSpace() {
        QFETCH(bool, mount);
        QFETCH(int, rollbackLines);
        fixture::Source src(Driver::SQLite, QStringLiteral("nospace"), mDir.path());
        QVERIFY(src.exec({"CREATE TABLE t1 (v)", "CREATE TABLE t2 (v)", "CREATE TABLE t3 (v)"})
                    .isEmpty());
        const QString folder = mDir.filePath(mount ? "nospace_full" : "nospace_limit");
        QVERIFY(QDir().mkpath(folder));
        if (mount &&
            (!qEnvironmentVariableIsEmpty("TQ_TEST_NO_MOUNT") ||
             QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", folder}) != 0))
            QSKIP("no small file system can be mounted here");
        MainWindow w;
        choose(w, src.connect, QDir(folder).filePath(QStringLiteral("NoSpace.sqlite")));
        // The destination file is made; then, at the start line, the space runs out.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        bool full = false;
        connect(w.LogField, &QPlainTextEdit::textChanged, this, [&] {
            if (full || !w.LogField->toPlainText().startsWith(QLatin1String("Migration Started")))
                return;
            full = true;
            if (mount) {
                QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
                if (filler.open(QIODevice::WriteOnly))
                    filler.write(QByteArray(1024 * 1024, 'x')); // as much as fits
                return;
            }
            rlimit limit = old;
            limit.rlim_cur = 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        w.DatabaseMigrate_Action();
        setrlimit(RLIMIT_FSIZE, &old);
        if (mount)
            QProcess::execute("umount", {folder});

        QVERIFY(full);
        const QStringList log = logLines(w);
        QVERIFY2(log.filter(QStringLiteral("Error: The creation of the tables was rolled back; no "
                                           "table was created ("))
                         .size() == rollbackLines,
                 qPrintable(log.join('\n')));
        for (int i = 0; i < w.TableList->topLevelItemCount(); ++i)
            QCOMPARE(w.TableList->topLevelItem(i)->data(0, MainWindow::TableCreatedRole),
                     QVariant(false));
        QCOMPARE(mMessages,
                 QStringList{QStringLiteral("Migration is complete, with 3 errors. See the Log.")});
    }

    // Table names that clean to the same file name, on every driver: each table gets a schema
    // and a data file of its own, and each renamed file is named in one line.
    void collidingFileNames_data() {
        QTest::addColumn<Driver>("driver");
        QTest::newRow("sqlite") << Driver::SQLite;
        QTest::newRow("postgres") << Driver::PostgreSQL;
        QTest::newRow("mariadb") << Driver::MariaDB;
    }
    void collidingFileNames() {
        QFETCH(Driver, driver);
        fixture::Source src(driver, "tq_ft_names_" + fixture::name(driver), mDir.path());
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        const QStringList names{"a.b", "a_b", "a*b", "a&b", "a,b", "a?b", "a\"b", "ab"};
        QStringList ddl;
        for (const QString& name : names) {
            const QString q =
                driver == Driver::MariaDB ? '`' + name + '`' : tq::migration::Quote(name);
            ddl << "CREATE TABLE " + q + " (v VARCHAR(10))"
                << "INSERT INTO " + q + " VALUES ('" + QString(name).replace("'", "''") + "')";
        }
        const QString error = src.exec(ddl);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        MainWindow w;
        const QString folder = mDir.filePath("names_" + fixture::name(driver));
        QVERIFY(QDir().mkpath(folder));
        choose(w, src.connect, QDir(folder).filePath("Names.sqlite"));
        QCOMPARE(w.TableList->topLevelItemCount(), names.size());
        w.MigrateDataCheck->click();
        w.CreateDataFilesCheck->click();
        w.CreateSchemaSQLCheck->click();
        w.DatabaseMigrate_Action();
        QCOMPARE(mMessages, QStringList{QStringLiteral("Migration is complete.")});

        // Every table's statement in a schema file of its own, every table's row in a data
        // file of its own.
        const QString schema = QDir(folder).filePath("Names-Schema");
        const QString data = QDir(folder).filePath("Names-Data");
        QCOMPARE(files(schema).size(), names.size());
        QCOMPARE(files(data).size(), names.size());
        QStringList statements, rows;
        for (const QString& f : files(schema))
            statements << QString::fromUtf8(fixture::readBytes(QDir(schema).filePath(f)));
        for (const QString& f : files(data))
            rows << QString::fromUtf8(fixture::readBytes(QDir(data).filePath(f)));
        for (const QString& name : names) {
            QCOMPARE(statements.filter("CREATE TABLE " + tq::migration::Quote(name) + " (").size(),
                     1);
            QVERIFY2(rows.contains(name + "\t\n"), qPrintable(name));
        }
        QVERIFY(files(schema).contains("a_b 6.sql") && files(schema).contains("ab 2.sql"));
        QVERIFY(files(data).contains("a_b 6.txt") && files(data).contains("ab 2.txt"));

        // One line per renamed file: five of six "a_b" and one of two "ab", in each folder.
        const QStringList log = logLines(w);
        const QStringList renamed = log.filter(QStringLiteral("belongs to another table."));
        QCOMPARE(renamed.size(), 12);
        QCOMPARE(renamed
                     .filter(QRegularExpression("^The schema file of table '.*' is named 'a_b "
                                                "[2-6]\\.sql', because 'a_b\\.sql' belongs"))
                     .size(),
                 5);
        QCOMPARE(renamed
                     .filter(QRegularExpression("^The data file of table '.*' is named 'ab 2\\."
                                                "txt', because 'ab\\.txt' belongs"))
                     .size(),
                 1);
    }

    // Choosing the SQLite source's own file as the destination (by its name or through a
    // link) is refused with a message: the source stays whole, the earlier choice stays.
    void sourceIsNotTheDestination_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the file") << false;
        QTest::newRow("a link to it") << true;
    }
    void sourceIsNotTheDestination() {
        QFETCH(bool, throughLink);
        fixture::Source src(Driver::SQLite, QStringLiteral("own"), mDir.path());
        QVERIFY(src.exec({"CREATE TABLE t (v)", "INSERT INTO t VALUES (1)"}).isEmpty());
        MainWindow w;
        const QString earlier = mDir.filePath(QStringLiteral("earlier.sqlite"));
        choose(w, src.connect, earlier);
        QVERIFY(mMessages.isEmpty());

        QString chosen = src.sqlitePath;
        if (throughLink) {
            chosen = mDir.filePath(QStringLiteral("link-to-own.sqlite"));
            QFile::remove(chosen);
            QVERIFY(QFile::link(src.sqlitePath, chosen));
        }
        mSaveAnswer = chosen;
        w.MainToolbar1->DestinationDBButton->trigger();
        QCOMPARE(mMessages.size(), 1);
        QVERIFY2(mMessages[0].contains(QLatin1String("is the source database")),
                 qPrintable(mMessages[0]));
        QCOMPARE(fixture::readTable(src.sqlitePath, "t").size(), 1);
        QVERIFY(QFileInfo::exists(chosen));
        QCOMPARE(MainWindowTestAccess::sqliteFile(w), earlier);
        QCOMPARE(w.DestinationDBText->text(), QStringLiteral("earlier.sqlite"));
    }

    // A destination that cannot be made ends the run before it starts, with a message that
    // says why; no log line, no folder, no file left behind.
    void destinationCannotBeMade_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("no space") << "full";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("data folder name taken by a file") << "data-file";
    }
    void destinationCannotBeMade() {
        QFETCH(QString, kind);
        fixture::Source src(Driver::SQLite, QStringLiteral("unmade"), mDir.path());
        QVERIFY(src.exec({"CREATE TABLE t (v)"}).isEmpty());
        const QString folder = mDir.filePath("unmade_" + kind);
        QVERIFY(QDir().mkpath(folder));
        QString dest = QDir(folder).filePath(QStringLiteral("Dest.sqlite"));
        // What failed, an empty line, the reason.
        QString expected = QStringLiteral("The destination database '") + dest +
                           QStringLiteral("' could not be created.\n\n");
        std::unique_ptr<SmallDisk> disk;
        bool mounted = false;
        if (kind == QLatin1String("read-only")) {
            if (geteuid() == 0)
                mounted = QProcess::execute(
                              "mount", {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", folder}) == 0;
            else
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            if (geteuid() == 0 && !mounted)
                QSKIP("root ignores permissions, and no read-only file system can be mounted");
        } else if (kind == QLatin1String("full")) {
            if (!qEnvironmentVariableIsEmpty("TQ_TEST_NO_MOUNT") ||
                QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", folder}) != 0)
                QSKIP("no small file system can be mounted here");
            mounted = true;
            QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            filler.write(QByteArray(64 * 1024, 'x')); // as much as fits
            filler.close();
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(dest));
        } else {
            QFile taken(QDir(folder).filePath(QStringLiteral("Dest-Data")));
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.close();
            expected = QStringLiteral("The folder '") + taken.fileName() +
                       QStringLiteral("' could not be made.\n\nA file of that name is there.");
        }
        const QStringList before = files(folder);

        MainWindow w;
        choose(w, src.connect, dest);
        w.MigrateDataCheck->click();
        w.CreateDataFilesCheck->click();
        w.LogField->setPlainText(QStringLiteral("before"));
        w.DatabaseMigrate_Action();
        const QStringList after = files(folder);
        if (mounted)
            QProcess::execute("umount", {folder});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(mMessages.size(), 1);
        if (kind == QLatin1String("data-file"))
            QCOMPARE(mMessages[0], expected);
        else
            QVERIFY2(mMessages[0].startsWith(expected) && mMessages[0].size() > expected.size() + 4,
                     qPrintable(mMessages[0]));
        // What to change, not only SQLite's "unable to open".
        if (kind == QLatin1String("read-only"))
            QVERIFY2(mMessages[0].contains(mounted ? "its folder: Read-only file system"
                                                   : "its folder: Permission denied"),
                     qPrintable(mMessages[0]));
        if (kind == QLatin1String("folder"))
            QVERIFY2(mMessages[0].contains("it is a folder"), qPrintable(mMessages[0]));
        QCOMPARE(w.LogField->toPlainText(), QStringLiteral("before"));
        QCOMPARE(w.MigratePanel->currentIndex(), 0);
        QCOMPARE(after, before);
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Dest-Data"))) ||
                kind == QLatin1String("data-file"));
    }

    // A copy killed mid-table: the destination passes its integrity check and holds none of
    // the table's rows, and no data file stands under the table's name.
    void killedRun() {
        fixture::Source src(Driver::SQLite, QStringLiteral("killed"), mDir.path());
        QVERIFY(src.exec({"CREATE TABLE k (id INTEGER, v TEXT)",
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 100000) INSERT INTO k SELECT i, printf('%050d', i) FROM n"})
                    .isEmpty());
        const QString dataFolder = mDir.filePath(QStringLiteral("killed-Data"));
        QVERIFY(QDir().mkpath(dataFolder));
        const QString destPath = mDir.filePath(QStringLiteral("killed.sqlite"));
        QProcess child;
        child.start(QStringLiteral(TQ_COPY_CHILD),
                    {src.connect, destPath, R"(CREATE TABLE "k" ("id" INTEGER, "v" TEXT))", "k",
                     dataFolder, "60000"});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        while (!out.contains("waiting\n") && child.state() == QProcess::Running &&
               child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        QVERIFY2(out.contains("waiting\n"), out.constData());
        // Under way: 60000 of 100000 rows read. The data file's temporary may have no name
        // at all (O_TMPFILE), so it need not show in the folder.
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QCOMPARE(sqliteValue(destPath, "PRAGMA integrity_check"), QStringLiteral("ok"));
        QCOMPARE(sqliteValue(destPath, "SELECT count(*) FROM k"), QStringLiteral("0"));
        QVERIFY2(!files(dataFolder).contains(QStringLiteral("k.txt")),
                 qPrintable(files(dataFolder).join(", ")));
    }

    // Row counts past 2^31: the bar's int range takes them scaled, in proportion.
    void progressBeyond32Bits() {
        QLabel status;
        QProgressBar bar;
        {
            MainWindowReporter reporter([](const QString&, qint64) {}, &status, &bar, 1);
            reporter.SetProgressMaximum(6'000'000'000);
            reporter.SetProgressValue(3'000'000'000);
        }
        QVERIFY(bar.maximum() > 1'000'000'000);
        QCOMPARE(bar.value(), bar.maximum() / 2);
    }
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
