/*
 * Checks that a value put into an ODBC connection string reads back unchanged. ConnectionValue
 * braces a value holding a semicolon, a brace or a leading blank, doubling only closing braces,
 * and leaves others as they are. BuildConnectionString joins the pairs with semicolons;
 * ParseConnectionString and ConnectionStringValue read them back, the latter matching keys
 * regardless of case and giving a null string for an absent key.
 */
#include "platform/odbc/ConnectionString.h"

#include <QtTest>

using namespace tq::odbc;

class TestConnectionString : public QObject {
    Q_OBJECT
private slots:
    void valuesReachTheDriverUnchanged_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "secret"
                               << "secret";
        QTest::newRow("semicolon") << "a;b"
                                   << "{a;b}";
        QTest::newRow("opening brace") << "{x"
                                       << "{{x}";
        QTest::newRow("closing brace") << "x}"
                                       << "{x}}}";
        // Braced, the semicolon cannot end the value, so no second UID attribute is read back.
        QTest::newRow("injected attribute") << "pw;UID=root"
                                            << "{pw;UID=root}";
        QTest::newRow("leading blank") << " pw"
                                       << "{ pw}";
        QTest::newRow("equals sign") << "a=b"
                                     << "a=b";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("non-ASCII") << "pässwörd"
                                   << "pässwörd";
    }
    void valuesReachTheDriverUnchanged() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(ConnectionValue(value), written);
        const QString cs = BuildConnectionString({{QStringLiteral("DSN"), QStringLiteral("x")},
                                                  {QStringLiteral("PWD"), value},
                                                  {QStringLiteral("Port"), QStringLiteral("5")}});
        QCOMPARE(cs, QStringLiteral("DSN=x;PWD=") + written + QStringLiteral(";Port=5"));
        // back[1] is the PWD pair, the second of the three.
        const ConnectionAttributes back = ParseConnectionString(cs);
        QCOMPARE(back.size(), 3);
        QCOMPARE(back[1].second, value);
        QCOMPARE(ConnectionStringValue(cs, QStringLiteral("pwd")), value);
        QCOMPARE(ConnectionStringValue(cs, QStringLiteral("port")), QStringLiteral("5"));
        QVERIFY(ConnectionStringValue(cs, QStringLiteral("UID")).isNull());
    }
    void emptyKeysAreLeftOut() {
        // A pair with an empty key is dropped, and blanks around a key are trimmed.
        QCOMPARE(BuildConnectionString({{QString(), QStringLiteral("x")},
                                        {QStringLiteral(" Driver "), QStringLiteral("SQLite3")}}),
                 QStringLiteral("Driver=SQLite3"));
    }
};

QTEST_GUILESS_MAIN(TestConnectionString)
#include "test_connection_string.moc"
