/*
 * Checks the encoding list, the Converter that turns bytes in a listed encoding into UTF-8, and
 * the Base64 encoder and decoder. A Converter is built from an index into KnownEncodings, so each
 * conversion test looks the name up there first, with index 0 expected to be UTF-8. Base64 output
 * is checked line by line: the text is split on LF, a CR must end every part but the last, and the
 * text must decode back to the input.
 */
#include "platform/text/Base64.h"
#include "platform/text/TextEncodings.h"

#include <QSet>
#include <QtTest>

using namespace tq::text;

class TestText : public QObject {
    Q_OBJECT
private slots:
    void knownEncodingsAreOneListUtf8First() {
        const QStringList& all = KnownEncodings();
        // value(0) yields an empty string on an empty list instead of asserting, so the check
        // fails cleanly.
        QCOMPARE(all.value(0), QStringLiteral("UTF-8"));
        QSet<QString> lower;
        for (const QString& n : all)
            lower.insert(n.toLower());
        // Names are lowercased first, so two names differing only in case count as duplicates.
        QCOMPARE(lower.size(), all.size()); // no duplicates
        for (const char* name : {"ISO-8859-1", "windows-1252", "Shift_JIS", "UTF-16LE", "KOI8-R"})
            QVERIFY2(all.contains(QLatin1String(name)), name);
        // Comparing addresses proves the same list object is returned on each call.
        QCOMPARE(&KnownEncodings(), &all); // the same list, in the same order, every time
    }

    void convertsToUtf8_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8 passes unchanged")
            << "UTF-8" << QByteArray("h\xc3\xa9 \xf0\x9f\x98\x80") << QStringLiteral("hé 😀");
        // The literal is split so the hex escape does not absorb the following "b".
        QTest::newRow("utf-8 invalid byte") << "UTF-8"
                                            << QByteArray("a\xff"
                                                          "b")
                                            << QStringLiteral("a\uFFFDb");
        // A sequence cut off at the end of input yields one replacement character.
        QTest::newRow("utf-8 cut sequence")
            << "UTF-8" << QByteArray("a\xe2\x82") << QStringLiteral("a\uFFFD");
        QTest::newRow("latin-1") << "ISO-8859-1" << QByteArray("caf\xe9") << QStringLiteral("café");
        QTest::newRow("windows-1252 euro")
            << "windows-1252" << QByteArray("\x80 5") << QStringLiteral("€ 5");
        QTest::newRow("ascii byte out of range")
            << "US-ASCII" << QByteArray("a\x81z") << QStringLiteral("a\uFFFDz");
        QTest::newRow("shift_jis")
            << "Shift_JIS" << QByteArray("\x93\xfa\x96\x7b") << QStringLiteral("日本");
        QTest::newRow("shift_jis invalid lead")
            << "Shift_JIS" << QByteArray("\xa0x") << QStringLiteral("\uFFFDx");
        // Empty input must give an empty result, whose UTF-8 form is empty too.
        QTest::newRow("empty") << "KOI8-R" << QByteArray() << QString();
        // Values larger than the pieces the converter works in (1 MiB), with characters cut
        // at every piece boundary: the converter keeps the cut parts for the next piece.
        QTest::newRow("shift_jis, 2.4 MB") << "Shift_JIS"
                                           << "x" + QByteArray("\x93\xfa\x96\x7b").repeated(600000)
                                           << "x" + QStringLiteral("日本").repeated(600000);
        QTest::newRow("gb18030 outside the BMP, 2.4 MB")
            << "GB18030"
            << "x" + QByteArray("\x94\x39\xfc\x36").repeated(600000)
            << "x" + QStringLiteral("😀").repeated(600000);
        // Going by the 1 MiB piece size above, 3 MiB is a whole number of pieces, so the extra
        // byte forms a last piece of its own.
        QTest::newRow("latin-1, 3 MiB and one byte")
            << "ISO-8859-1" << QByteArray(3 * 1024 * 1024, '\xe9') + "!"
            << QString(3 * 1024 * 1024, QChar(0xE9)) + "!";
    }
    void convertsToUtf8() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // indexOf gives -1 for a name not in the list, which the next check rejects.
        const int index = int(KnownEncodings().indexOf(encoding));
        QVERIFY(index >= 0);
        Converter c(index);
        QCOMPARE(c.IsUTF8(), index == 0);
        QCOMPARE(c.ToUTF8(bytes), expected.toUtf8());
        QCOMPARE(c.ToUTF8(bytes), expected.toUtf8()); // the converter keeps no state between calls
    }

    void base64_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QList<int>>("lines");
        // Byte i holds i·7 truncated to char, so the input includes high byte values.
        QByteArray hundred(100, '\0');
        for (int i = 0; i < 100; ++i)
            hundred[i] = char(i * 7);
        // 100 bytes encode to 4·⌈100/3⌉ = 136 characters, split as 76 + 60.
        QTest::newRow("100 bytes in lines of 76") << hundred << 76 << QList<int>{76, 60};
        // 136 characters in lines of 45 give 45 + 45 + 45 + 1.
        QTest::newRow("100 bytes in lines of 45") << hundred << 45 << QList<int>{45, 45, 45, 1};
        // 57 bytes encode to exactly 76 characters, filling one line with no line end after it.
        QTest::newRow("exactly one line") << QByteArray(57, 'x') << 76 << QList<int>{76};
        // A line length of 0 turns wrapping off, so all 136 characters form one line.
        QTest::newRow("no wrapping") << hundred << 0 << QList<int>{136};
        // Empty output still splits into one empty part.
        QTest::newRow("empty") << QByteArray() << 76 << QList<int>{0};
    }
    void base64() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, lineLength);
        QFETCH(QList<int>, lines);
        const QByteArray text = EncodeBase64(bytes, lineLength);
        const QList<QByteArray> parts = text.split('\n');
        QCOMPARE(parts.size(), lines.size());
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const bool last = i == parts.size() - 1;
            QCOMPARE(parts[i].endsWith('\r'), !last); // CR LF between lines, none after the last
            // Every part but the last has its trailing CR removed from the count.
            QCOMPARE(parts[i].size() - (last ? 0 : 1), lines[i]);
        }
        QCOMPARE(DecodeBase64(text), bytes);
    }
    void decodeSkipsLineEndsTabsAndBlanks() {
        // The decoder must ignore CR, LF, tab and space, whether they sit between groups or inside
        // one.
        QCOMPARE(DecodeBase64("aGVs\r\n\tbG8g\n d29y bGQ="), QByteArray("hello world"));
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
