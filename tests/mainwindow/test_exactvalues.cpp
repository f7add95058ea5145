// Every value exact, through the real window (offscreen), from the SQLite3, PostgreSQL and
// MariaDB drivers: doubles bit for bit, single-precision values as the DBMS shows them, bits
// as 0 and 1, awkward names of every kind, and PostgreSQL's schemas.
#include "../migration/test_migrate_fixtures.h"
#include "../platform/OdbcDrivers.h"
#include "mainwindow/MainWindow.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using fixture::Driver;
Q_DECLARE_METATYPE(fixture::Driver)

namespace {

QStringList logLines(const MainWindow& w) {
    QStringList lines = w.LogField->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList listedTables(const MainWindow& w) {
    QStringList names;
    for (int i = 0; i < w.TableList->topLevelItemCount(); ++i)
        names << w.TableList->topLevelItem(i)->text(1);
    return names;
}

quint64 bitsOf(double d) {
    quint64 b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The shortest text that reads back to d: what the servers are given, so they store d.
QString literal(double d) {
    char out[32];
    return QString::fromLatin1(out, std::to_chars(out, out + sizeof out, d).ptr - out);
}

double parsed(QByteArrayView text) {
    double d = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

// The finite doubles every driver is checked with: the extremes, values that 15 or 17 digits
// get wrong, and random bit patterns of every exponent.
QList<double> testDoubles() {
    QList<double> v = {std::numeric_limits<double>::max(),
                       -std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::min(),        // smallest normal
                       std::numeric_limits<double>::denorm_min(), // smallest subnormal
                       std::nextafter(std::numeric_limits<double>::min(), 0.0), // largest subnormal
                       0.1 + 0.2,
                       1.0000000000000002,
                       0.0735580259944855,
                       0.1,
                       1.0,
                       123.0,
                       -2.5,
                       0.0};
    QRandomGenerator gen(20261214);
    while (v.size() < 2000) {
        const quint64 b = gen.generate64();
        double d;
        std::memcpy(&d, &b, sizeof d);
        if (std::isfinite(d))
            v << d;
    }
    return v;
}

// A SQLite table of doubles, bound as doubles (SQLite's own text-to-REAL is not exact).
QString sqliteDoubles(const QString& path, const QString& table, const QList<double>& values) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QString error;
    sqlite3_exec(db, ("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, d DOUBLE)").toUtf8(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES (?, ?)").toUtf8(), -1, &st, nullptr);
    for (int i = 0; i < values.size(); ++i) {
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_double(st, 2, values[i]);
        if (sqlite3_step(st) != SQLITE_DONE)
            error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return error;
}

// INSERT statements of up to 500 rows: (id, value) for each value's SQL text.
QStringList inserts(const QString& table, const QStringList& values) {
    QStringList statements;
    for (int at = 0; at < values.size(); at += 500) {
        QStringList rows;
        for (int i = at; i < qMin(values.size(), at + 500); ++i)
            rows << QStringLiteral("(%1, %2)").arg(i + 1).arg(values[i]);
        statements << QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, rows.join(", "));
    }
    return statements;
}

// The data file's lines, without the line end.
QList<QByteArray> fileLines(const QString& path) {
    QList<QByteArray> lines = fixture::readBytes(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestExactValues : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    QString mPrompt;
    QString mSaveAnswer;
    QStringList mMessages;

    fixture::Source source(Driver d, const QString& test) {
        return fixture::Source(
            d, QStringLiteral("tq_ev_") + test + QLatin1Char('_') + fixture::name(d), mDir.path());
    }
    // Chooses the source, a fresh destination in a folder of the test's own, ticks Data and
    // the data files, and migrates. Returns the destination's path.
    QString migrate(MainWindow& w, const fixture::Source& src, const QString& test) {
        const QString folder = mDir.filePath(test + QLatin1Char('_') + fixture::name(src.driver));
        QDir().mkpath(folder);
        mPrompt = src.connect;
        w.MainToolbar1->SourceDBButton->trigger();
        mSaveAnswer = QDir(folder).filePath(QStringLiteral("Copy.sqlite"));
        w.MainToolbar1->DestinationDBButton->trigger();
        w.MigrateDataCheck->setChecked(true);
        w.CreateDataFilesCheck->setChecked(true);
        w.MainToolbar1->MigrateButton->trigger();
        return mSaveAnswer;
    }
    static QString dataFile(const QString& dest, const QString& table) {
        return QFileInfo(dest).dir().filePath(QStringLiteral("Copy-Data/") + table +
                                              QStringLiteral(".txt"));
    }

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }
    void init() {
        mMessages.clear();
        tq::ui::hooks().dataSource = [this](QWidget*) { return std::optional<QString>(mPrompt); };
        tq::ui::hooks().saveFile = [this](QWidget*, const QString&, const QString&) {
            return mSaveAnswer;
        };
        tq::ui::hooks().msgBox = [this](const QString& text, QWidget*) { mMessages << text; };
    }
    void cleanup() { tq::ui::hooks() = {}; }

    void doubles_data() {
        QTest::addColumn<Driver>("driver");
        QTest::newRow("sqlite") << Driver::SQLite;
        QTest::newRow("postgres") << Driver::PostgreSQL;
        QTest::newRow("mariadb") << Driver::MariaDB;
    }
    // Every double arrives bit for bit (zero's sign aside: SQLite keeps none), and the data
    // file's text reads back to it; infinities and NaN as far as each DBMS holds them.
    void doubles() {
        QFETCH(Driver, driver);
        fixture::Source src = source(driver, QStringLiteral("doubles"));
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        QList<double> values = testDoubles();
        values.insert(12, -0.0);
        if (driver == Driver::SQLite) {
            values << std::numeric_limits<double>::infinity()
                   << -std::numeric_limits<double>::infinity();
            QCOMPARE(sqliteDoubles(src.sqlitePath, QStringLiteral("ev_doubles"), values),
                     QString());
        } else {
            QStringList texts;
            for (double d : values)
                texts << literal(d);
            if (driver == Driver::PostgreSQL)
                texts << "'Infinity'"
                      << "'-Infinity'"
                      << "'NaN'";
            const QString error =
                src.exec(QStringList{QStringLiteral("CREATE TABLE ev_doubles (id INTEGER PRIMARY "
                                                    "KEY, d %1)")
                                         .arg(src.doubleType())} +
                         inserts(QStringLiteral("ev_doubles"), texts));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }

        MainWindow w;
        const QString dest = migrate(w, src, QStringLiteral("doubles"));
        QCOMPARE(mMessages, QStringList{QStringLiteral("Migration is complete.")});
        const auto rows = fixture::readTable(dest, QStringLiteral("ev_doubles"));
        const QList<QByteArray> lines = fileLines(dataFile(dest, QStringLiteral("ev_doubles")));
        const int finite = values.size() - (driver == Driver::SQLite ? 2 : 0);
        QCOMPARE(rows.size(), finite + (driver == Driver::PostgreSQL ? 3
                                        : driver == Driver::SQLite   ? 2
                                                                     : 0));
        QCOMPARE(lines.size(), rows.size());
        for (int i = 0; i < finite; ++i) {
            const double want = values[i];
            QCOMPARE(rows[i][1].type, SQLITE_FLOAT);
            const QList<QByteArray> fields = lines[i].split('\t');
            QCOMPARE(fields.size(), 3);
            QCOMPARE(fields[0], QByteArray::number(i + 1));
            if (want == 0) {
                QCOMPARE(rows[i][1].real, 0.0);
                QCOMPARE(parsed(fields[1]), 0.0);
                continue;
            }
            QVERIFY2(bitsOf(rows[i][1].real) == bitsOf(want),
                     qPrintable(QStringLiteral("row %1: %2 arrived as %3")
                                    .arg(i + 1)
                                    .arg(literal(want), literal(rows[i][1].real))));
            QVERIFY2(bitsOf(parsed(fields[1])) == bitsOf(want),
                     qPrintable(QStringLiteral("row %1: file text %2 for %3")
                                    .arg(i + 1)
                                    .arg(QString::fromLatin1(fields[1]), literal(want))));
        }
        // The driver's own text of an infinity stays in the file; SQLite holds infinities as
        // REAL, and NaN, which it cannot hold, as the text.
        const double inf = std::numeric_limits<double>::infinity();
        if (driver == Driver::SQLite) {
            QCOMPARE(rows[finite][1].real, inf);
            QCOMPARE(rows[finite + 1][1].real, -inf);
        }
        if (driver == Driver::PostgreSQL) {
            QCOMPARE(rows[finite][1].type, SQLITE_FLOAT);
            QCOMPARE(rows[finite][1].real, inf);
            QCOMPARE(rows[finite + 1][1].real, -inf);
            QCOMPARE(rows[finite + 2][1].type, SQLITE_TEXT);
            QCOMPARE(rows[finite + 2][1].bytes, QByteArray("NaN"));
            QCOMPARE(lines[finite].split('\t')[1], QByteArray("Infinity"));
            QCOMPARE(lines[finite + 2].split('\t')[1], QByteArray("NaN"));
        }
    }

    void singlePrecision_data() {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<QString>("type");
        QTest::newRow("postgres real") << Driver::PostgreSQL << "REAL";
        QTest::newRow("mariadb float") << Driver::MariaDB << "FLOAT";
    }
    // A single-precision value arrives as the double nearest the text the DBMS shows for it
    // (0.1 stays 0.1); 3,000 rows span several fetch blocks.
    void singlePrecision() {
        QFETCH(Driver, driver);
        QFETCH(QString, type);
        fixture::Source src = source(driver, QStringLiteral("single"));
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        QStringList texts = {"0.1", "3.4e38", "1e-38", "1.5", "-0.5", "NULL", "123456"};
        for (int k = 1; texts.size() < 3000; ++k)
            texts << QStringLiteral("%1.%2").arg(k / 10).arg(k % 10);
        const QString error = src.exec(
            QStringList{QStringLiteral("CREATE TABLE ev_single (id INTEGER PRIMARY KEY, f %1, "
                                       "note VARCHAR(20))")
                            .arg(type)} +
            inserts(QStringLiteral("ev_single"), texts)
                .replaceInStrings(QRegularExpression(QStringLiteral("\\((\\d+), ([^)]*)\\)")),
                                  QStringLiteral("(\\1, \\2, 'n\\1')")));
        QVERIFY2(error.isEmpty(), qPrintable(error));

        MainWindow w;
        const QString dest = migrate(w, src, QStringLiteral("single"));
        QCOMPARE(mMessages, QStringList{QStringLiteral("Migration is complete.")});
        const auto rows = fixture::readTable(dest, QStringLiteral("ev_single"));
        QCOMPARE(rows.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(rows[i][0].integer, i + 1);
            QCOMPARE(rows[i][2].bytes, "n" + QByteArray::number(i + 1));
            if (texts[i] == QLatin1String("NULL")) {
                QCOMPARE(rows[i][1].type, SQLITE_NULL);
                continue;
            }
            QCOMPARE(rows[i][1].type, SQLITE_FLOAT);
            QVERIFY2(rows[i][1].real == parsed(texts[i].toLatin1()),
                     qPrintable(texts[i] + " arrived as " + literal(rows[i][1].real)));
        }
    }

    // ODBC's bit reads as 0 or 1: bit(1) becomes INTEGER 0 / 1 (MariaDB's driver gives the
    // raw byte as text); PostgreSQL's boolean, which psqlODBC describes as text, "1" / "0".
    void bits_data() {
        QTest::addColumn<Driver>("driver");
        QTest::newRow("postgres") << Driver::PostgreSQL;
        QTest::newRow("mariadb") << Driver::MariaDB;
    }
    void bits() {
        QFETCH(Driver, driver);
        fixture::Source src = source(driver, QStringLiteral("bits"));
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        const bool pg = driver == Driver::PostgreSQL;
        const QString error = src.exec(
            {QStringLiteral("CREATE TABLE ev_bits (id INTEGER PRIMARY KEY, b BIT(1)%1)")
                 .arg(pg ? ", t BOOLEAN" : ""),
             pg ? "INSERT INTO ev_bits VALUES (1, B'1', true), (2, B'0', false), (3, NULL, NULL)"
                : "INSERT INTO ev_bits VALUES (1, 1), (2, 0), (3, NULL)"});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        MainWindow w;
        const QString dest = migrate(w, src, QStringLiteral("bits"));
        const auto rows = fixture::readTable(dest, QStringLiteral("ev_bits"));
        QCOMPARE(rows.size(), 3);
        for (int c = 1; c < rows[0].size(); ++c) {
            if (c == 2) { // PostgreSQL's boolean, which psqlODBC describes as text
                QCOMPARE(rows[0][c].bytes, QByteArray("1"));
                QCOMPARE(rows[1][c].bytes, QByteArray("0"));
            } else {
                QCOMPARE(rows[0][c].type, SQLITE_INTEGER);
                QCOMPARE(rows[0][c].integer, 1);
                QCOMPARE(rows[1][c].type, SQLITE_INTEGER);
                QCOMPARE(rows[1][c].integer, 0);
            }
            QCOMPARE(rows[2][c].type, SQLITE_NULL);
        }
        const QByteArray file = fixture::readBytes(dataFile(dest, QStringLiteral("ev_bits")));
        QCOMPARE(file, pg ? QByteArray("1\t1\t1\t\n2\t0\t0\t\n3\t\t\t\n")
                          : QByteArray("1\t1\t\n2\t0\t\n3\t\t\n"));
    }

    void awkwardNames_data() {
        QTest::addColumn<Driver>("driver");
        QTest::newRow("sqlite") << Driver::SQLite;
        QTest::newRow("postgres") << Driver::PostgreSQL;
        QTest::newRow("mariadb") << Driver::MariaDB;
    }
    // Columns named with ".", quotes, brackets, blanks and characters outside the Basic
    // Multilingual Plane, tables named with the latter, and a 1,000-character column name:
    // every row of every table arrives under the names the table was created with. MariaDB
    // allows no character outside the Basic Multilingual Plane in a name, and PostgreSQL and
    // MariaDB no name of over 64 bytes.
    void awkwardNames() {
        QFETCH(Driver, driver);
        fixture::Source src = source(driver, QStringLiteral("names"));
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        const bool maria = driver == Driver::MariaDB;
        const QString q = maria ? QStringLiteral("`") : QStringLiteral("\"");
        auto id = [&](QString name) { return q + name.replace(q, q + q) + q; };
        QStringList columns = {"a.b", "q\"t", "[br]", "sp ace", "x`y"};
        QStringList tables = {"ev dotted.name"};
        if (!maria) {
            columns << QStringLiteral("😀col");
            tables << QStringLiteral("😀tab");
        }
        if (driver == Driver::SQLite)
            columns << QString(1000, QLatin1Char('L'));
        QStringList statements;
        for (const QString& t : tables) {
            QStringList defs, values1, values2;
            for (int i = 0; i < columns.size(); ++i) {
                defs << id(columns[i]) + QStringLiteral(" VARCHAR(20)");
                values1 << QStringLiteral("'r1c%1'").arg(i);
                values2 << QStringLiteral("'r2c%1'").arg(i);
            }
            statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(id(t), defs.join(", "))
                       << QStringLiteral("INSERT INTO %1 VALUES (%2), (%3)")
                              .arg(id(t), values1.join(", "), values2.join(", "));
        }
        const QString error = src.exec(statements);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        MainWindow w;
        const QString dest = migrate(w, src, QStringLiteral("names"));
        QStringList listed = listedTables(w);
        listed.sort();
        QStringList expectedTables = tables;
        expectedTables.sort();
        QCOMPARE(listed, expectedTables);
        const QStringList log = logLines(w);
        for (const QString& t : tables) {
            const QString quoted = QLatin1Char('"') + t + QLatin1Char('"');
            QVERIFY2(log.contains("Copied 2 rows to table '" + quoted + "'."),
                     qPrintable(log.join('\n')));
            // Read back by name: the destination's columns carry the source's names.
            QStringList names;
            for (QString c : columns)
                names << QLatin1Char('"') + c.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                             QLatin1Char('"');
            const auto rows = fixture::readQuery(
                dest,
                QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(names.join(", "), quoted));
            QCOMPARE(rows.size(), 2);
            for (int r = 0; r < 2; ++r)
                for (int i = 0; i < columns.size(); ++i)
                    QCOMPARE(rows[r][i].bytes, QStringLiteral("r%1c%2").arg(r + 1).arg(i).toUtf8());
        }
        QVERIFY2(!log.join('\n').contains("Error"), qPrintable(log.join('\n')));
    }

    // PostgreSQL lists a table only when its unqualified name reaches it: a table in a
    // schema off the search path is left out, and of a name in two schemas only the one
    // the search path finds first is listed, once, and copied.
    void postgresSchemas() {
        fixture::Source src = source(Driver::PostgreSQL, QStringLiteral("schemas"));
        if (!src.available())
            TQ_SKIP_WITHOUT_SERVER();
        QVERIFY2(src.error.isEmpty(), qPrintable(src.error));
        const QString error = src.exec(
            {"CREATE SCHEMA offpath", "CREATE SCHEMA second",
             "CREATE TABLE offpath.hidden (a INTEGER)", "INSERT INTO offpath.hidden VALUES (1)",
             "CREATE TABLE second.twice (a INTEGER)", "INSERT INTO second.twice VALUES (2)",
             "CREATE TABLE public.twice (a INTEGER)", "INSERT INTO public.twice VALUES (3)",
             "CREATE TABLE public.plain (a INTEGER)"});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        MainWindow w;
        const QString dest = migrate(w, src, QStringLiteral("schemas"));
        QStringList listed = listedTables(w);
        listed.sort();
        QCOMPARE(listed, (QStringList{"plain", "twice"}));
        const QStringList log = logLines(w);
        QVERIFY2(!log.join('\n').contains("Error"), qPrintable(log.join('\n')));
        const auto rows = fixture::readTable(dest, QStringLiteral("twice"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].integer, 3);
    }
};

QTEST_MAIN(TestExactValues)
#include "test_exactvalues.moc"
