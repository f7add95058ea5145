/*
 * Exercises SQLiteDatabase against real database files in one temporary folder. It checks what
 * reached disk by reopening each file read-only through the plain sqlite3 API in ReadBack, so the
 * wrapper's own reading code plays no part in the result. Each test builds a DatabaseRecord or a
 * flat vector of BoundValue, inserts it and closes the database, then compares the "type:value"
 * strings ReadBack returns. Each data-driven slot pairs with a *_data slot that supplies one row
 * per run. The error tests rely on Error and ErrorMessage describing only the latest call.
 */
#include "platform/sqlite/SQLiteDatabase.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace tq::sqlite;

namespace {
// Reads one value back with the plain C API: "type:value".
QByteArray ReadBack(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    // The open result is not checked: if the file cannot be opened, prepare fails and the "error"
    // default is returned.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QByteArray out = "error";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        // Indexed by sqlite3_column_type, whose codes run from SQLITE_INTEGER (1) to SQLITE_NULL
        // (5), so slot 0 is never used.
        static const char* types[] = {"", "integer", "real", "text", "blob", "null"};
        // The value is taken as raw bytes with an explicit length, so embedded zero bytes survive;
        // a null value gives an empty part, as in "null:".
        out = QByteArray(types[sqlite3_column_type(st, 0)]) + ':' +
              QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                         sqlite3_column_bytes(st, 0));
    }
    // Both calls run even when prepare failed, so the connection is always closed.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}
} // namespace

// mDir is one temporary folder shared by every slot; slots needing a fresh file remove it first,
// while the error test reuses errors.sqlite.
class TestSQLite : public QObject {
    Q_OBJECT
    QTemporaryDir mDir;

private slots:
    void recordValuesArriveAsBound_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("text") << 1 << QByteArray("héllo") << QByteArray("text:héllo");
        QTest::newRow("empty text is not null") << 1 << QByteArray("") << QByteArray("text:");
        // The column is declared INTEGER, so the text "42" is stored as an integer, not as text.
        QTest::newRow("number text takes the column's affinity")
            << 1 << QByteArray("42") << QByteArray("integer:42");
        QTest::newRow("sql in a value stays a value")
            << 1 << QByteArray("x'); DROP TABLE t; --") << QByteArray("text:x'); DROP TABLE t; --");
        // The expected bytes are "blob:" (5) plus the 4 value bytes, 9 in all, given with an
        // explicit length so the zero byte is kept.
        QTest::newRow("blob with zero bytes")
            << 2 << QByteArray("a\0b\xff", 4) << QByteArray("blob:a\0b\xff", 9);
        QTest::newRow("empty blob") << 2 << QByteArray() << QByteArray("blob:");
        // Kind 0 selects NullColumn below; kind 1 is Column and kind 2 is BlobColumn.
        QTest::newRow("null") << 0 << QByteArray() << QByteArray("null:");
    }
    void recordValuesArriveAsBound() {
        QFETCH(int, kind);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, stored);
        const QString file = mDir.filePath(QStringLiteral("values.sqlite"));
        // Each data row starts from no file, as the CREATE TABLE below has no IF NOT EXISTS and
        // would fail on a second run.
        QFile::remove(file);
        SQLiteDatabase db;
        db.SetDatabaseFile(file);
        QVERIFY(db.CreateDatabaseFile());
        // The table and column names hold spaces and a doubled quote, so InsertRecord must use the
        // names exactly as given, quoting included.
        db.SQLExecute(
            QStringLiteral("CREATE TABLE \"test values\" (\"a \"\"b\" INTEGER, other TEXT)"));
        QVERIFY2(!db.Error(), qPrintable(db.ErrorMessage()));
        DatabaseRecord r;
        if (kind == 1)
            r.Column(QStringLiteral("\"a \"\"b\""), value);
        else if (kind == 2)
            r.BlobColumn(QStringLiteral("\"a \"\"b\""), value);
        else
            r.NullColumn(QStringLiteral("\"a \"\"b\""));
        // A second column makes the insert name more than one column.
        r.Column(QStringLiteral("other"), "x");
        db.InsertRecord(QStringLiteral("\"test values\""), r);
        QVERIFY2(!db.Error(), qPrintable(db.ErrorMessage()));
        // Close releases the file before ReadBack opens it with a separate connection.
        db.Close();
        QCOMPARE(ReadBack(file, "SELECT \"a \"\"b\" FROM \"test values\""), stored);
    }

    void insertsInOneTransactionReuseTheStatementPerTable() {
        const QString file = mDir.filePath(QStringLiteral("many.sqlite"));
        SQLiteDatabase db;
        db.SetDatabaseFile(file);
        QVERIFY(db.CreateDatabaseFile());
        db.SQLExecute(QStringLiteral("CREATE TABLE a (x TEXT); CREATE TABLE b (y TEXT, z TEXT)"));
        db.SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
        DatabaseRecord r;
        // Inserts alternate between tables a and b, 1000 times each, all inside the one
        // transaction opened above.
        for (int i = 0; i < 1000; ++i) {
            r.Clear();
            r.Column(QStringLiteral("x"), QByteArray::number(i));
            db.InsertRecord(QStringLiteral("a"), r);
            QVERIFY(!db.Error());
            r.Clear();
            r.Column(QStringLiteral("z"), "z");
            r.Column(QStringLiteral("y"), QByteArray::number(i));
            r.Column(QStringLiteral("y"), QByteArray::number(-i)); // set again: replaced
            db.InsertRecord(QStringLiteral("b"), r);
            QVERIFY(!db.Error());
        }
        db.Commit();
        QVERIFY(!db.Error());
        db.Commit(); // nothing open: no error
        QVERIFY(!db.Error());
        db.Close();
        // count is 1000 and sum(x) is 0+1+…+999 = 999·1000/2 = 499500; the || concatenation makes
        // the whole result text.
        QCOMPARE(ReadBack(file, "SELECT count(*) || '/' || sum(x) FROM a"),
                 QByteArray("text:1000/499500"));
        // Only the replacing values -i were stored, so the sum is -499500; sum reads the TEXT
        // values as numbers and returns an integer.
        QCOMPARE(ReadBack(file, "SELECT sum(y) FROM b"), QByteArray("integer:-499500"));
    }

    void failuresSetTheErrorFlagAndMessage_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        // Rows with an empty sql insert a null record into table instead of running SQL.
        QTest::newRow("invalid sql") << "CREATE TABLEX t (a)"
                                     << ""
                                     << "syntax error";
        QTest::newRow("empty column list") << "CREATE TABLE \"t\" ();"
                                           << ""
                                           << "syntax error";
        QTest::newRow("missing table") << ""
                                       << "\"missing\""
                                       << "no such table: missing";
        QTest::newRow("constraint") << ""
                                    << "\"strict\""
                                    << "NOT NULL constraint failed";
    }
    void failuresSetTheErrorFlagAndMessage() {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QFETCH(QString, message);
        SQLiteDatabase db;
        db.SetDatabaseFile(mDir.filePath(QStringLiteral("errors.sqlite")));
        QVERIFY(db.CreateDatabaseFile());
        // IF NOT EXISTS because every data row opens the same errors.sqlite, which already holds
        // the table after the first run.
        db.SQLExecute(QStringLiteral("CREATE TABLE IF NOT EXISTS strict (a TEXT NOT NULL)"));
        QVERIFY(!db.Error());
        if (!sql.isEmpty()) {
            db.SQLExecute(sql);
        } else {
            DatabaseRecord r;
            // A single null column: inserting into "missing" fails on the table, inserting into
            // strict fails on its NOT NULL column.
            r.NullColumn(QStringLiteral("a"));
            db.InsertRecord(table, r);
        }
        QVERIFY(db.Error());
        QVERIFY2(db.ErrorMessage().contains(message), qPrintable(db.ErrorMessage()));
        db.SQLExecute(QStringLiteral("SELECT 1"));
        QVERIFY(!db.Error()); // each call reports its own outcome
    }

    void destinationThatCannotBeCreated_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << QStringLiteral("no such folder/x.sqlite");
        QTest::newRow("under a regular file") << QStringLiteral("plain-file/x.sqlite");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("no file given") << QString();
    }
    void destinationThatCannotBeCreated() {
        QFETCH(QString, path);
        // The regular file and the folder are created before every row, so the "under a regular
        // file" and "a folder" paths find them.
        QFile plain(mDir.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QDir(mDir.path()).mkpath(QStringLiteral("folder"));
        SQLiteDatabase db;
        // An empty path stays empty rather than becoming the temporary folder itself, so the
        // wrapper is given no file at all.
        db.SetDatabaseFile(path.isEmpty() ? path : mDir.filePath(path));
        QVERIFY(!db.CreateDatabaseFile());
        QVERIFY(db.Error());
        QVERIFY(!db.ErrorMessage().isEmpty());
        // With the creation failed, later statements must also report an error.
        db.SQLExecute(QStringLiteral("CREATE TABLE t (a)"));
        QVERIFY(db.Error()); // nothing open
    }

    // Rows in statements of several rows: every row stored in order, each value in its own
    // type; a row that fails inside a statement is reported alone, in row order, and the
    // rest of its statement is stored.
    void insertRowsManyPerStatement_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("duplicates"); // rows whose key repeats an earlier one
        QTest::newRow("fewer than a statement") << 7 << QList<int>{};
        QTest::newRow("several statements and a rest") << 123 << QList<int>{};
        // Rows 3, 60, 61 and 120 reuse key 1, which row 0 already holds; per the row name, they
        // fall both inside statements and in the final rest.
        QTest::newRow("failures inside statements and in the rest")
            << 123 << QList<int>{0 + 3, 60, 61, 120};
    }
    void insertRowsManyPerStatement() {
        QFETCH(int, rows);
        QFETCH(QList<int>, duplicates);
        const QString file = mDir.filePath(QStringLiteral("rows.sqlite"));
        QFile::remove(file);
        SQLiteDatabase db;
        db.SetDatabaseFile(file);
        QVERIFY(db.CreateDatabaseFile());
        db.SQLExecute(QStringLiteral("CREATE TABLE \"r t\" (k INTEGER PRIMARY KEY, d REAL, "
                                     "t TEXT, b BLOB)"));
        db.SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
        // The texts are built up front in their own vector, which outlives the InsertRows call.
        std::vector<QByteArray> texts;
        for (int i = 0; i < rows; ++i)
            texts.push_back("row " + QByteArray::number(i));
        // values is flat: four per row in column order k, d, t, b, so 123 rows give 492 values.
        std::vector<BoundValue> values;
        for (int i = 0; i < rows; ++i) {
            const int key = duplicates.contains(i) ? 1 : i + 1; // key 1 is row 0's
            values.push_back({BoundValue::Kind::Integer, {}, key, 0});
            values.push_back({BoundValue::Kind::Double, {}, 0, 0.1 * i});
            values.push_back({BoundValue::Kind::Text, texts[size_t(i)], 0, 0});
            // Odd rows get a blob and even rows a default BoundValue, which the checks below
            // expect to be stored as null.
            values.push_back(i % 2 ? BoundValue{BoundValue::Kind::Blob, "\0x", 0, 0}
                                   : BoundValue{});
        }
        QList<int> failedRows;
        // The callback receives the index and message of each row that failed; the return value
        // counts the rows stored.
        const qint64 stored = db.InsertRows(QStringLiteral("\"r t\""), {"k", "d", "t", "b"}, values,
                                            [&](size_t row, const QString& message) {
                                                QVERIFY(message.contains(QLatin1String("UNIQUE")));
                                                failedRows << int(row);
                                            });
        // Row failures go to the callback only and must not set the database's error flag.
        QVERIFY2(!db.Error(), qPrintable(db.ErrorMessage()));
        db.Commit();
        db.Close();
        QCOMPARE(failedRows, duplicates);
        // For the failing row set, 123 rows minus 4 duplicates gives 119 stored.
        QCOMPARE(stored, rows - duplicates.size());
        QCOMPARE(ReadBack(file, "SELECT count(*) FROM \"r t\""),
                 "integer:" + QByteArray::number(rows - duplicates.size()));
        // Checks the first, the fifth and the last row, skipping any that was a duplicate and so
        // never stored under its own key.
        for (int i : {0, 4, rows - 1}) {
            if (duplicates.contains(i))
                continue;
            const QByteArray where = " FROM \"r t\" WHERE k = " + QByteArray::number(i + 1);
            QCOMPARE(ReadBack(file, "SELECT t" + where), "text:row " + QByteArray::number(i));
            // The comparison runs in SQL, so no floating-point text formatting is involved; a true
            // comparison reads back as integer 1.
            QCOMPARE(ReadBack(file, "SELECT d = 0.1 * " + QByteArray::number(i) + where),
                     QByteArray("integer:1"));
            QCOMPARE(ReadBack(file, "SELECT typeof(b)" + where),
                     i % 2 ? QByteArray("text:blob") : QByteArray("text:null"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSQLite)
#include "test_sqlite.moc"
