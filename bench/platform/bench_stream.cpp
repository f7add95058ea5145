// Streams a 1,000,000-row table (int, double, varchar(30), timestamp, text with 10% NULL) from
// PostgreSQL and from a SQLite ODBC source through the record set, and inserts rows into
// SQLite through the destination layer. Each step is set against a bare loop doing the same
// work directly on the C APIs: a block-cursor fetch, a prepared-statement insert.
//
// Usage: bench_stream <work folder> [pg connection string]
// Prints rows per second and the step's peak memory (resident set high-water mark).
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kRows = 1000000;

// Resets the resident-set high-water mark, so each step measures its own peak.
void ResetPeak() {
    // Writing "5" to this Linux file resets VmHWM to the current resident size, so the next read
    // of the peak covers only what ran since; if the file cannot be opened, the peak keeps
    // counting from the process start.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Reads the "VmHWM:" line of /proc/self/status, e.g. "VmHWM:   123456 kB": mid(6) and trimmed give
// "123456 kB", whose first word is 123456. It returns 0 when the file or the line is missing, so
// the peak then prints as 0 MB.
long PeakKB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The machines these run on are shared: each side of a comparison runs kRounds times,
// interleaved with the other, and the fastest round counts.
constexpr int kRounds = 3;

// rows is what the step returned: a step reports failure as -1, and 0 also counts as failed in
// Compare.
struct Result {
    double seconds = 0;
    long rows = 0;
    double peakMB = 0;
};

// The peak is reset before the clock starts, so a step's peak excludes earlier steps. The time
// covers the whole step, connecting and file creation included.
template <typename F> Result Measure(F&& step) {
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    Result r;
    r.rows = step();
    r.seconds = timer.nsecsElapsed() / 1e9;
    r.peakMB = PeakKB() / 1024.0;
    return r;
}

void Print(const char* name, const Result& r) {
    std::printf("%-44s %8ld rows %7.2f s %9.0f rows/s  peak %6.1f MB\n", name, r.rows, r.seconds,
                r.rows / r.seconds, r.peakMB);
    std::fflush(stdout);
}

// Runs both steps kRounds times, alternating, and prints each one's fastest round (with the
// highest peak of its rounds) and the second's speed as a share of the first's.
template <typename A, typename B>
void Compare(const char* nameA, A&& a, const char* nameB, B&& b, const char* ratio) {
    Result bestA, bestB;
    for (int i = 0; i < kRounds; ++i) {
        for (int side = 0; side < 2; ++side) {
            const Result r = side == 0 ? Measure(a) : Measure(b);
            Result& best = side == 0 ? bestA : bestB;
            const double peak = qMax(best.peakMB, r.peakMB);
            // A round replaces the best when there is none yet, when the round failed (rows 0 or
            // below), or when it ran faster. The peak is kept apart and put back after, so the
            // printed peak is the highest of all rounds, not that of the fastest.
            if (best.rows == 0 || r.rows <= 0 || r.seconds < best.seconds)
                best = r;
            best.peakMB = peak;
        }
    }
    Print(nameA, bestA);
    Print(nameB, bestB);
    // The share is the first side's time over the second's, i.e. the second's speed against the
    // first's: a bare run of 2.0 s and a record set run of 2.5 s print 80%.
    if (bestA.rows > 0 && bestB.rows > 0)
        std::printf("  %s: %.0f%% (fastest of %d rounds each)\n", ratio,
                    100.0 * bestA.seconds / bestB.seconds, kRounds);
    else
        std::printf("  %s: a step failed\n", ratio);
    std::fflush(stdout);
}

// The bare loop: one statement, five columns bound as text, blocks of 1000 rows.
long BareFetch(const QString& conn, const char* sql) {
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QByteArray cs = conn.toUtf8();
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.constData(), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT)))
        return -1;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    // The statement is executed before the block size and the bindings are set; they act on the
    // fetches that follow.
    SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS);
    const SQLULEN block = 1000;
    // Bytes per value in each column's buffer, the terminating null included: a value of 24 bytes
    // or more in the first column no longer fits whole.
    const SQLLEN widths[5] = {24, 40, 128, 40, 1024};
    std::vector<char> buf[5];
    std::vector<SQLLEN> ind[5];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (int c = 0; c < 5; ++c) {
        buf[c].resize(block * widths[c]);
        ind[c].resize(block);
        SQLBindCol(st, SQLUSMALLINT(c + 1), SQL_C_CHAR, buf[c].data(), widths[c], ind[c].data());
    }
    // Fixed buffers cut longer values, which the record set never does: say so when it
    // happens, since the comparison is then not like for like.
    long rows = 0, bytes = 0, cut = 0;
    // Each fetch fills up to 1000 rows, and fetched says how many. The 1,000,000 source rows come
    // in 1000 full blocks, and the next fetch returns SQL_NO_DATA and ends the loop.
    while (SQL_SUCCEEDED(SQLFetch(st))) {
        rows += long(fetched);
        for (int c = 0; c < 5; ++c)
            for (SQLULEN r = 0; r < fetched; ++r) {
                const SQLLEN n = ind[c][r];
                if (n == SQL_NO_TOTAL || n >= widths[c])
                    ++cut;
                // Only positive lengths count, capped at the buffer less its null, so
                // SQL_NULL_DATA and SQL_NO_TOTAL (both negative) add nothing. The byte total makes
                // the loop read each value and shows whether anything arrived at all.
                bytes += n > 0 ? qMin(n, widths[c] - 1) : 0;
            }
    }
    if (cut)
        std::printf("  (the bare fetch cut %ld values to its buffers: not like for like)\n", cut);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    // A failed statement fetches nothing, so bytes stays 0 and the step reports -1 instead of 0
    // rows.
    return bytes > 0 ? rows : -1;
}

long RecordSetFetch(const QString& conn, const char* sql) {
    tq::odbc::OdbcDatabase db;
    db.SetDataSource(conn);
    if (!db.Connect())
        return -1;
    auto rs = db.SQLSelect(QString::fromLatin1(sql));
    if (!rs)
        return -1;
    long rows = 0, bytes = 0;
    // Each of the five columns is taken as bytes and its size summed, so every value is read, as
    // in the bare loop. The error check after the loop catches a fetch that ended the rows early.
    for (; !rs->EOF(); rs->MoveNext()) {
        ++rows;
        for (int c = 1; c <= 5; ++c)
            bytes += rs->Bytes(c).size();
    }
    return rs->Error() || bytes == 0 ? -1 : rows;
}

// Stream from the source and insert each row through the destination layer, as the data copy does.
long Copy(const QString& conn, const char* sql, const QString& file) {
    // The destination is removed first so CreateDatabaseFile starts from an empty file each round.
    QFile::remove(file);
    tq::odbc::OdbcDatabase db;
    db.SetDataSource(conn);
    if (!db.Connect())
        return -1;
    tq::sqlite::SQLiteDatabase dest;
    dest.SetDatabaseFile(file);
    dest.CreateDatabaseFile();
    dest.SQLExecute(QStringLiteral("CREATE TABLE \"t\" (\"id\" INTEGER, \"x\" REAL, \"name\" TEXT, "
                                   "\"ts\" TEXT, \"note\" TEXT)"));
    auto rs = db.SQLSelect(QString::fromLatin1(sql));
    // All rows go in one transaction, committed after the loop. Without it each insert would be
    // its own transaction.
    dest.SQLExecute(QStringLiteral("BEGIN TRANSACTION"));
    tq::sqlite::DatabaseRecord rec;
    const QString names[5] = {"\"id\"", "\"x\"", "\"name\"", "\"ts\"", "\"note\""};
    long rows = 0;
    for (; !rs->EOF(); rs->MoveNext()) {
        // The record is cleared and refilled each row in column order. A NULL source value becomes
        // an explicit NULL column, and any other value is handed over as the record set's bytes.
        rec.Clear();
        for (int c = 1; c <= 5; ++c) {
            if (rs->IsNull(c))
                rec.NullColumn(names[c - 1]);
            else
                rec.BorrowedColumn(names[c - 1], rs->Bytes(c));
        }
        dest.InsertRecord(QStringLiteral("\"t\""), rec);
        ++rows;
    }
    dest.Commit();
    dest.Close();
    return rows;
}

// The length depends on i % 3: i = 1 gives 64 characters, i = 2 gives 96 (the whole string), i = 3
// gives 32. MakeSQLiteSource and MakePostgresSource build their notes with the same pattern of
// lengths.
QByteArray Note(int i) {
    static const QByteArray hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
                                  "0123456789abcdef0123456789abcdef";
    return hex.left(32 + (i % 3) * 32);
}

// Every value is bound as text with SQLITE_STATIC. The byte arrays live until the step and reset
// at the end of the same iteration, and the INTEGER and REAL columns convert the text on insert.
long BareInsert(const QString& file) {
    QFile::remove(file);
    sqlite3* db;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER, x REAL, name TEXT, ts TEXT, note TEXT); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO t (id, x, name, ts, note) VALUES (?, ?, ?, ?, ?)", -1, &st,
                       nullptr);
    for (int i = 1; i <= kRows; ++i) {
        const QByteArray id = QByteArray::number(i), x = QByteArray::number(i * 1.5 / 7, 'g', 17),
                         name = "name " + id, ts = "2020-01-01 00:00:00", note = Note(i);
        sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, x.constData(), int(x.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, ts.constData(), int(ts.size()), SQLITE_STATIC);
        // Every tenth row has a NULL note, like the 10% NULL of the sources.
        if (i % 10 == 0)
            sqlite3_bind_null(st, 5);
        else
            sqlite3_bind_text(st, 5, note.constData(), int(note.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return kRows;
}

// It inserts the same values as BareInsert through the destination layer, and stops with -1 at the
// first error the layer reports.
long LayerInsert(const QString& file) {
    QFile::remove(file);
    tq::sqlite::SQLiteDatabase db;
    db.SetDatabaseFile(file);
    db.CreateDatabaseFile();
    // The table and the opening of the transaction go in one SQLExecute call. The transaction is
    // closed by Commit after the loop.
    db.SQLExecute(QStringLiteral("CREATE TABLE \"t\" (\"id\" INTEGER, \"x\" REAL, \"name\" TEXT, "
                                 "\"ts\" TEXT, \"note\" TEXT); BEGIN TRANSACTION"));
    tq::sqlite::DatabaseRecord rec;
    const QString names[5] = {"\"id\"", "\"x\"", "\"name\"", "\"ts\"", "\"note\""};
    for (int i = 1; i <= kRows; ++i) {
        const QByteArray id = QByteArray::number(i);
        rec.Clear();
        rec.Column(names[0], id);
        rec.Column(names[1], QByteArray::number(i * 1.5 / 7, 'g', 17));
        rec.Column(names[2], "name " + id);
        rec.Column(names[3], "2020-01-01 00:00:00");
        if (i % 10 == 0)
            rec.NullColumn(names[4]);
        else
            rec.Column(names[4], Note(i));
        db.InsertRecord(QStringLiteral("\"t\""), rec);
        if (db.Error())
            return -1;
    }
    db.Commit();
    return kRows;
}

// An existing file is used as it stands, whatever it holds. Delete it to rebuild the source.
bool MakeSQLiteSource(const QString& file) {
    if (QFile::exists(file))
        return true;
    sqlite3* db;
    sqlite3_open(file.toUtf8().constData(), &db);
    // The recursive query counts 1 to 1,000,000 (a literal kept apart from kRows). The notes are
    // the first 32, 64 or 96 characters of hex(zeroblob(48)), which is 96 characters long.
    const int rc = sqlite3_exec(
        db,
        "CREATE TABLE bench (id INTEGER, x DOUBLE, name VARCHAR(30), ts TIMESTAMP, note TEXT);"
        "INSERT INTO bench WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i "
        "< 1000000) "
        "SELECT i, i * 1.5 / 7, 'name ' || i, datetime('2020-01-01', '+' || i || ' seconds'), "
        "CASE WHEN i % 10 = 0 THEN NULL ELSE substr(hex(zeroblob(48)), 1, 32 + (i % 3) * 32) END "
        "FROM s;",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// The table is kept when it already has kRows rows. Otherwise it is dropped and rebuilt, and the
// count's result set is released first.
bool MakePostgresSource(const QString& conn) {
    tq::odbc::OdbcDatabase db;
    db.SetDataSource(conn);
    if (!db.Connect())
        return false;
    auto rs = db.SQLSelect(QStringLiteral("SELECT count(*) FROM bench"));
    if (rs && !rs->EOF() && rs->IntegerValue(1) == kRows)
        return true;
    rs.reset();
    db.SQLExecute(QStringLiteral("DROP TABLE IF EXISTS bench"));
    return db.SQLExecute(QStringLiteral("CREATE TABLE bench (id integer, x double precision, name "
                                        "varchar(30), ts timestamp, note text)")) &&
           db.SQLExecute(QStringLiteral(
               "INSERT INTO bench SELECT i, i * 1.5 / 7, 'name ' || i, "
               "timestamp '2020-01-01' + i * interval '1 second', "
               "CASE WHEN i % 10 = 0 THEN NULL ELSE repeat(md5(i::text), 1 + i % 3) END "
               "FROM generate_series(1, 1000000) AS i"));
}

// The bare loop connects with bareConn, which carries the driver's streaming settings, and the
// record set with the plain string. The copy runs once, with no bare counterpart and no rounds.
void Source(const char* label, const QString& conn, const QString& bareConn, const QString& work) {
    const char* sql = "SELECT id, x, name, ts, note FROM bench";
    std::printf("\n%s\n", label);
    Compare(
        "  bare block-cursor fetch (5 columns as text)", [&] { return BareFetch(bareConn, sql); },
        "  record set fetch", [&] { return RecordSetFetch(conn, sql); }, "record set / bare");
    Print("  copy: record set -> destination layer",
          Measure([&] { return Copy(conn, sql, work + "/copy.sqlite"); }));
}

} // namespace

int main(int argc, char** argv) {
    // As the program's main() does, before QCoreApplication starts any thread.
    tq::odbc::UseUtf8CharacterSet();
    QCoreApplication app(argc, argv);
    // The work folder is required. Without it the program exits with 2 before any step runs.
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_stream <work folder> [pg connection string]\n");
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    std::printf("1,000,000 rows of (int, double, varchar(30), timestamp, text with 10%% NULL)\n");

    // The destination comparison needs no source, so it runs before either source is made.
    std::printf("\nSQLite destination\n");
    Compare(
        "  bare prepared-statement insert", [&] { return BareInsert(work + "/bare.sqlite"); },
        "  destination layer InsertRecord", [&] { return LayerInsert(work + "/layer.sqlite"); },
        "layer / bare");

    const QString sqliteFile = work + "/source.sqlite";
    if (!MakeSQLiteSource(sqliteFile))
        return 1;
    const QString sqliteConn = "Driver=SQLite3;Database=" + sqliteFile;
    Source("SQLite ODBC source", sqliteConn, sqliteConn + ";StepAPI=1", work);

    // PostgreSQL is measured only when a connection string is given as the second argument.
    if (argc > 2) {
        const QString pg = QString::fromLocal8Bit(argv[2]);
        if (!MakePostgresSource(pg))
            return 1;
        Source("PostgreSQL source (Unicode driver)", pg, pg + ";UseDeclareFetch=1;Fetch=2000",
               work);
        std::printf("  (not like for like: the bare fetch reads text as SQL_C_CHAR, which this "
                    "driver passes through the\n   process locale and fails or alters outside "
                    "a UTF-8 locale; the record set reads it as SQL_C_WCHAR)\n");
    }
    return 0;
}
