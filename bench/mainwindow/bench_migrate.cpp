// Migration throughput: the real Migrate path of a real window (offscreen), set against the
// reference loop refcopy (run by run.sh) and an older bare loop of our own, on the same source
// table. Each measurement runs in a process of its own so that its peak memory is its own;
// run.sh drives them, starts the test servers and measures each process's peak.
//
//   bench_migrate generate <pg|sqlite|mariadb> <rows>
//   bench_migrate connect  <pg|sqlite|mariadb>    the string refcopy and the bare loop use
//   bench_migrate settings <pg|sqlite|mariadb>    what each side connects with (no password)
//   bench_migrate window   <pg|sqlite|mariadb> <files 0|1>
//   bench_migrate bare     <pg|sqlite|mariadb>
//
// The PostgreSQL and MariaDB sources are the database "tq_bench" of the test servers
// (TQ_TEST_PG_CONN, TQ_TEST_MARIADB_CONN); the SQLite source and every destination live in
// TQ_BENCH_DIR. The table is "bench" everywhere.
#include "mainwindow/MainWindow.h"
#include "migration/FetchMemory.h"
#include "platform/odbc/ConnectionString.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/ui/Dialogs.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <cstdio>
#include <map>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString benchDir() {
    return qEnvironmentVariable("TQ_BENCH_DIR", QDir::tempPath());
}

QString sqliteSource() {
    return QDir(benchDir()).filePath(QStringLiteral("bench-source.db"));
}

bool isServer(const QString& source) {
    return source == QLatin1String("pg") || source == QLatin1String("mariadb");
}

// The source's connection string as a user gives it. With driverSettings, the settings that
// the application adds itself for that driver are written out, for the loops that connect
// on their own (MariaDB gets none: its driver cannot stream).
QString connectString(const QString& source, bool driverSettings) {
    if (source == QLatin1String("pg")) {
        QString cs = qEnvironmentVariable("TQ_TEST_PG_CONN") + QStringLiteral(";Database=tq_bench");
        if (driverSettings)
            cs += QStringLiteral(";UseDeclareFetch=1;Fetch=2000;CommLog=0");
        return cs;
    }
    if (source == QLatin1String("mariadb"))
        return qEnvironmentVariable("TQ_TEST_MARIADB_CONN") + QStringLiteral(";Database=tq_bench");
    QString cs = QStringLiteral("Driver=SQLite3;Database=") + sqliteSource();
    if (driverSettings)
        cs += QStringLiteral(";StepAPI=1;NoCreat=1");
    return cs;
}

// A connection string fit to print: passwords replaced.
QString withoutPassword(const QString& cs) {
    tq::odbc::ConnectionAttributes pairs = tq::odbc::ParseConnectionString(cs);
    for (auto& [key, value] : pairs)
        if (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("***");
    return tq::odbc::BuildConnectionString(pairs);
}

void fail(const char* what) {
    std::fprintf(stderr, "bench_migrate: %s\n", what);
    std::exit(1);
}

struct Odbc {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    explicit Odbc(const QString& cs) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        const QByteArray s = cs.toUtf8();
        if (!SQL_SUCCEEDED(SQLDriverConnectA(dbc, nullptr, (SQLCHAR*)s.data(), SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)))
            fail("cannot connect to the source");
    }
    ~Odbc() {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    void exec(const QString& sql) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        const QByteArray s = sql.toUtf8();
        const SQLRETURN rc = SQLExecDirectA(st, (SQLCHAR*)s.data(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
            fail(qPrintable(QStringLiteral("failed: ") + sql.left(60)));
    }
};

void sqliteExec(sqlite3* db, const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK)
        fail(msg);
}

// 1 int, 2 double, 3 varchar(30), 4 timestamp, 5 text with every tenth value NULL.
void generate(const QString& source, qint64 rows) {
    if (isServer(source)) {
        const bool pg = source == QLatin1String("pg");
        {
            Odbc admin(qEnvironmentVariable(pg ? "TQ_TEST_PG_CONN" : "TQ_TEST_MARIADB_CONN"));
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS tq_bench"));
            admin.exec(QStringLiteral("CREATE DATABASE tq_bench"));
        }
        Odbc db(connectString(source, false));
        if (pg) {
            db.exec(QStringLiteral("CREATE TABLE bench (id integer, amount double precision, "
                                   "name varchar(30), made timestamp, note text)"));
            db.exec(QStringLiteral("INSERT INTO bench SELECT g, g * 1.5, 'name ' || g, "
                                   "timestamp '2020-01-01' + g * interval '1 second', CASE WHEN "
                                   "g % 10 = 0 THEN NULL ELSE 'a note of some length, number ' "
                                   "|| g END FROM generate_series(1, %1) g")
                        .arg(rows));
            // The first reader of freshly written rows would otherwise pay for their hint bits.
            db.exec(QStringLiteral("VACUUM ANALYZE bench"));
        } else {
            // MariaDB's timestamp ends in 2038 and updates itself: datetime is the plain kind.
            db.exec(QStringLiteral("CREATE TABLE bench (id int, amount double, name varchar(30), "
                                   "made datetime, note text)"));
            db.exec(QStringLiteral("INSERT INTO bench SELECT seq, seq * 1.5, CONCAT('name ', seq), "
                                   "TIMESTAMP '2020-01-01 00:00:00' + INTERVAL seq SECOND, "
                                   "IF(seq % 10 = 0, NULL, CONCAT('a note of some length, number "
                                   "', seq)) FROM seq_1_to_%1")
                        .arg(rows));
        }
        return;
    }
    QFile::remove(sqliteSource());
    sqlite3* db = nullptr;
    if (sqlite3_open(sqliteSource().toUtf8().constData(), &db) != SQLITE_OK)
        fail("cannot create the SQLite source");
    sqliteExec(db, "CREATE TABLE bench (id INTEGER, amount DOUBLE, name VARCHAR(30), "
                   "made TIMESTAMP, note TEXT)");
    const QByteArray fill =
        QStringLiteral("WITH RECURSIVE c(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM c WHERE g < "
                       "%1) INSERT INTO bench SELECT g, g * 1.5, 'name ' || g, "
                       "datetime('2020-01-01', '+' || g || ' seconds'), CASE WHEN g % 10 = 0 "
                       "THEN NULL ELSE 'a note of some length, number ' || g END FROM c")
            .arg(rows)
            .toUtf8();
    sqliteExec(db, fill.constData());
    sqlite3_close(db);
}

// The rows of the destination's table, or -1 with SQLite's reason on stderr.
qint64 countRows(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM bench", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    else
        std::fprintf(stderr, "bench_migrate: %s cannot be read: %s\n", qPrintable(path),
                     sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Processor time, in seconds.
struct Cpu {
    double user = 0;
    double system = 0;
    double total() const { return user + system; }
    Cpu operator-(const Cpu& o) const { return {user - o.user, system - o.system}; }
};

// The processor time of the whole process so far (every thread, also those that have ended),
// or of the calling thread alone.
Cpu usage(int who) {
    rusage u{};
    getrusage(who, &u);
    return {u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6,
            u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6};
}

double cpuSeconds() {
    return usage(RUSAGE_SELF).total();
}

// The processor time of each running thread of this process other than the calling one, by
// thread id, from /proc (in clock ticks, so to a hundredth of a second).
std::map<QString, Cpu> otherThreads() {
    std::map<QString, Cpu> threads;
    const QString self = QString::number(gettid());
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (tid.startsWith(QLatin1Char('.')) || tid == self || !stat.open(QIODevice::ReadOnly))
            continue;
        // The fields after the command name, which is in parentheses and may hold blanks:
        // utime and stime are the 14th and 15th of the whole line.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            threads[tid] = {f[11].toDouble() / tick, f[12].toDouble() / tick};
    }
    return threads;
}

// Where a run's processor time went: the whole process, the thread that runs the event loop
// (the window, the inserts and the data file), the threads that still run after it (Qt's
// own) and, the rest, the threads that ran during the run and ended with it: the copy's
// reading threads.
struct Account {
    Cpu process, eventLoop, others, reading;

    struct Start {
        Cpu process = usage(RUSAGE_SELF);
        Cpu thread = usage(RUSAGE_THREAD);
        std::map<QString, Cpu> others = otherThreads();
    };
    static Account Since(const Start& start) {
        Account a;
        a.process = usage(RUSAGE_SELF) - start.process;
        a.eventLoop = usage(RUSAGE_THREAD) - start.thread;
        for (const auto& [tid, now] : otherThreads()) {
            const auto before = start.others.find(tid);
            const Cpu used = before == start.others.end() ? now : now - before->second;
            a.others = {a.others.user + used.user, a.others.system + used.system};
        }
        a.reading = a.process - a.eventLoop - a.others;
        return a;
    }
    QString Fields() const {
        return QStringLiteral(" user=%1 system=%2 loop=%3/%4 reading=%5/%6 others=%7")
            .arg(process.user, 0, 'f', 3)
            .arg(process.system, 0, 'f', 3)
            .arg(eventLoop.user, 0, 'f', 3)
            .arg(eventLoop.system, 0, 'f', 3)
            .arg(reading.user, 0, 'f', 3)
            .arg(reading.system, 0, 'f', 3)
            .arg(others.total(), 0, 'f', 2);
    }
};

// One line per measurement; run.sh reads the key=value fields and measures the peak itself.
void report(const char* mode, const QString& source, qint64 rows, qint64 ms, double cpu,
            const QString& note = {}) {
    std::printf("%-14s %-7s rows=%lld seconds=%.3f cpu=%.3f%s\n", mode, qPrintable(source),
                static_cast<long long>(rows), ms / 1000.0, cpu, qPrintable(note));
    std::fflush(stdout);
}

// What each side connects with, for the bench's output. The application's own string is the
// one it keeps after connecting: the driver's completed string with its added settings.
void settings(const QString& source) {
    std::printf("refcopy, bare loop: %s\n", qPrintable(connectString(source, true)));
    tq::odbc::OdbcDatabase db;
    db.SetDataSource(connectString(source, false));
    if (!db.Connect())
        fail(qPrintable(db.ErrorMessage()));
    std::printf("Tablequay is given: %s\n", qPrintable(connectString(source, false)));
    std::printf("Tablequay connected as: %s\n", qPrintable(withoutPassword(db.DataSource())));
}

// The bare loop: what the copy costs without the application around it.
void bare(const QString& source) {
    const QString dest = QDir(benchDir()).filePath(QStringLiteral("bench-bare.sqlite"));
    QFile::remove(dest);
    const double cpu = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    Odbc odbc(connectString(source, true));
    sqlite3* db = nullptr;
    if (sqlite3_open(dest.toUtf8().constData(), &db) != SQLITE_OK)
        fail("cannot create the destination");
    sqliteExec(db, "CREATE TABLE bench (id INTEGER, amount REAL, name TEXT, made TEXT, note TEXT)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO bench VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    sqliteExec(db, "BEGIN TRANSACTION");

    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, odbc.dbc, &st);
    constexpr SQLULEN block = 1000;
    constexpr SQLLEN width = 128;
    std::vector<char> buffers(5 * block * width);
    std::vector<SQLLEN> indicators(5 * block);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (!SQL_SUCCEEDED(SQLExecDirectA(st, (SQLCHAR*)"SELECT * FROM bench", SQL_NTS)))
        fail("SELECT failed");
    for (SQLUSMALLINT c = 0; c < 5; ++c)
        SQLBindCol(st, c + 1, SQL_C_CHAR, &buffers[c * block * width], width,
                   &indicators[c * block]);
    // The fixed buffers cut a longer value (the application never does): count such values,
    // so the output says whether the comparison is like for like.
    qint64 rows = 0, cut = 0, failed = 0;
    while (SQL_SUCCEEDED(SQLFetch(st))) {
        for (SQLULEN r = 0; r < fetched; ++r) {
            for (int c = 0; c < 5; ++c) {
                SQLLEN len = indicators[c * block + r];
                if (len == SQL_NO_TOTAL || len >= width) {
                    ++cut;
                    len = width - 1;
                }
                if (len == SQL_NULL_DATA)
                    sqlite3_bind_null(insert, c + 1);
                else
                    sqlite3_bind_text(insert, c + 1, &buffers[(c * block + r) * width], int(len),
                                      SQLITE_STATIC);
            }
            if (sqlite3_step(insert) != SQLITE_DONE)
                ++failed;
            sqlite3_reset(insert);
            ++rows;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    sqliteExec(db, "COMMIT");
    sqlite3_finalize(insert);
    sqlite3_close(db);
    report("bare", source, rows - failed, clock.elapsed(), cpuSeconds() - cpu,
           cut ? QStringLiteral(" (%1 values cut to %2 bytes: not like for like)")
                     .arg(cut)
                     .arg(width - 1)
               : QString());
}

// The whole run as a user starts it: source, destination, Data checked, Start Migration; with
// files, both file options checked too (CREATE TABLE files and tab-delimited data files).
void window(const QString& source, bool files) {
    const QString dest = QDir(benchDir()).filePath(QStringLiteral("bench-window.sqlite"));
    QFile::remove(dest);
    for (const char* folder : {"bench-window-Schema", "bench-window-Data"})
        QDir(QDir(benchDir()).filePath(QLatin1String(folder))).removeRecursively();
    tq::ui::hooks().dataSource = [&](QWidget*) { return connectString(source, false); };
    tq::ui::hooks().saveFile = [&](QWidget*, const QString&, const QString&) { return dest; };
    int messages = 0;
    tq::ui::hooks().msgBox = [&](const QString&, QWidget*) { ++messages; };

    MainWindow w;
    w.show();
    w.MainToolbar1->SourceDBButton->trigger();
    if (w.TableList->topLevelItemCount() != 1)
        fail("the source should list one table");
    w.MainToolbar1->DestinationDBButton->trigger();
    w.MigrateDataCheck->click();
    if (files) {
        w.CreateSchemaSQLCheck->click();
        w.CreateDataFilesCheck->click();
        if (!w.CreateSchemaSQLCheck->isChecked() || !w.CreateDataFilesCheck->isChecked())
            fail("the file options did not take");
    }

    const Account::Start start;
    QElapsedTimer clock;
    clock.start();
    w.MainToolbar1->MigrateButton->trigger();
    const qint64 ms = clock.elapsed();
    const Account account = Account::Since(start);
    if (messages != 1)
        fail("the run did not complete");
    // A run that reports a failure is no measurement: show what the log says.
    const QStringList log = w.LogField->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : log)
        if (line.startsWith(QLatin1String("Error")))
            std::fprintf(stderr, "bench_migrate: the run logged: %s\n", qPrintable(line));
    report(files ? "window+files" : "window", source, countRows(dest), ms, account.process.total(),
           account.Fields());
}

} // namespace

int main(int argc, char** argv) {
    // The program's process-wide settings, as its main() makes them (see there), before
    // QApplication starts any thread: the copy is measured as it runs for the user.
    tq::odbc::UseUtf8CharacterSet();
    if (!tq::migration::KeepFetchMemory())
        fail("the allocator refused the copy's thresholds");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        fail("usage: bench_migrate generate|connect|settings|window|bare pg|sqlite|mariadb "
             "[rows|files 0|1]");
    const QString mode = args[1];
    const QString source = args[2];
    if (source != QLatin1String("sqlite") && !isServer(source))
        fail("unknown source");
    if (mode == QLatin1String("generate"))
        generate(source, args.value(3, QStringLiteral("1000000")).toLongLong());
    else if (mode == QLatin1String("connect"))
        std::printf("%s\n", qPrintable(connectString(source, true)));
    else if (mode == QLatin1String("settings"))
        settings(source);
    else if (mode == QLatin1String("bare"))
        bare(source);
    else if (mode == QLatin1String("window"))
        window(source, args.value(3) == QLatin1String("1"));
    else
        fail("unknown mode");
    return 0;
}
