// The ODBC source layer against the real drivers: one table of cases per behaviour, each run
// for every driver. Tables are named after the test that makes them.
#include "OdbcDrivers.h"
#include "platform/odbc/ConnectionString.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/MemoryRecordSet.h"
#include "platform/odbc/OdbcDatabase.h"

#include <QRandomGenerator>
#include <QtTest>
#include <functional>

using namespace tq::odbc;
using namespace tqtest;

// Registers Driver with Qt's meta-type system so it can be a QTest data column and be read back
// with QFETCH in every driver-parameterised test below.
Q_DECLARE_METATYPE(tqtest::Driver)

namespace {

// Hands the connection back even when Connect fails, and only logs the driver's message. Callers
// either check IsConnected themselves or let the next Exec report the failure.
std::unique_ptr<OdbcDatabase> Open(const QString& conn) {
    auto db = std::make_unique<OdbcDatabase>();
    db->SetDataSource(conn);
    if (!db->Connect())
        qWarning("connect: %s", qPrintable(db->ErrorMessage()));
    return db;
}

// Runs a statement the test depends on. A failure is recorded against the current test with the
// first 200 characters of the statement, so a 100 kB or 1 MB literal does not flood the log. QFAIL
// returns only from this helper, so the caller carries on after it.
void Exec(OdbcDatabase& db, const QString& sql) {
    if (!db.SQLExecute(sql))
        QFAIL(qPrintable(QStringLiteral("%1: %2").arg(sql.left(200), db.ErrorMessage())));
}

// Quotes an identifier with the connection's own quote character, or with the double quote when
// the driver reports none. Any quote inside the name is doubled. Example with the double quote:
// tq_odbc_"dq" becomes "tq_odbc_""dq""".
QString Quoted(const OdbcDatabase& db, const QString& name) {
    const QString q = db.IdentifierQuote().isEmpty() ? QStringLiteral("\"") : db.IdentifierQuote();
    QString inner = name;
    inner.replace(q, q + q);
    return q + inner + q;
}

QString StringLiteral(Driver d, const QString& s) {
    QString v = s;
    if (d == Driver::MariaDB)
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Writes the bytes as a hex literal: decode('…', 'hex') for both PostgreSQL drivers and X'…' for
// the others. Example: the bytes 00 FF give decode('00ff', 'hex') or X'00ff'. Empty input gives an
// empty hex string, and the empty-binary case relies on that.
QString BlobLiteral(Driver d, const QByteArray& bytes) {
    const QString hex = QString::fromLatin1(bytes.toHex());
    if (IsPostgres(d))
        return QStringLiteral("decode('%1', 'hex')").arg(hex);
    return QStringLiteral("X'%1'").arg(hex);
}

// Column types by driver: [sqlite, pg, pg-ansi, mariadb].
QString TypeFor(Driver d, const char* sqlite, const char* pg, const char* mariadb) {
    // The ANSI and Unicode PostgreSQL drivers share the pg name through IsPostgres, so only three
    // names are ever needed.
    return QString::fromLatin1(d == Driver::SQLite ? sqlite : IsPostgres(d) ? pg : mariadb);
}

} // namespace

// Every test that needs a server gets its connection string through TQ_CONNECTION_OR_SKIP on
// mFixture, which binds it to the name given as its last argument. The fixture's name is the one
// DatabaseName is later expected to end with.
class TestOdbc : public QObject {
    Q_OBJECT
    DriverFixture mFixture{QStringLiteral("tq_test_odbc")};

    // Adds one row per driver and case, tagged with the driver name alone or with the driver name,
    // a slash and the case. The default single empty case gives exactly one row per driver.
    // statementFailures tells its cases apart by reading this tag back.
    static void addDriverRows(const QList<QByteArray>& cases = {QByteArray()}) {
        for (Driver d : AllDrivers())
            for (const QByteArray& c : cases)
                QTest::newRow(
                    (QByteArray(DriverName(d)) + (c.isEmpty() ? "" : "/" + c)).constData())
                    << d;
    }

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void connectsAndReconnectsWithTheCompletedString_data() {
        QTest::addColumn<Driver>("driver");
        addDriverRows();
    }
    void connectsAndReconnectsWithTheCompletedString() {
        QFETCH(Driver, driver);
        TQ_CONNECTION_OR_SKIP(mFixture, driver, conn);
        OdbcDatabase db;
        QVERIFY(db.DatabaseName().isEmpty()); // before any connection
        db.SetDataSource(conn);
        QVERIFY2(db.Connect(), qPrintable(db.ErrorMessage()));
        QVERIFY(db.IsConnected());
        QVERIFY(!db.Error());
        // The Unicode and ANSI PostgreSQL drivers both expect the same product name.
        const QString expectedDbms = driver == Driver::SQLite    ? QStringLiteral("SQLite")
                                     : driver == Driver::MariaDB ? QStringLiteral("MariaDB")
                                                                 : QStringLiteral("PostgreSQL");
        // GetInfo with this number and DBMS() must report the same product name, so the two ways
        // of asking agree.
        QCOMPARE(db.GetInfo(17), expectedDbms);
        QCOMPARE(db.DBMS(), expectedDbms);
        const QString name = db.DatabaseName();
        // A server database's name ends with the fixture's name, while SQLite's is the database
        // file, which ends in .db.
        QVERIFY(name.endsWith(QLatin1String("tq_test_odbc")) ||
                name.endsWith(QLatin1String(".db")));
        // The drivers stream only with these settings.
        const QString completed = db.DataSource();
        // DataSource() after Connect gives the completed string. These keys must appear in it even
        // when the fixture's string left them out.
        if (IsPostgres(driver))
            QCOMPARE(ConnectionStringValue(completed, QStringLiteral("UseDeclareFetch")),
                     QStringLiteral("1"));
        if (driver == Driver::SQLite) {
            QCOMPARE(ConnectionStringValue(completed, QStringLiteral("StepAPI")),
                     QStringLiteral("1"));
            // NoCreat is also what keeps the missing-file case of connectionFailures from creating
            // the file.
            QCOMPARE(ConnectionStringValue(completed, QStringLiteral("NoCreat")),
                     QStringLiteral("1"));
        }
        db.Close();
        QVERIFY(!db.IsConnected());
        QCOMPARE(db.DatabaseName(), name); // still known after Close

        // A fresh object given only the completed string must reach the same database, so the
        // string can be stored and reused as it stands.
        OdbcDatabase again;
        again.SetDataSource(completed);
        QVERIFY2(again.Connect(), qPrintable(again.ErrorMessage()));
        QCOMPARE(again.DatabaseName(), name);
    }

    // Connect calls the prompt once when no data source is set. An empty optional counts as a
    // cancel: Connect returns false and no error is set. A prompt that returns a string connects
    // with it and leaves the completed string in DataSource.
    void promptGathersTheMissingConnectionString() {
        TQ_CONNECTION_OR_SKIP(mFixture, Driver::SQLite, conn);
        OdbcDatabase db;
        int asked = 0;
        QVERIFY(!db.Connect([&] {
            ++asked;
            return std::optional<QString>();
        }));
        QCOMPARE(asked, 1);
        QVERIFY(!db.Error()); // a cancelled prompt is no failure
        QVERIFY(!db.IsConnected());
        QVERIFY(db.Connect([&] {
            ++asked;
            return std::optional<QString>(conn);
        }));
        QCOMPARE(asked, 2);
        QVERIFY(db.IsConnected());
        QVERIFY(!db.DataSource().isEmpty());
        // With neither a string nor a prompt, Connect has nothing to try and reports an error.
        OdbcDatabase none;
        QVERIFY(!none.Connect()); // no string and no prompt
        QVERIFY(none.Error());
    }

    // Each row pairs a connection string with the bracketed SQLSTATE its error message must
    // contain. %1 is filled with a temporary folder and %2 with the PostgreSQL test port.
    void connectionFailures_data() {
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("state");
        QTest::newRow("unknown data source") << "DSN=tq no such source"
                                             << "[IM002]";
        QTest::newRow("unknown driver") << "Driver={No Such Driver};Database=x"
                                        << "[01000]";
        QTest::newRow("sqlite file missing") << "Driver=SQLite3;Database=%1/missing.db"
                                             << "[HY000]";
        // The password holds a semicolon inside braces, so it has to stay one value when the
        // string is taken apart. It must also never show up in the error message.
        QTest::newRow("postgres wrong password")
            << "Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=%2;Database=postgres;"
               "Username=tq;Password={wrong;pass}"
            << "[08001]";
    }
    void connectionFailures() {
        QFETCH(QString, connect);
        QFETCH(QString, state);
        QTemporaryDir dir;
        // Only the PostgreSQL row has %2. It needs the test server and is skipped without one. The
        // SQLite row gets a folder that exists but holds no missing.db.
        if (connect.contains(QLatin1String("%2"))) {
            TQ_CONNECTION_OR_SKIP(mFixture, Driver::PostgreSQL, conn);
            connect = connect.arg(qEnvironmentVariable("TQ_TEST_PG_PORT"));
        } else if (connect.contains(QLatin1String("%1"))) {
            connect = connect.arg(dir.path());
        }
        OdbcDatabase db;
        db.SetDataSource(connect);
        QVERIFY(!db.Connect());
        QVERIFY(!db.IsConnected());
        QVERIFY(db.Error());
        QVERIFY2(db.ErrorMessage().contains(state), qPrintable(db.ErrorMessage()));
        // This checks that the braced password is never echoed back in the error message.
        QVERIFY(!db.ErrorMessage().contains(QLatin1String("wrong;pass")));   // never shown
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing.db")))); // not created
        // After a failed connection, queries and listings return no object at all.
        QVERIFY(!db.SQLSelect(QStringLiteral("SELECT 1")));
        QVERIFY(!db.TableSchema());
    }

    // Each row gives a declared column type, the number FieldSchema must report for it in field 2,
    // and the type name it must report in field 7.
    void typeMatrix_data() {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("typeName");
        struct Row {
            Driver d;
            const char* type;
            int code;
            const char* name;
        };
        // One-letter aliases keep the table rows short. A is only used in the loop below, because
        // the table itself holds no ANSI rows.
        const Driver S = Driver::SQLite, P = Driver::PostgreSQL, A = Driver::PostgreSQLAnsi,
                     M = Driver::MariaDB;
        // SQLite reports the declared text, length included, while the servers report base names.
        // The same base type can get different numbers depending on precision and scale, as
        // numeric(12,0) against numeric(10,2) and numeric(30,0).
        const Row rows[] = {
            {S, "TINYINT", 1, "TINYINT"},
            {S, "SMALLINT", 2, "SMALLINT"},
            {S, "INTEGER", 3, "INTEGER"},
            {S, "BIGINT", 19, "BIGINT"},
            {S, "CHAR(5)", 5, "CHAR(5)"},
            {S, "VARCHAR(20)", 5, "VARCHAR(20)"},
            {S, "TEXT", 5, "TEXT"},
            {S, "REAL", 7, "REAL"},
            {S, "DOUBLE", 7, "DOUBLE"},
            {S, "NUMERIC(10,2)", 7, "NUMERIC(10,2)"},
            {S, "DATE", 8, "DATE"},
            {S, "TIME", 9, "TIME"},
            {S, "TIMESTAMP", 10, "TIMESTAMP"},
            {S, "BLOB", 14, "BLOB"},
            {S, "BIT", 12, "BIT"},
            {P, "smallint", 2, "int2"},
            {P, "integer", 3, "int4"},
            {P, "bigint", 19, "int8"},
            {P, "real", 6, "float4"},
            {P, "double precision", 7, "float8"},
            {P, "numeric(10,2)", 13, "numeric"},
            {P, "numeric(12,0)", 19, "numeric"},
            {P, "numeric(30,0)", 13, "numeric"},
            {P, "char(5)", 4, "bpchar"},
            {P, "varchar(20)", 5, "varchar"},
            {P, "text", 5, "text"},
            {P, "date", 8, "date"},
            {P, "time", 9, "time"},
            {P, "timestamp", 10, "timestamp"},
            {P, "bytea", 16, "bytea"},
            {P, "uuid", 5, "uuid"},
            {M, "TINYINT", 1, "TINYINT"},
            {M, "SMALLINT", 2, "SMALLINT"},
            {M, "INT", 3, "INT"},
            {M, "BIGINT", 19, "BIGINT"},
            {M, "FLOAT", 6, "FLOAT"},
            {M, "DOUBLE", 7, "DOUBLE"},
            {M, "DECIMAL(10,2)", 13, "DECIMAL"},
            {M, "DECIMAL(12,0)", 19, "DECIMAL"},
            {M, "CHAR(5)", 4, "CHAR"},
            {M, "VARCHAR(20)", 5, "VARCHAR"},
            {M, "TEXT", 5, "TEXT"},
            {M, "DATE", 8, "DATE"},
            {M, "TIME", 9, "TIME"},
            {M, "DATETIME", 10, "DATETIME"},
            {M, "VARBINARY(10)", 14, "VARBINARY"},
            {M, "BLOB", 16, "BLOB"},
            {M, "BIT(1)", 12, "BIT"},
        };
        // Each row runs for its own driver, and each PostgreSQL row runs for the ANSI driver as
        // well. Tags read driver/type.
        for (const Row& r : rows)
            for (Driver d : AllDrivers())
                if (d == r.d || (d == A && r.d == P))
                    QTest::addRow("%s/%s", DriverName(d), r.type)
                        << d << QString::fromLatin1(r.type) << r.code
                        << QString::fromLatin1(r.name);
    }
    void typeMatrix() {
        QFETCH(Driver, driver);
        QFETCH(QString, type);
        QFETCH(int, code);
        QFETCH(QString, typeName);
        TQ_CONNECTION_OR_SKIP(mFixture, driver, conn);
        auto db = Open(conn);
        QVERIFY(db->IsConnected());
        const QString table = QStringLiteral("tq_odbc_type_matrix");
        // Left unchecked, because the table need not exist from an earlier run.
        db->SQLExecute(QStringLiteral("DROP TABLE ") + table);
        // k is the key, v is a nullable column of the tested type, and n is a NOT NULL column of
        // it. This lets field 3 and field 4 be told apart.
        Exec(*db, QStringLiteral("CREATE TABLE %1 (k INTEGER NOT NULL, v %2, n %2 NOT NULL, "
                                 "PRIMARY KEY (k))")
                      .arg(table, type));
        // One row per column. Field 1 is the column name. Field 3 must be true only for the key
        // column k, and field 4 true only for n, the NOT NULL column of the tested type.
        auto fs = db->FieldSchema(table);
        QVERIFY2(fs, qPrintable(db->ErrorMessage()));
        QStringList seen;
        while (!fs->EOF()) {
            seen << fs->StringValue(1);
            if (fs->StringValue(1) == QLatin1String("k")) {
                QVERIFY(fs->BooleanValue(3));
            } else {
                QCOMPARE(fs->IntegerValue(2), code);
                QVERIFY(!fs->BooleanValue(3));
                QCOMPARE(fs->BooleanValue(4), fs->StringValue(1) == QLatin1String("n"));
                QCOMPARE(fs->StringValue(7), typeName);
            }
            fs->MoveNext();
        }
        // Columns must come in their declared order, none missing and none repeated.
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("n")}));
        Exec(*db, QStringLiteral("DROP TABLE ") + table);
    }

    // Each row stores a literal in column v of the given type through an INSERT. The test then
    // expects exactly these bytes back from Bytes(2), and IsNull(2) to equal isNull.
    void valuesSurviveTheRecordSet_data() {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QByteArray>("expected");
        // Grows the text until it holds at least 100000 UTF-16 units. It mixes two-byte and
        // four-byte UTF-8 characters with line breaks, and the running length in each line keeps
        // it from repeating.
        QString hundredK;
        while (hundredK.size() < 100000)
            hundredK += QStringLiteral("aé😀 line %1\n").arg(hundredK.size());
        // 1 MiB of zero bytes with every third byte random, so zero bytes lie all through the data
        // rather than only at its end.
        QByteArray mega(1 << 20, '\0');
        for (int i = 0; i < mega.size(); i += 3)
            mega[i] = char(QRandomGenerator::global()->bounded(256));
        const QString nonBmp = QStringLiteral("😀𝄞 日本語 Ünïcödé");
        for (Driver d : AllDrivers()) {
            const QString text = TypeFor(d, "TEXT", "text", "LONGTEXT");
            const QString vchar = TypeFor(d, "VARCHAR(40)", "varchar(40)", "VARCHAR(40)");
            const QString blob = TypeFor(d, "BLOB", "bytea", "LONGBLOB");
            auto row = [&](const char* name, const QString& type, const QString& literal,
                           bool isNull, const QByteArray& expected) {
                QTest::addRow("%s/%s", DriverName(d), name)
                    << d << type << literal << isNull << expected;
            };
            // NULL and empty values both expect empty bytes. Only IsNull tells them apart.
            row("null text", text, "NULL", true, {});
            row("empty text", text, "''", false, "");
            row("empty varchar", vchar, "''", false, "");
            row("100 kB text", text, StringLiteral(d, hundredK), false, hundredK.toUtf8());
            row("1 MB binary with zero bytes", blob, BlobLiteral(d, mega), false, mega);
            // The empty hex literal must come back as a present value of size 0, not as NULL.
            row("empty binary", blob, BlobLiteral(d, QByteArray()), false, QByteArray(""));
            row("null binary", blob, "NULL", true, {});
            row("non-BMP text", text, StringLiteral(d, nonBmp), false, nonBmp.toUtf8());
            row("non-BMP varchar", vchar, StringLiteral(d, nonBmp), false, nonBmp.toUtf8());
            // StringLiteral escapes differently per driver, yet every driver must store the same
            // text: a quote, double quotes, a backslash and a semicolon.
            row("quotes and backslash", vchar, StringLiteral(d, "it's \"q\" \\ ;"), false,
                "it's \"q\" \\ ;");
            row("bigint max", TypeFor(d, "BIGINT", "bigint", "BIGINT"), "9223372036854775807",
                false, "9223372036854775807");
            row("bigint min", TypeFor(d, "BIGINT", "bigint", "BIGINT"), "-9223372036854775808",
                false, "-9223372036854775808");
            row("int min", TypeFor(d, "INTEGER", "integer", "INT"), "-2147483648", false,
                "-2147483648");
            // SQLite's text form of the double is rounded to 15 significant digits, so
            // 1.7976931348623157 comes back as 1.79769313486232. The servers keep all 17 digits.
            row("double max", TypeFor(d, "DOUBLE", "double precision", "DOUBLE"),
                "1.7976931348623157e308", false,
                d == Driver::SQLite ? "1.79769313486232e+308" : "1.7976931348623157e+308");
            row("double tenth", TypeFor(d, "DOUBLE", "double precision", "DOUBLE"), "0.1", false,
                "0.1");
            // SQLite keeps a decimal as a double: its value then has 15 significant digits.
            const QByteArray decimal =
                d == Driver::SQLite ? "12345.678" : "12345678901234567890.123456789";
            // 12345.678 has 8 significant digits, which a double keeps exactly as text. The
            // servers' 29-digit value lies beyond a double, so it must pass through as text
            // unchanged.
            row("decimal", TypeFor(d, "NUMERIC(30,9)", "numeric", "DECIMAL(30,9)"),
                QString::fromLatin1(decimal), false, decimal);
            // A leap day and the last second of a day, so a date or time that is off by one shows
            // up.
            row("date", TypeFor(d, "DATE", "date", "DATE"), "'2024-02-29'", false, "2024-02-29");
            row("time", TypeFor(d, "TIME", "time", "TIME"), "'23:59:58'", false, "23:59:58");
            row("timestamp", TypeFor(d, "TIMESTAMP", "timestamp", "DATETIME"),
                "'2024-02-29 23:59:59'", false, "2024-02-29 23:59:59");
            // A PostgreSQL varchar with no length takes 3000 characters here.
            if (IsPostgres(d))
                row("varchar without length", "varchar", StringLiteral(d, hundredK.left(3000)),
                    false, hundredK.left(3000).toUtf8());
            // SQLite stores text it cannot convert in an INTEGER column as text, and the layer
            // must hand it back as given.
            if (d == Driver::SQLite)
                row("text in an integer column", "INTEGER", "'not a number'", false,
                    "not a number");
        }
    }
    void valuesSurviveTheRecordSet() {
        QFETCH(Driver, driver);
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(bool, isNull);
        QFETCH(QByteArray, expected);
        TQ_CONNECTION_OR_SKIP(mFixture, driver, conn);
        // Values go in through the Unicode driver, so the ANSI driver reads what others wrote.
        const QString writer =
            driver == Driver::PostgreSQLAnsi ? mFixture.Connection(Driver::PostgreSQL) : conn;
        const QString table = QStringLiteral("tq_odbc_values");
        {
            auto w = Open(writer);
            // Unchecked, because the table may not exist yet.
            w->SQLExecute(QStringLiteral("DROP TABLE ") + table);
            // after_v follows the tested column, so reading a field after a long or binary one is
            // checked too.
            Exec(*w, QStringLiteral("CREATE TABLE %1 (id INTEGER, v %2, after_v INTEGER)")
                         .arg(table, type));
            Exec(*w, QStringLiteral("INSERT INTO %1 VALUES (1, %2, 7)").arg(table, literal));
        }
        auto db = Open(conn);
        auto rs = db->SQLSelect(QStringLiteral("SELECT id, v, after_v FROM ") + table);
        QVERIFY2(rs, qPrintable(db->ErrorMessage()));
        QVERIFY2(!rs->EOF(), qPrintable(rs->ErrorMessage()));
        QCOMPARE(rs->FieldCount(), 3);
        QCOMPARE(rs->ColumnName(2), QStringLiteral("v"));
        QCOMPARE(rs->IsNull(2), isNull);
        // Sizes are compared first and the bytes with QVERIFY, so a mismatch on the 1 MB value
        // reports two sizes instead of printing both values.
        const QByteArray got = rs->Bytes(2).toByteArray();
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
        QCOMPARE(rs->StringValue(1), QStringLiteral("1"));
        QCOMPARE(rs->StringValue(3), QStringLiteral("7")); // columns after a long one
        // Exactly one row was inserted, so the set must end after it without an error.
        rs->MoveNext();
        QVERIFY(rs->EOF());
        QVERIFY(!rs->Error());
    }

    // Row by row, or copied out many rows at a time (as the copy reads them), alternately up
    // to a number of rows and up to a number of bytes.
    void rowsStreamInOrderAcrossBlocks_data() {
        // Each driver runs twice: once reading row by row, once copying many rows at a time.
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<bool>("copied");
        for (Driver d : AllDrivers())
            for (const bool copied : {false, true})
                QTest::newRow(
                    (QByteArray(DriverName(d)) + (copied ? "/copied" : "/row by row")).constData())
                    << d << copied;
    }
    // 4500 rows have a running id, a name built from it, a note that is NULL, short or 1500 bytes
    // long, and a quarter value. They are read in id order and every row is checked against a
    // counter.
    void rowsStreamInOrderAcrossBlocks() {
        QFETCH(Driver, driver);
        QFETCH(bool, copied);
        TQ_CONNECTION_OR_SKIP(mFixture, driver, conn);
        auto db = Open(conn);
        const QString table = QStringLiteral("tq_odbc_stream");
        db->SQLExecute(QStringLiteral("DROP TABLE ") + table);
        Exec(*db, QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(30), note %2, x %3)")
                      .arg(table, TypeFor(driver, "TEXT", "text", "TEXT"),
                           TypeFor(driver, "DOUBLE", "double precision", "DOUBLE")));
        const int rows = 4500; // crosses the block and the driver's fetch sizes
        // Each DBMS makes the numbers 1 to N its own way: a recursive CTE in SQLite,
        // generate_series in PostgreSQL, and MariaDB's seq_1_to_N sequence table.
        const QString series =
            driver == Driver::SQLite
                ? QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s "
                                 "WHERE i < %1) SELECT i FROM s")
            : IsPostgres(driver) ? QStringLiteral("SELECT generate_series(1, %1) AS i")
                                 : QStringLiteral("SELECT seq AS i FROM seq_1_to_%1");
        // Each expression yields 1500 x's. In SQLite's printf, the precision repeats the %c
        // character.
        const QString pad =
            TypeFor(driver, "printf('%.*c', 1500, 'x')", "repeat('x', 1500)", "REPEAT('x', 1500)");
        // The multi-argument arg fills %1 to %4 in one pass, and the "% 3" and "% 1000" signs are
        // followed by a space, so they are left alone. The NULL case is tested first. Example: i =
        // 1 and 1001 get the pad, 2001 is a multiple of 3 and gets NULL, and 6 gets NULL with x =
        // 1.5.
        Exec(*db, QStringLiteral("INSERT INTO %1 SELECT i, %4, CASE WHEN i % 3 = 0 THEN NULL "
                                 "WHEN i % 1000 = 1 THEN %3 ELSE 'n' END, i / 4.0 FROM (%2) AS s")
                      .arg(table, series.arg(rows), pad,
                           TypeFor(driver, "'name ' || i", "'name ' || i", "CONCAT('name ', i)")));
        auto rs = db->SQLSelect(
            QStringLiteral("SELECT id, name, note, x FROM %1 ORDER BY id").arg(table));
        QVERIFY2(rs, qPrintable(db->ErrorMessage()));
        int n = 0;
        // The next row's values, by field number; NULL is a view without data.
        const auto checkRow = [&](const std::function<QByteArrayView(int)>& value) {
            ++n;
            QCOMPARE(QString::fromUtf8(value(1)).toInt(), n);
            QCOMPARE(QString::fromUtf8(value(2)), QStringLiteral("name %1").arg(n));
            QCOMPARE(value(3).isNull(), n % 3 == 0);
            if (n % 3 != 0)
                QCOMPARE(value(3).toByteArray(), n % 1000 == 1 ? QByteArray(1500, 'x') : "n");
            // Quarters are exact in a double, so an exact comparison holds: 7 gives 1.75.
            QCOMPARE(QString::fromUtf8(value(4)).toDouble(), n / 4.0);
        };
        std::vector<char> bytes;
        std::vector<RecordSet::Span> spans;
        // The loop stops at the end of the set or after the first failed check. A QCOMPARE inside
        // checkRow returns only from the lambda, so without this check the loop would go on past a
        // failure.
        for (int call = 0; !rs->EOF() && !QTest::currentTestFailed(); ++call) {
            if (!copied) {
                // A NULL field maps to a default view, which isNull, while an empty value gives a
                // view that is not null.
                checkRow([&](int i) { return rs->IsNull(i) ? QByteArrayView() : rs->Bytes(i); });
                rs->MoveNext();
                continue;
            }
            bytes.clear();
            spans.clear();
            // Even calls allow 1 MiB and odd calls 4096 bytes. Some calls therefore end on the
            // 700-row limit and others on the byte limit, and block boundaries fall on different
            // rows.
            const size_t byteLimit = call % 2 ? 4096 : 1 << 20;
            // Appends up to 700 rows' values to bytes and one span per field to spans, and returns
            // the number of rows copied.
            const size_t got = rs->CopyRows(700, byteLimit, bytes, spans);
            QVERIFY(got > 0);
            // Four fields per row: row r's spans are r*4 to r*4+3.
            QCOMPARE(spans.size(), got * 4);
            // A call may copy fewer than 700 rows only when bytes reached the limit or the set
            // ended. The row that crosses the limit is still copied.
            QVERIFY(got == 700 || bytes.size() >= byteLimit || rs->EOF());
            for (size_t r = 0; r < got && !QTest::currentTestFailed(); ++r)
                checkRow([&](int i) {
                    // A span gives an offset into bytes and a size, and a negative size marks
                    // NULL.
                    const RecordSet::Span v = spans[r * 4 + size_t(i - 1)];
                    return v.size < 0 ? QByteArrayView()
                                      : QByteArrayView(bytes.data() + v.at, v.size);
                });
        }
        QVERIFY2(!rs->Error(), qPrintable(rs->ErrorMessage()));
        // All 4500 rows were seen, each once and in order.
        QCOMPARE(n, rows);
        Exec(*db, QStringLiteral("DROP TABLE ") + table);
    }

    // Each name is used quoted as a table name and, with " col" added, as a column name. The decoy
    // is a second table whose name the real one would match if it were taken as a LIKE pattern,
    // where % and _ are wildcards and a backslash escapes.
    void namesThatMustWork_data() {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("decoy"); // would match the name taken as a pattern
        // Example: tq_odbc_a%b taken as a pattern matches tq_odbc_aXYb. tq_odbc_a\b, with the
        // backslash as an escape, matches tq_odbc_ab. order is a reserved word.
        const QList<QPair<QString, QString>> names = {
            {QStringLiteral("tq odbc with spaces"), QString()},
            {QStringLiteral("tq_odbc_\"dq\""), QString()},
            {QStringLiteral("tq_odbc_'sq'"), QString()},
            {QStringLiteral("tq_odbc_[br]"), QString()},
            {QStringLiteral("tq_odbc_a%b"), QStringLiteral("tq_odbc_aXYb")},
            {QStringLiteral("tq_odbc_a_b"), QStringLiteral("tq_odbc_aXb")},
            {QStringLiteral("tq_odbc_a\\b"), QStringLiteral("tq_odbc_ab")},
            {QStringLiteral("tq_odbc_semi;colon"), QString()},
            {QStringLiteral("tq_odbc_Ünïcödé_日本"), QString()},
            {QStringLiteral("order"), QString()},
        };
        for (Driver d : AllDrivers())
            for (const auto& [name, decoy] : names)
                QTest::addRow("%s/%s", DriverName(d), qPrintable(name)) << d << name << decoy;
    }
    void namesThatMustWork() {
        QFETCH(Driver, driver);
        QFETCH(QString, name);
        QFETCH(QString, decoy);
        TQ_CONNECTION_OR_SKIP(mFixture, driver, conn);
        // As in valuesSurviveTheRecordSet, the Unicode driver writes, so the ANSI driver only
        // reads.
        const QString writer =
            driver == Driver::PostgreSQLAnsi ? mFixture.Connection(Driver::PostgreSQL) : conn;
        // The column name carries the same special characters as the table name, plus a space.
        const QString column = name + QStringLiteral(" col");
        {
            auto w = Open(writer);
            // The decoy's second column is called decoy and the real table's other. If FieldSchema
            // read the decoy's columns, the column list below would not match.
            for (const QString& t : {name, decoy}) {
                if (t.isEmpty())
                    continue;
                // Unchecked, because neither table need exist yet.
                w->SQLExecute(QStringLiteral("DROP TABLE ") + Quoted(*w, t));
                Exec(*w, QStringLiteral("CREATE TABLE %1 (%2 INTEGER, %3 INTEGER)")
                             .arg(Quoted(*w, t), Quoted(*w, column),
                                  Quoted(*w, t == decoy ? QStringLiteral("decoy")
                                                        : QStringLiteral("other"))));
                Exec(*w, QStringLiteral("INSERT INTO %1 VALUES (5, 6)").arg(Quoted(*w, t)));
            }
        }
        auto db = Open(conn);
        auto ts = db->TableSchema();
        QVERIFY2(ts, qPrintable(db->ErrorMessage()));
        // The listing must hold the name exactly once, as a TABLE, even with the decoy present.
        int listed = 0;
        for (; !ts->EOF(); ts->MoveNext())
            if (ts->StringValue(1) == name) {
                ++listed;
                QCOMPARE(ts->StringValue(2), QStringLiteral("TABLE"));
            }
        QCOMPARE(listed, 1);
        auto fs = db->FieldSchema(name);
        QVERIFY2(fs, qPrintable(db->ErrorMessage()));
        QStringList cols;
        for (; !fs->EOF(); fs->MoveNext())
            cols << fs->StringValue(1);
        QCOMPARE(cols, (QStringList{column, QStringLiteral("other")}));
        auto rs = db->SQLSelect(QStringLiteral("SELECT * FROM ") + Quoted(*db, name));
        QVERIFY2(rs && !rs->EOF(), qPrintable(db->ErrorMessage()));
        QCOMPARE(rs->ColumnName(1), column);
        QCOMPARE(rs->IntegerValue(1), 5);
        // The record set is released before the tables are dropped, so no open statement remains
        // on them.
        rs.reset();
        for (const QString& t : {name, decoy})
            if (!t.isEmpty())
                db->SQLExecute(QStringLiteral("DROP TABLE ") + Quoted(*db, t));
    }

    // Catalog text arrives in pieces of 2047 UTF-16 units; a surrogate pair split across two
    // pieces must come out as its one character. Only SQLite takes names this long.
    void longCatalogNameWithAPairAcrossPieces() {
        TQ_CONNECTION_OR_SKIP(mFixture, Driver::SQLite, conn);
        // 8 + 2038 = 2046 units come first. The pair named in the comment above therefore takes
        // units 2047 and 2048, one in each piece, and z follows so the pair is not at the end.
        const QString name = QStringLiteral("tq_odbc_") + QString(2038, QLatin1Char('x')) +
                             QString::fromUtf8("\xF0\x9F\x98\x81") + QStringLiteral("z");
        auto db = Open(conn);
        db->SQLExecute(QStringLiteral("DROP TABLE ") + Quoted(*db, name));
        Exec(*db, QStringLiteral("CREATE TABLE %1 (a INTEGER)").arg(Quoted(*db, name)));
        auto ts = db->TableSchema();
        QVERIFY2(ts, qPrintable(db->ErrorMessage()));
        int listed = 0;
        for (; !ts->EOF(); ts->MoveNext())
            listed += ts->StringValue(1) == name;
        // Released before the drop, and the drop comes before the comparison, so a failed
        // comparison still leaves no table behind.
        ts.reset();
        db->SQLExecute(QStringLiteral("DROP TABLE ") + Quoted(*db, name));
        QCOMPARE(listed, 1);
    }

    void tableSchemaListsOnlyThisDatabase_data() {
        QTest::addColumn<Driver>("driver");
        addDriverRows();
    }
    // Only names starting with tq_odbc_s, plus tq_odbc_elsewhere, are collected. Other tables in
    // the test database therefore do not matter, and tq_odbc_elsewhere must never be among them.
    void tableSchemaListsOnlyThisDatabase() {
        QFETCH(Driver, driver);
        TQ_CONNECTION_OR_SKIP(mFixture, driver, conn);
        auto db = Open(conn);
        // The view goes first, because it depends on the table. Both drops are unchecked, since
        // the objects may not exist yet.
        for (const char* drop :
             {"DROP VIEW tq_odbc_schema_view", "DROP TABLE tq_odbc_schema_table"})
            db->SQLExecute(QString::fromLatin1(drop));
        Exec(*db, QStringLiteral("CREATE TABLE tq_odbc_schema_table (a INTEGER)"));
        Exec(*db, QStringLiteral(
                      "CREATE VIEW tq_odbc_schema_view AS SELECT a FROM tq_odbc_schema_table"));
        QMap<QString, QString> expected{
            {QStringLiteral("tq_odbc_schema_table"), QStringLiteral("TABLE")},
            {QStringLiteral("tq_odbc_schema_view"), QStringLiteral("VIEW")}};
        if (IsPostgres(driver)) {
            db->SQLExecute(QStringLiteral("DROP MATERIALIZED VIEW tq_odbc_schema_matview"));
            Exec(*db, QStringLiteral(
                          "CREATE MATERIALIZED VIEW tq_odbc_schema_matview AS SELECT 1 AS a"));
            expected.insert(QStringLiteral("tq_odbc_schema_matview"), QStringLiteral("MATVIEW"));
        }
        // Another database on the same server, with a table that must not be listed.
        if (driver == Driver::MariaDB) {
            // Unchecked, because the database and table may already exist from an earlier run.
            db->SQLExecute(QStringLiteral("CREATE DATABASE tq_test_odbc_other"));
            db->SQLExecute(
                QStringLiteral("CREATE TABLE tq_test_odbc_other.tq_odbc_elsewhere (a INT)"));
        }
        auto ts = db->TableSchema();
        QVERIFY2(ts, qPrintable(db->ErrorMessage()));
        QMap<QString, QString> seen;
        for (; !ts->EOF(); ts->MoveNext())
            if (ts->StringValue(1).startsWith(QLatin1String("tq_odbc_s")) ||
                ts->StringValue(1) == QLatin1String("tq_odbc_elsewhere"))
                seen.insert(ts->StringValue(1), ts->StringValue(2));
        QCOMPARE(seen, expected);
    }

    // Two cases per driver, which the test tells apart by the end of the data tag.
    void statementFailures_data() {
        QTest::addColumn<Driver>("driver");
        addDriverRows({"invalid sql", "missing table"});
    }
    void statementFailures() {
        QFETCH(Driver, driver);
        TQ_CONNECTION_OR_SKIP(mFixture, driver, conn);
        auto db = Open(conn);
        const bool missing = QByteArray(QTest::currentDataTag()).endsWith("missing table");
        const QString sql = missing ? QStringLiteral("SELECT * FROM tq_odbc_no_such_table")
                                    : QStringLiteral("SELEKT nonsense FROM");
        QVERIFY(!db->SQLSelect(sql));
        QVERIFY(db->Error());
        // The message must start with the five-character SQLSTATE in brackets and a space, as in
        // "[HY000] ".
        QVERIFY2(
            db->ErrorMessage().contains(QRegularExpression(QStringLiteral("^\\[[0-9A-Z]{5}\\] "))),
            qPrintable(db->ErrorMessage()));
        if (missing) {
            // Asking for a missing table's columns is an error. TablePath, though, returns the
            // bare name and clears the error.
            QVERIFY(!db->FieldSchema(QStringLiteral("tq_odbc_no_such_table")));
            QVERIFY(db->Error());
            // A table the listing does not hold is named as it is: the query says the rest.
            QCOMPARE(db->TablePath(QStringLiteral("tq_odbc_no_such_table")),
                     QStringList{QStringLiteral("tq_odbc_no_such_table")});
            QVERIFY2(!db->Error(), qPrintable(db->ErrorMessage()));
        }
        QVERIFY(db->IsConnected()); // a failed statement leaves the connection usable
        auto ok = db->SQLSelect(QStringLiteral("SELECT 1"));
        QVERIFY(ok && !ok->EOF() && !db->Error());
        QCOMPARE(ok->StringValue(1), QStringLiteral("1"));
        // A listing that cannot be read (the connection is gone) is an error.
        db->Close();
        // After Close the listing cannot be read. TablePath still falls back to the bare name but
        // leaves the error set.
        QCOMPARE(db->TablePath(QStringLiteral("t")), QStringList{QStringLiteral("t")});
        QVERIFY(db->Error());
    }

    // Three rows of two fields. expected is the number of rows the one CopyRows call must copy.
    void copyRowsOfAMemorySet_data() {
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<int>("byteLimit");
        QTest::addColumn<int>("expected"); // rows copied by the first call
        QTest::newRow("every row") << 10 << 1000 << 3;
        QTest::newRow("row limit") << 2 << 1000 << 2;
        // A limit never cuts a row short: the row that reaches it is copied whole, so even a limit
        // of 3 yields one row.
        QTest::newRow("byte limit reached by the first row") << 10 << 3 << 1;
        // Asking for no rows copies nothing and leaves the set on its first row.
        QTest::newRow("no row asked for") << 0 << 1000 << 0;
    }
    // The copy every record set has unless it knows a cheaper one: the values row by row,
    // after what bytes held already, NULL apart from the empty text, and the set moved on.
    void copyRowsOfAMemorySet() {
        QFETCH(int, maxRows);
        QFETCH(int, byteLimit);
        QFETCH(int, expected);
        using Row = tq::odbc::MemoryRecordSet::Row;
        // The first row has a NULL and the second an empty text, so the spans must tell a negative
        // size (NULL) apart from size 0.
        const std::vector<Row> rows{{QByteArray("a1"), std::nullopt},
                                    {QByteArray(""), QByteArray("b2")},
                                    {QByteArray("c3"), QByteArray("c4")}};
        tq::odbc::MemoryRecordSet rs({{QStringLiteral("x")}, {QStringLiteral("y")}}, rows);
        // bytes starts with two marker bytes. The copy must append after them, and span offsets
        // count from the start of the vector, markers included.
        std::vector<char> bytes{'-', '-'};
        std::vector<RecordSet::Span> spans;
        QCOMPARE(rs.CopyRows(size_t(maxRows), size_t(byteLimit), bytes, spans), size_t(expected));
        QCOMPARE(spans.size(), size_t(expected) * 2);
        for (int r = 0; r < expected; ++r)
            for (int c = 0; c < 2; ++c) {
                const RecordSet::Span v = spans[size_t(r * 2 + c)];
                const std::optional<QByteArray>& want = rows[size_t(r)][size_t(c)];
                QCOMPARE(v.size < 0, !want.has_value());
                if (want)
                    QCOMPARE(QByteArray(bytes.data() + v.at, v.size), *want);
            }
        QCOMPARE(bytes[0], '-');
        // The set stands at the first row not copied.
        QCOMPARE(rs.EOF(), expected == 3);
        if (expected < 3)
            QCOMPARE(rs.IsNull(1), !rows[size_t(expected)][0].has_value());
        if (expected < 3 && !rs.IsNull(1))
            QCOMPARE(rs.Bytes(1), *rows[size_t(expected)][0]);
    }

    void recordSetOutlivingItsConnection_data() {
        QTest::addColumn<Driver>("driver");
        addDriverRows();
    }
    // A record set must outlive both its connection and its database object.
    void recordSetOutlivingItsConnection() {
        QFETCH(Driver, driver);
        TQ_CONNECTION_OR_SKIP(mFixture, driver, conn);
        auto db = Open(conn);
        auto rs = db->SQLSelect(QStringLiteral("SELECT 1 UNION ALL SELECT 2"));
        QVERIFY(rs && !rs->EOF());
        // The set stays open while the connection is closed under it. MoveNext must then end the
        // set rather than touch the closed connection.
        db->Close();
        rs->MoveNext(); // no crash: the set ends
        QVERIFY(rs->EOF());
        // The unique_ptr that Open returns is a temporary destroyed at the end of this statement.
        // The record set must keep working without its database object.
        auto rs2 = Open(conn)->SQLSelect(QStringLiteral("SELECT 1"));
        QVERIFY(rs2 && !rs2->EOF()); // the database object is gone already
        QCOMPARE(rs2->StringValue(1), QStringLiteral("1"));
    }
};

// Makes a QCoreApplication, with no GUI, and runs every slot above in order.
QTEST_GUILESS_MAIN(TestOdbc)
#include "test_odbc.moc"
