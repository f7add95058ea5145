// psqlODBC's log files stay out of /tmp, with a driver set-up that turns its logs on as
// Debian's does (CommLog=1 in the driver's own section) and with its debug log on too.
#include "OdbcDrivers.h"
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// psqlODBC writes its logs to /tmp, whatever TMPDIR says.
const QString kDriverLogFolder = QStringLiteral("/tmp");

// The log files psqlODBC made for one process: psqlodbc_<program>_<user><pid>.log and
// mylog_<program>_<user><pid>.log.
QStringList driverLogsOf(const QString& program, qint64 pid) {
    const passwd* user = getpwuid(getuid());
    const QString tail = QStringLiteral("_%1_%2%3.log")
                             .arg(program, QString::fromLocal8Bit(user ? user->pw_name : ""))
                             .arg(pid);
    QStringList found;
    for (const char* prefix : {"psqlodbc", "mylog"}) {
        const QString name = QLatin1String(prefix) + tail;
        if (QFileInfo::exists(QDir(kDriverLogFolder).filePath(name)))
            found << name;
    }
    return found;
}

// The test servers' driver set-up with psqlODBC's logs switched on.
bool writeLoggingSetUp(const QString& folder, const QString& from) {
    QFile in(QDir(from).filePath(QStringLiteral("odbcinst.ini")));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = in.readAll();
    for (const QByteArray& section :
         {QByteArray("[PostgreSQL Unicode]\n"), QByteArray("[PostgreSQL ANSI]\n")}) {
        if (!text.contains(section))
            return false;
        text.replace(section, section + "Debug=1\nCommLog=1\n");
    }
    QFile out(QDir(folder).filePath(QStringLiteral("odbcinst.ini")));
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() &&
           QFile::copy(QDir(from).filePath(QStringLiteral("odbc.ini")),
                       QDir(folder).filePath(QStringLiteral("odbc.ini")));
}

} // namespace

class TestDriverLogs : public QObject {
    Q_OBJECT
    QTemporaryDir mSetUp;

public:
    // As main() does, before QtTest makes the application object and with it Qt's threads.
    static void initMain() { tq::odbc::UseUtf8CharacterSet(); }

private slots:
    void initTestCase() {
        const QString servers = qEnvironmentVariable("ODBCSYSINI");
        if (qEnvironmentVariable("TQ_TEST_PG_CONN").isEmpty() || servers.isEmpty()) {
            TQ_SKIP_WITHOUT_SERVER();
        }
        QVERIFY(mSetUp.isValid());
        QVERIFY(writeLoggingSetUp(mSetUp.path(), servers));
        // Set before anything in this process uses the driver manager.
        qputenv("ODBCSYSINI", QFile::encodeName(mSetUp.path()));
    }

    // The set-up really makes psqlODBC write its logs to /tmp: another program connecting
    // through it (the driver manager's isql) is left with them.
    void theSetUpLogs() {
        QProcess isql;
        isql.start(QStringLiteral("isql"), {QStringLiteral("-b"), QStringLiteral("tq_pg")});
        QVERIFY(isql.waitForStarted());
        const qint64 pid = isql.processId();
        isql.write("SELECT 1\n");
        isql.closeWriteChannel();
        QVERIFY(isql.waitForFinished(30000));
        QCOMPARE(isql.exitCode(), 0);
        const QStringList left = driverLogsOf(QStringLiteral("isql"), pid);
        for (const QString& name : left)
            QFile::remove(QDir(kDriverLogFolder).filePath(name));
        QCOMPARE(left.size(), 2);
    }

    void connectionsLeaveNoLogs_data() {
        QTest::addColumn<QString>("connection");
        QTest::newRow("Unicode driver") << qEnvironmentVariable("TQ_TEST_PG_CONN");
        QTest::newRow("ANSI driver") << qEnvironmentVariable("TQ_TEST_PG_ANSI_CONN");
        QTest::newRow("driver named directly")
            << QStringLiteral("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=%1;Database=tqtest;"
                              "UID=%2;PWD={%3}")
                   .arg(qEnvironmentVariable("TQ_TEST_PG_PORT"),
                        qEnvironmentVariable("TQ_TEST_DB_USER"),
                        qEnvironmentVariable("TQ_TEST_DB_PASSWORD"));
    }
    void connectionsLeaveNoLogs() {
        QFETCH(QString, connection);
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        {
            tq::odbc::OdbcDatabase db;
            db.SetDataSource(connection);
            // A data source of the system's set-up is still found.
            QVERIFY2(db.Connect(), qPrintable(db.ErrorMessage()));
            auto rs = db.SQLSelect(QStringLiteral("SELECT 1"));
            QVERIFY2(rs && !rs->EOF(), qPrintable(db.ErrorMessage()));
            rs->Close();
            db.Close();
        }
        QCOMPARE(driverLogsOf(program, QCoreApplication::applicationPid()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDriverLogs)
#include "test_driver_logs.moc"
