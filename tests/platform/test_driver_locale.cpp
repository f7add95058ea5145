// The drivers' character set: a connection leaves the process's environment as it found it,
// and UseUtf8CharacterSet, called by the program's start, makes the character type UTF-8
// where the environment's is not. Runs without an application object, so no thread but the
// test's exists; CTest runs it under a locale that is not UTF-8 and under one that is.
#include "platform/odbc/DriverLocale.h"
#include "platform/odbc/OdbcDatabase.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>

namespace {

const char* const kCategories[] = {"LC_CTYPE",    "LC_COLLATE",        "LC_MESSAGES",
                                   "LC_MONETARY", "LC_NUMERIC",        "LC_TIME",
                                   "LC_ADDRESS",  "LC_IDENTIFICATION", "LC_MEASUREMENT",
                                   "LC_NAME",     "LC_PAPER",          "LC_TELEPHONE"};

// The locale variables that are set, with their values.
QMap<QByteArray, QByteArray> localeVariables() {
    QMap<QByteArray, QByteArray> set;
    QList<const char*> names{"LANG", "LC_ALL"};
    for (const char* c : kCategories)
        names << c;
    for (const char* name : names)
        if (qEnvironmentVariableIsSet(name))
            set[name] = qgetenv(name);
    return set;
}

// The locale the environment names for the character type, as the C library reads it.
QByteArray characterTypeLocale(const QMap<QByteArray, QByteArray>& v) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (!v.value(name).isEmpty())
            return v.value(name);
    return "C";
}

} // namespace

class TestDriverLocale : public QObject {
    Q_OBJECT

    QMap<QByteArray, QByteArray> mStart; // the locale variables as the test began

private slots:
    void initTestCase() { mStart = localeVariables(); }

    // Connecting and working with a driver changes nothing of the process's environment.
    void connectionLeavesTheEnvironment() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("t.db")); // an empty file is an empty database
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        tq::odbc::OdbcDatabase db;
        db.SetDataSource(QStringLiteral("Driver=SQLite3;Database=") + file.fileName());
        QVERIFY2(db.Connect(), qPrintable(db.ErrorMessage()));
        db.SQLExecute(QStringLiteral("CREATE TABLE \"t\u00e9\" (v)"));
        QVERIFY2(!db.Error(), qPrintable(db.ErrorMessage()));
        db.Close();
        QCOMPARE(localeVariables(), mStart);
    }

    // Under a UTF-8 locale nothing changes. Otherwise the character type becomes C.UTF-8,
    // in the environment and in the process, and every other category keeps the locale it
    // had: a LC_ALL is handed to each of them and removed.
    void utf8CharacterSet() {
        const QByteArray ctype = characterTypeLocale(mStart);
        const bool utf8 = ctype.toLower().contains("utf-8") || ctype.toLower().contains("utf8");
        tq::odbc::UseUtf8CharacterSet();
        QMap<QByteArray, QByteArray> expected = mStart;
        if (!utf8) {
            if (expected.contains("LC_ALL"))
                for (const char* c : kCategories)
                    if (qstrcmp(c, "LC_CTYPE") != 0)
                        expected[c] = mStart.value("LC_ALL");
            expected.remove("LC_ALL");
            expected["LC_CTYPE"] = "C.UTF-8";
            QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), QByteArray("C.UTF-8"));
        }
        QCOMPARE(localeVariables(), expected);
        // Once per process: a second call changes nothing more.
        tq::odbc::UseUtf8CharacterSet();
        QCOMPARE(localeVariables(), expected);
    }
};

QTEST_APPLESS_MAIN(TestDriverLocale)
#include "test_driver_locale.moc"
