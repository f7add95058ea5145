// Copies one table as a migration does, in a process of its own, for the test that ends a
// run with SIGKILL. Arguments: source connection string, destination file, CREATE TABLE
// statement, table name, data folder, stop row. At the stop row (or the first step past it)
// it says "waiting" and waits for a line on stdin, so the test can kill it mid-copy. It sets
// nothing of the process: it inherits the test's environment, whose character set the test's
// start made UTF-8, and connects as any program does under a UTF-8 locale.
#include "migration/DataCopier.h"
#include "migration/MigrationReporter.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

struct Pause final : tq::migration::MigrationReporter {
    qint64 stopRow = 0;
    bool stopped = false;
    void Log(const QString& m) override { std::printf("log %s\n", qPrintable(m)); }
    void SetStatus(const QString&) override {}
    void SetProgressMaximum(qint64) override {}
    void SetProgressValue(qint64 value) override {
        if (value < stopRow || stopped)
            return;
        stopped = true;
        std::printf("waiting\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7)
        return 2;
    tq::sqlite::SQLiteDatabase dest;
    dest.SetDatabaseFile(args[2]);
    if (!dest.CreateDatabaseFile())
        return 3;
    dest.SQLExecute(args[3]);
    tq::odbc::OdbcDatabase source;
    source.SetDataSource(args[1]);
    if (dest.Error() || !source.Connect())
        return 4;
    Pause reporter;
    reporter.stopRow = args[6].toLongLong();
    tq::migration::DataCopier::Options options;
    options.dbmsType = source.DBMS();
    options.dataFolder = args[5];
    tq::migration::DataCopier(source, dest, reporter).CopyData(args[4], options);
    return 0;
}
