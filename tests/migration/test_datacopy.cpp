// The data-copy engine without a window: a SQLite file read through the SQLite3 ODBC driver
// as the source, a real SQLite destination, and the data files byte for byte.
#include "../platform/OdbcDrivers.h"
#include "migration/DataCopier.h"
#include "migration/MigrationReporter.h"
#include "migration/Names.h"
#include "migration/OutputFiles.h"
#include "migration/TableCreator.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/text/Base64.h"
#include "platform/text/TextEncodings.h"
#include "test_migrate_fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using tq::migration::DataCopier;
// Lets fixture::Driver be a QTest data column, as in manyBlocksInOrder_data.
Q_DECLARE_METATYPE(fixture::Driver)

namespace {

// Keeps what the copier reports: maximum and value start at -1, so a test can tell whether they
// were ever set, and values counts the progress updates.
struct Recorder final : tq::migration::MigrationReporter {
    QStringList log;
    QStringList counted; // the lines that count errors
    qint64 errors = 0;
    qint64 maximum = -1;
    qint64 value = -1;
    int values = 0;
    void Log(const QString& m) override { log << m; }
    // An error line goes to counted and adds its count to errors, and it also goes through Log so
    // that log holds every line in the order it came.
    void LogError(const QString& m, qint64 n) override {
        counted << m;
        errors += n;
        Log(m);
    }
    void SetStatus(const QString&) override {}
    void SetProgressMaximum(qint64 m) override { maximum = m; }
    void SetProgressValue(qint64 v) override {
        value = v;
        ++values;
    }
};

} // namespace

class TestDataCopy : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;

    // Copies one table of a SQLite source whose statements are given into a destination
    // made by destSql, with the data file in a "-Data" folder; returns the destination path.
    QString copy(const QString& testName, const QStringList& sourceSql, const QString& destSql,
                 const QString& table, Recorder& rec, int encodingIndex = 0,
                 const QString& dataFolder = QStringLiteral("<default>")) {
        // A failing source statement is only warned about; the copy still runs and the test's own
        // comparisons decide the outcome.
        fixture::Source source(fixture::Driver::SQLite, testName, mDir.path());
        const QString error = source.exec(sourceSql);
        if (!error.isEmpty())
            qWarning() << "source fixture:" << error;
        const QString destPath = mDir.filePath(testName + QStringLiteral(".sqlite"));
        // Removes any earlier file first, so the destination holds only what destSql and this copy
        // put there.
        QFile::remove(destPath);
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(destPath);
        // An empty return means setup failed; every caller checks for it with !dest.isEmpty().
        if (!dest.CreateDatabaseFile())
            return {};
        dest.SQLExecute(destSql);
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(source.connect);
        if (!odbc.Connect())
            return {};
        DataCopier::Options options;
        // The copier quotes table names according to this DBMS name (see SelectName).
        options.dbmsType = odbc.DBMS();
        options.encodingIndex = encodingIndex;
        // The "<default>" marker tells an omitted argument apart from a folder that is passed
        // explicitly; omitted gives "<testName>-Data".
        options.dataFolder =
            dataFolder == QLatin1String("<default>") ? dataDir(testName) : dataFolder;
        DataCopier(odbc, dest, rec).CopyData(table, options);
        odbc.Close();
        dest.Close();
        return destPath;
    }
    QString dataDir(const QString& testName) {
        const QString path = mDir.filePath(testName + QStringLiteral("-Data"));
        // The result of mkpath is not checked here; a missing folder shows up later as a missing
        // data file.
        QDir().mkpath(path);
        return path;
    }

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void selectName_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("dbms");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("expected");
        // Access gets brackets whatever quote character is given and whatever the case of its
        // name; others wrap the name in the given quote and double that quote inside, so "a`b;
        // DROP TABLE x" stays one identifier; a blank or empty quote leaves the name bare.
        QTest::newRow("access") << "Order Details"
                                << "Access"
                                << "`"
                                << "[Order Details]";
        QTest::newRow("access any case") << "T"
                                         << "ACCESS"
                                         << "\""
                                         << "[T]";
        QTest::newRow("double quote") << "Order Details"
                                      << "PostgreSQL"
                                      << "\""
                                      << "\"Order Details\"";
        QTest::newRow("quote doubled") << "say \"hi\""
                                       << "SQLite"
                                       << "\""
                                       << "\"say \"\"hi\"\"\"";
        QTest::newRow("backtick") << "a`b; DROP TABLE x"
                                  << "MariaDB"
                                  << "`"
                                  << "`a``b; DROP TABLE x`";
        QTest::newRow("no quote character") << "plain"
                                            << "Other"
                                            << " "
                                            << "plain";
        QTest::newRow("quote unknown") << "plain"
                                       << "Other"
                                       << ""
                                       << "plain";
    }
    void selectName() {
        QFETCH(QString, table);
        QFETCH(QString, dbms);
        QFETCH(QString, quote);
        QFETCH(QString, expected);
        QCOMPARE(DataCopier::SelectName(table, dbms, quote), expected);
    }

    // NULLs, empty values, a TAB inside a value, non-ASCII text and blobs: the destination
    // gets each as it was, the data file one tab-delimited line per row.
    void valuesAndDataFile() {
        const QByteArray blob100 = fixture::allBytes().left(100);
        Recorder rec;
        // Row 1: text and a 100-byte blob; row 2: NULL, a value holding a TAB, NULL; row 3: empty
        // text, non-ASCII text and an empty blob.
        const QString dest = copy(
            QStringLiteral("values"),
            {QStringLiteral("CREATE TABLE \"dc small\" (a TEXT, b TEXT, c BLOB)"),
             QStringLiteral("INSERT INTO \"dc small\" VALUES ('x', 'y', X'%1')")
                 .arg(QString::fromLatin1(blob100.toHex())),
             QStringLiteral("INSERT INTO \"dc small\" VALUES (NULL, 'z' || char(9) || 'w', NULL)"),
             QStringLiteral("INSERT INTO \"dc small\" VALUES ('', 'é', X'')")},
            QStringLiteral("CREATE TABLE \"dc small\" (\"a\" TEXT, \"b\" TEXT, \"c\" BLOB)"),
            QStringLiteral("dc small"), rec);
        QVERIFY(!dest.isEmpty());
        // The log names the table in its quoted form.
        QCOMPARE(rec.log, QStringList{QStringLiteral("Copied 3 rows to table '\"dc small\"'.")});
        QCOMPARE(rec.maximum, 3);
        QCOMPARE(rec.value, 3);
        QCOMPARE(rec.values, 1); // once a block of rows

        // Empty text must stay SQLITE_TEXT rather than become NULL, and X'' must stay a
        // zero-length BLOB.
        const auto rows = fixture::readTable(dest, QStringLiteral("\"dc small\""));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0][0].bytes, QByteArray("x"));
        QCOMPARE(rows[0][2].type, SQLITE_BLOB);
        QCOMPARE(rows[0][2].bytes, blob100);
        QCOMPARE(rows[1][0].type, SQLITE_NULL);
        QCOMPARE(rows[1][1].bytes, QByteArray("z\tw"));
        QCOMPARE(rows[1][2].type, SQLITE_NULL);
        QCOMPARE(rows[2][0].type, SQLITE_TEXT);
        QCOMPARE(rows[2][0].bytes, QByteArray());
        QCOMPARE(rows[2][1].bytes, QByteArray("é"));
        QCOMPARE(rows[2][2].type, SQLITE_BLOB);
        QCOMPARE(rows[2][2].bytes.size(), 0);

        // 100 bytes give 136 Base64 characters: a line of 76, CR LF, a line of 60.
        const QByteArray b64 = blob100.toBase64();
        QCOMPARE(b64.size(), 136);
        // Each value is followed by a TAB and each row ends in "\n"; NULL and empty values both
        // write nothing, so row 2 starts with a TAB; the TAB inside "z\tw" is written as it is;
        // the blob is written as Base64 in lines of 76.
        const QByteArray expected = "x\ty\t" + b64.left(76) + "\r\n" + b64.mid(76) + "\t\n" +
                                    "\tz\tw\t\t\n" + "\t" + QByteArray("é") + "\t\t\n";
        // The data file is named after the table, keeping the blank.
        QCOMPARE(fixture::readBytes(mDir.filePath("values-Data/dc small.txt")), expected);
    }

    // The second of three inserts is rejected: one "Error:" line, the two rows stored
    // counted, all three written to the file.
    void failingInsert() {
        Recorder rec;
        const QString dest =
            copy(QStringLiteral("failing"),
                 {QStringLiteral("CREATE TABLE dc_fail (k TEXT PRIMARY KEY, v TEXT)"),
                  QStringLiteral("INSERT INTO dc_fail VALUES ('a', '1'), (NULL, '2'), ('c', '3')")},
                 QStringLiteral("CREATE TABLE \"dc_fail\" (\"k\" TEXT NOT NULL PRIMARY KEY, "
                                "\"v\" TEXT)"),
                 QStringLiteral("dc_fail"), rec);
        QVERIFY(!dest.isEmpty());
        QCOMPARE(rec.log.size(), 2);
        // The line gives the row number, the key column and its value, SQLite's message and its
        // extended result code.
        QCOMPARE(rec.log[0],
                 QStringLiteral("Error: Row 2 of table '\"dc_fail\"' (k = NULL) was not "
                                "inserted: NOT NULL constraint failed: dc_fail.k (1299)"));
        QCOMPARE(rec.log[1], QStringLiteral("Copied 2 rows to table '\"dc_fail\"'."));
        QCOMPARE(fixture::readTable(dest, "dc_fail").size(), 2);
        // The rejected row is still written to the file, its NULL key as an empty field.
        QCOMPARE(fixture::readBytes(mDir.filePath("failing-Data/dc_fail.txt")),
                 QByteArray("a\t1\t\n\t2\t\nc\t3\t\n"));
    }

    void emptyTable() {
        Recorder rec;
        const QString dest =
            copy(QStringLiteral("empty"), {QStringLiteral("CREATE TABLE dc_empty (v TEXT)")},
                 QStringLiteral("CREATE TABLE \"dc_empty\" (\"v\" TEXT)"),
                 QStringLiteral("dc_empty"), rec);
        QVERIFY(!dest.isEmpty());
        // Progress gets a maximum of 0 and no value updates, and the data file exists but is
        // empty; this is what tableTheSourceRejects must not look like.
        QCOMPARE(rec.log, QStringList{QStringLiteral("Copied 0 rows to table '\"dc_empty\"'.")});
        QCOMPARE(rec.maximum, 0);
        QCOMPARE(rec.values, 0);
        QCOMPARE(fixture::readBytes(mDir.filePath("empty-Data/dc_empty.txt")), QByteArray());
    }

    // Names that break an unquoted SELECT: a blank, a quote, a reserved word.
    void awkwardTableNames_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fileName");
        // A reserved word keeps its name in the file; in the other rows the apostrophe, dot and
        // slash become "_" and the double quotes are dropped, e.g. "it's \"x\"" gives "it_s
        // x.txt".
        QTest::newRow("reserved word") << "order"
                                       << "order.txt";
        QTest::newRow("quote and blank") << "it's \"x\""
                                         << "it_s x.txt";
        QTest::newRow("dot and slash") << "a.b/c"
                                       << "a_b_c.txt";
    }
    void awkwardTableNames() {
        QFETCH(QString, table);
        QFETCH(QString, fileName);
        // The quoted form is used in both sets of SQL, in the expected log line and in readTable.
        const QString q = tq::migration::Quote(table);
        const QString test = QStringLiteral("awkward_") + QTest::currentDataTag();
        Recorder rec;
        // simplified().replace(' ', '_') turns a tag such as "quote and blank" into
        // "awkward_quote_and_blank", so source, destination and folder names have no blanks.
        const QString dest =
            copy(test.simplified().replace(' ', '_'),
                 {"CREATE TABLE " + q + " (v TEXT)", "INSERT INTO " + q + " VALUES ('one')"},
                 "CREATE TABLE " + q + " (\"v\" TEXT)", table, rec);
        QVERIFY(!dest.isEmpty());
        QCOMPARE(rec.log, QStringList{"Copied 1 rows to table '" + q + "'."});
        QCOMPARE(fixture::readTable(dest, q).size(), 1);
        QCOMPARE(fixture::readBytes(
                     mDir.filePath(test.simplified().replace(' ', '_') + "-Data/" + fileName)),
                 QByteArray("one\t\n"));
    }

    // The source cannot count the table: one line that says so, no rows, and no data file
    // that would pass for an empty table.
    void tableTheSourceRejects() {
        Recorder rec;
        const QString dest =
            copy(QStringLiteral("missing"), {QStringLiteral("CREATE TABLE other (v TEXT)")},
                 QStringLiteral("CREATE TABLE \"dc_missing\" (\"v\" TEXT)"),
                 QStringLiteral("dc_missing"), rec);
        QVERIFY(!dest.isEmpty());
        QCOMPARE(rec.log.size(), 1);
        // The parentheses hold the driver's message; the size check only ensures there is one.
        QVERIFY2(rec.log[0].startsWith("Error: Rows of table '\"dc_missing\"' were not copied (") &&
                     rec.log[0].endsWith(").") && rec.log[0].size() > 60,
                 qPrintable(rec.log[0]));
        // The maximum is never set, and no data file is left in the folder at all.
        QCOMPARE(rec.maximum, -1);
        QCOMPARE(QDir(mDir.filePath("missing-Data")).entryList(QDir::Files), QStringList());
    }

    // A table this run writes no file for keeps none of an earlier run's: the file is removed,
    // and a line says so. The table creation's schema file and the copy's data file alike.
    void earlierFileRemoved_data() {
        QTest::addColumn<bool>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("failure");
        QTest::newRow("schema, table not described")
            << true << "dc_gone"
            << "Error: Table '\"dc_gone\"' was not created ([42S02]";
        QTest::newRow("data, table not described")
            << false << "dc_gone"
            << "Error: Rows of table '\"dc_gone\"' were not copied ([42S02]";
        // The view is described but its rows cannot be selected; its failure line is checked only
        // up to the parenthesis, with no SQLSTATE.
        QTest::newRow("data, rows not selected")
            << false << "dc_view"
            << "Error: Rows of table '\"dc_view\"' were not copied (";
    }
    void earlierFileRemoved() {
        QFETCH(bool, schema);
        QFETCH(QString, table);
        QFETCH(QString, failure);
        // QTemporaryDir lives across the data rows, so a counter gives each row its own source,
        // folder and destination.
        static int run = 0;
        const QString test = QStringLiteral("earlier%1").arg(++run);
        fixture::Source source(fixture::Driver::SQLite, test, mDir.path());
        // A view whose table is gone: described, but its rows cannot be selected.
        QCOMPARE(
            source.exec({"CREATE TABLE dc_base (v TEXT)",
                         "CREATE VIEW dc_view AS SELECT v FROM dc_base", "DROP TABLE dc_base"}),
            QString());
        const QString folder = dataDir(test);
        const QString fileName = table + (schema ? ".sql" : ".txt");
        const QString other = QDir(folder).filePath(QStringLiteral("other.txt"));
        // Places a stale file under the name this run would write and an unrelated file; only the
        // first must go.
        for (const QString& path : {QDir(folder).filePath(fileName), other}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("from an earlier run\n");
        }
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(mDir.filePath(test + QStringLiteral(".sqlite")));
        QVERIFY(dest.CreateDatabaseFile());
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(source.connect);
        QVERIFY(odbc.Connect());
        Recorder rec;
        tq::migration::FileNames names;
        if (schema)
            QVERIFY(!tq::migration::TableCreator(odbc, dest, rec)
                         .CreateTable(table, folder, true, &names));
        else
            DataCopier(odbc, dest, rec).CopyData(table, {odbc.DBMS(), folder, 0, &names});
        // Two lines: the failure first, then the removal notice naming the file's kind, its name
        // and the quoted table.
        QCOMPARE(rec.log.size(), 2);
        QVERIFY2(rec.log[0].startsWith(failure), qPrintable(rec.log[0]));
        QCOMPARE(rec.log[1], QStringLiteral("The %1 file '%2' of an earlier run was removed: table "
                                            "'\"%3\"' has none from this run.")
                                 .arg(schema ? "schema" : "data", fileName, table));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(fileName)));
        // The unrelated file in the same folder is left in place.
        QVERIFY(QFileInfo::exists(other));
    }

    // Bytes stored in a single-byte encoding are read in that encoding: the destination and
    // the file get UTF-8.
    void singleByteEncoding() {
        const int latin1 = tq::text::KnownEncodings().indexOf(QStringLiteral("ISO-8859-1"));
        // Index 0 is the default used by the other tests; a positive index shows the encoding is
        // present and is not the default.
        QVERIFY(latin1 > 0);
        Recorder rec;
        const QString dest =
            copy(QStringLiteral("latin1"),
                 {QStringLiteral("CREATE TABLE dc_latin (v TEXT)"),
                  QStringLiteral("INSERT INTO dc_latin VALUES (CAST(X'4772FCDF65' AS TEXT))")},
                 QStringLiteral("CREATE TABLE \"dc_latin\" (\"v\" TEXT)"),
                 QStringLiteral("dc_latin"), rec, latin1);
        QVERIFY(!dest.isEmpty());
        const auto rows = fixture::readTable(dest, "dc_latin");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].bytes, QByteArray("Grüße"));
        QCOMPARE(fixture::readBytes(mDir.filePath("latin1-Data/dc_latin.txt")),
                 QByteArray("Grüße\t\n"));
    }

    void dataFileUnavailable_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder gone") << "no/such/folder"
                                     << "No such file or directory";
        // The reasons are matched with contains against the system's error text.
        QTest::newRow("a folder of the file's name") << "taken"
                                                     << "Filename refers to a directory";
    }
    // The data file cannot be created: one counted line names the file and says why, and
    // every row is copied anyway.
    void dataFileUnavailable() {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        static int run = 0;
        const QString test = QStringLiteral("nofile%1").arg(++run);
        const QString file = QDir(mDir.filePath(test + '/' + folder)).filePath("dc_nofile.txt");
        if (folder == QLatin1String("taken"))
            QVERIFY(QDir().mkpath(file));
        Recorder rec;
        const QString dest = copy(test,
                                  {QStringLiteral("CREATE TABLE dc_nofile (v TEXT)"),
                                   QStringLiteral("INSERT INTO dc_nofile VALUES ('1'), ('2')")},
                                  QStringLiteral("CREATE TABLE \"dc_nofile\" (\"v\" TEXT)"),
                                  QStringLiteral("dc_nofile"), rec, 0, QFileInfo(file).path());
        QVERIFY(!dest.isEmpty());
        const QString line = QStringLiteral("Error: Could not create output file: ") + file;
        QCOMPARE(rec.log.size(), 2);
        QVERIFY2(rec.log[0].startsWith(line) && rec.log[0].contains(reason),
                 qPrintable(rec.log[0]));
        QCOMPARE(rec.log[1], QStringLiteral("Copied 2 rows to table '\"dc_nofile\"'."));
        // Only the file error is counted; the "Copied" line is not, so errors is 1.
        QCOMPARE(rec.counted, rec.log.mid(0, 1));
        QCOMPARE(rec.errors, 1);
        QCOMPARE(fixture::readTable(dest, "dc_nofile").size(), 2);
        QCOMPARE(QFileInfo(file).isFile(), false);
    }

    // The destination refuses the commit (a deferred foreign key): the table is reported as
    // not copied, not as copied, and the next table through the same destination is not
    // swallowed by the failed transaction.
    void commitRefused() {
        fixture::Source source(fixture::Driver::SQLite, QStringLiteral("commit"), mDir.path());
        QCOMPARE(source.exec({QStringLiteral("CREATE TABLE dc_child (p INTEGER)"),
                              QStringLiteral("INSERT INTO dc_child VALUES (1), (2)"),
                              QStringLiteral("CREATE TABLE dc_next (v TEXT)"),
                              QStringLiteral("INSERT INTO dc_next VALUES ('a'), ('b'), ('c')")}),
                 QString());
        const QString destPath = mDir.filePath(QStringLiteral("commit.sqlite"));
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(destPath);
        QVERIFY(dest.CreateDatabaseFile());
        // Foreign keys are enforced and deferred: the inserts succeed and the check runs at
        // commit, which fails because dc_parent is empty.
        dest.SQLExecute(QStringLiteral(
            "PRAGMA foreign_keys = ON; CREATE TABLE dc_parent (id INTEGER PRIMARY KEY); "
            "CREATE TABLE \"dc_child\" (\"p\" INTEGER REFERENCES dc_parent (id) DEFERRABLE "
            "INITIALLY DEFERRED); CREATE TABLE \"dc_next\" (\"v\" TEXT)"));
        QVERIFY2(!dest.Error(), qPrintable(dest.ErrorMessage()));
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(source.connect);
        QVERIFY(odbc.Connect());
        Recorder rec;
        DataCopier copier(odbc, dest, rec);
        // Both copies go through one copier and one destination; the second succeeding with 3 rows
        // shows the failed transaction no longer holds it.
        copier.CopyData(QStringLiteral("dc_child"), {odbc.DBMS(), {}, 0});
        copier.CopyData(QStringLiteral("dc_next"), {odbc.DBMS(), {}, 0});
        odbc.Close();
        dest.Close();

        QCOMPARE(rec.log.size(), 2);
        QVERIFY2(rec.log[0].startsWith("Error: Rows of table '\"dc_child\"' were not copied (") &&
                     rec.log[0].contains("FOREIGN KEY"),
                 qPrintable(rec.log[0]));
        QCOMPARE(rec.log[1], QStringLiteral("Copied 3 rows to table '\"dc_next\"'."));
        // None of dc_child's rows remain after the refused commit.
        QCOMPARE(fixture::readTable(destPath, "dc_child").size(), 0);
        QCOMPARE(fixture::readTable(destPath, "dc_next").size(), 3);
    }

    // A table of many blocks, read on a thread of its own and inserted in statements of many
    // rows: every row arrives, in order; rows the destination refuses are logged one by one
    // in row order while the rest of their statements is stored; the data file holds every
    // row; and no thread is left behind.
    void manyBlocksInOrder_data() {
        QTest::addColumn<fixture::Driver>("driver");
        QTest::newRow("sqlite") << fixture::Driver::SQLite;
        QTest::newRow("postgres") << fixture::Driver::PostgreSQL;
    }
    void manyBlocksInOrder() {
        QFETCH(fixture::Driver, driver);
        constexpr int kRows = 25000;
        fixture::Source source(driver, QStringLiteral("tq_dc_blocks"), mDir.path());
        if (!source.available())
            TQ_SKIP_WITHOUT_SERVER();
        // Both dialects give ids 1 to kRows with v = 'v' followed by the id.
        const QString series =
            driver == fixture::Driver::SQLite
                ? QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL "
                                 "SELECT i + 1 FROM s WHERE i < %1) "
                                 "SELECT i, 'v' || i FROM s")
                : QStringLiteral("SELECT i, 'v' || i FROM generate_series(1, %1) i");
        QCOMPARE(source.exec({QStringLiteral("CREATE TABLE dc_blocks (id INTEGER, v VARCHAR(20))"),
                              QStringLiteral("INSERT INTO dc_blocks ") + series.arg(kRows)}),
                 QString());
        const QString destPath = mDir.filePath(QStringLiteral("blocks_") + fixture::name(driver) +
                                               QStringLiteral(".sqlite"));
        QFile::remove(destPath);
        tq::sqlite::SQLiteDatabase dest;
        dest.SetDatabaseFile(destPath);
        QVERIFY(dest.CreateDatabaseFile());
        // Every 5000th row from the 7th on breaks a rule of the destination's.
        dest.SQLExecute(QStringLiteral("CREATE TABLE \"dc_blocks\" (\"id\" INTEGER CHECK "
                                       "(\"id\" % 5000 <> 7), \"v\" TEXT)"));
        QVERIFY2(!dest.Error(), qPrintable(dest.ErrorMessage()));
        tq::odbc::OdbcDatabase odbc;
        odbc.SetDataSource(source.connect);
        QVERIFY(odbc.Connect());
        // Reads the thread count from Linux's /proc/self/status, or -1 when the line is absent;
        // equal counts before and after show the reading thread has ended.
        const auto threads = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Threads:"))
                    return line.mid(8).trimmed().toInt();
            return -1;
        };
        const int threadsBefore = threads();
        Recorder rec;
        const QString folder = dataDir(QStringLiteral("blocks_") + fixture::name(driver));
        DataCopier(odbc, dest, rec).CopyData(QStringLiteral("dc_blocks"), {odbc.DBMS(), folder, 0});
        QCOMPARE(threads(), threadsBefore);
        odbc.Close();
        dest.Close();

        // Five rejected rows, each on its own line, then the "Copied" line.
        QCOMPARE(rec.log.size(), 6);
        for (int k = 0; k < 5; ++k)
            QVERIFY2(rec.log[k].startsWith(QLatin1String("Error:")) &&
                         rec.log[k].contains(QLatin1String("CHECK")),
                     qPrintable(rec.log[k]));
        QCOMPARE(rec.maximum, kRows);
        QCOMPARE(rec.value, kRows);
        const auto rows = fixture::readTable(destPath, QStringLiteral("dc_blocks"));
        QCOMPARE(rows.size(), kRows - 5);
        // Walks the expected ids in order, skipping each rejected id, so any row out of order
        // fails the comparison.
        int expected = 1;
        for (const auto& row : rows) {
            if (expected % 5000 == 7)
                ++expected;
            QCOMPARE(row[0].integer, expected);
            QCOMPARE(row[1].bytes, "v" + QByteArray::number(expected));
            ++expected;
        }
        const QList<QByteArray> lines =
            fixture::readBytes(folder + QStringLiteral("/dc_blocks.txt")).split('\n');
        // The last line ends in "\n", so splitting gives kRows + 1 parts; the file holds the
        // rejected rows as well.
        QCOMPARE(lines.size(), kRows + 1);
        // Index 4999 is row 5000.
        QCOMPARE(lines[4999], QByteArray("5000\tv5000\t"));
        QCOMPARE(lines[kRows - 1], "25000\tv25000\t");
    }
};

// No widgets are needed here, so the application is made without a GUI.
QTEST_GUILESS_MAIN(TestDataCopy)
#include "test_datacopy.moc"
