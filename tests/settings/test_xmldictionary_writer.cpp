// The dictionary XML writer: exact document texts in both dialects, and SaveXML on files.
#include "BuildSettings.h"
#include "settings/XMLDictionary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>
#include <unistd.h>

using namespace tq::settings;

// Registers Dictionary with Qt's meta-type system so it can be a QTest data column and be carried
// through QFETCH in the data-driven tests below.
Q_DECLARE_METATYPE(tq::settings::Dictionary)

namespace {

// Every expected document starts with this exact declaration, in double quotes and with UTF-8
// named.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
// Document type for the xmldict dialect; TQ_DTD_BASE is pasted in by adjacent-literal
// concatenation, so it has to expand to a narrow string literal.
const QString kXmldictType =
    QStringLiteral("<!DOCTYPE xmldict PUBLIC \"-//Quillmark//DTD XMLDICT 1.1//EN\" \"" TQ_DTD_BASE
                   "/DTDs/XMLDictionary-1.1.dtd\">");
// Document type for the plist dialect, built the same way from TQ_DTD_BASE.
const QString kPlistType =
    QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" \"" TQ_DTD_BASE
                   "/DTDs/PropertyList-1.0.dtd\">");

// The whole expected document: declaration, document type, the body lines, each ended by
// one line end.
QString Document(bool plist, const QStringList& body) {
    // The doctype is chosen by the same flag that is passed to the writer, so a row's dialect and
    // header always match; an empty body would still give one empty line before the final line
    // end.
    return QStringList{kDeclaration, plist ? kPlistType : kXmldictType}.join(u'\n') + u'\n' +
           body.join(u'\n') + u'\n';
}

// Entries are set in the order listed; the expected texts below rely on the writer keeping that
// insertion order, e.g. "n" before "after".
Dictionary Dict(std::initializer_list<std::pair<Variant, Variant>> entries) {
    Dictionary d;
    for (const auto& [k, v] : entries)
        d.SetValue(k, v);
    return d;
}

// levels dictionaries each inside the one before, under the key "d"; the innermost holds
// "leaf" = 7.
Dictionary Nested(int levels) {
    // Works only because copying a Dictionary yields a second handle to the same container: inner
    // starts as top, and each pass stores a new child under "d" and moves inner down to it.
    // Nested(2) gives top{d:{d:{leaf:7}}}, so there are levels + 1 dictionaries; Nested(0) is just
    // {leaf:7}.
    Dictionary top;
    Dictionary inner = top;
    for (int i = 0; i < levels; ++i) {
        Dictionary next;
        inner.SetValue("d", next);
        inner = next;
    }
    inner.SetValue("leaf", 7);
    return top;
}

// Deterministic binary content of n bytes, each i * 7 narrowed to char, so the expected base64 can
// be derived from the same call.
QByteArray Bytes(int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i * 7));
    return b;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the rows that the slot of
// the same name without the suffix fetches.
class TestXMLDictionaryWriter : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a dictionary and a dialect flag with the exact body lines expected between
    // the doctype and the final line end.
    void exportsExactText_data() {
        QTest::addColumn<Dictionary>("dictionary");
        QTest::addColumn<bool>("plist");
        QTest::addColumn<QStringList>("body");

        // In xmldict the root element holds the entries itself; in plist they sit in a <dict>
        // inside <plist>, and that <dict> is not indented, so keys are at one tab in both
        // dialects.
        QTest::newRow("empty xmldict")
            << Dictionary() << false << QStringList{"<xmldict version=\"1.1\">", "</xmldict>"};
        QTest::newRow("empty plist")
            << Dictionary() << true
            << QStringList{"<plist version=\"1.0\">", "<dict>", "</dict>", "</plist>"};
        QTest::newRow("UpdateCheck true")
            << Dict({{"UpdateCheck", true}}) << false
            << QStringList{"<xmldict version=\"1.1\">", "\t<key>UpdateCheck</key>", "\t<true/>",
                           "</xmldict>"};
        QTest::newRow("UpdateCheck false")
            << Dict({{"UpdateCheck", false}}) << false
            << QStringList{"<xmldict version=\"1.1\">", "\t<key>UpdateCheck</key>", "\t<false/>",
                           "</xmldict>"};
        QTest::newRow("UpdateCheck true plist") << Dict({{"UpdateCheck", true}}) << true
                                                << QStringList{"<plist version=\"1.0\">",
                                                               "<dict>",
                                                               "\t<key>UpdateCheck</key>",
                                                               "\t<true/>",
                                                               "</dict>",
                                                               "</plist>"};
        // Indentation grows by one tab per level of nesting: the inner dictionary's entries are at
        // two tabs, and the writer returns to one tab for the entry that follows it.
        QTest::newRow("nested dictionary")
            << Dict({{"n", Dict({{"one", 1}})}, {"after", "x"}}) << false
            << QStringList{"<xmldict version=\"1.1\">", "\t<key>n</key>",           "\t<dict>",
                           "\t\t<key>one</key>",        "\t\t<integer>1</integer>", "\t</dict>",
                           "\t<key>after</key>",        "\t<string>x</string>",     "</xmldict>"};
        // Base64 text of a block is split into lines of at most 45 characters, each indented like
        // the element. 34 bytes give ceil(34 / 3) * 4 = 48 characters, so two lines of 45 and 3.
        const QString b64 = QString::fromLatin1(Bytes(34).toBase64());
        QTest::newRow("34-byte block")
            << Dict({{"b", Bytes(34)}}) << false
            << QStringList{
                   "<xmldict version=\"1.1\">", "\t<key>b</key>", "\t<data>",  "\t" + b64.left(45),
                   "\t" + b64.mid(45),          "\t</data>",      "</xmldict>"};
        // A list holding Nil first, to show how each dialect writes Nil inside an array.
        Collection list;
        list.Add(Variant());
        list.Add(1);
        QTest::newRow("list with Nil and 1")
            << Dict({{"l", list}}) << false
            << QStringList{
                   "<xmldict version=\"1.1\">", "\t<key>l</key>", "\t<array>", "\t\t<null/>",
                   "\t\t<integer>1</integer>",  "\t</array>",     "</xmldict>"};
        // The same list in plist: Nil is written as <false/> there, not <null/>.
        QTest::newRow("list with Nil and 1 plist")
            << Dict({{"l", list}}) << true << QStringList{"<plist version=\"1.0\">",
                                                          "<dict>",
                                                          "\t<key>l</key>",
                                                          "\t<array>",
                                                          "\t\t<false/>",
                                                          "\t\t<integer>1</integer>",
                                                          "\t</array>",
                                                          "</dict>",
                                                          "</plist>"};
        // The path is 51 bytes of UTF-8, so its base64 is 17 * 4 = 68 characters, split into lines
        // of 45 and 23.
        const QString path = QStringLiteral("/home/someone/Documents/a rather long file name.txt");
        const QString pathB64 = QString::fromLatin1(path.toUtf8().toBase64());
        // Colour is written as # and six upper-case hex digits; a FolderItem is written as the
        // base64 of its path's UTF-8 bytes, split like a data block.
        const Dictionary colourAndFile =
            Dict({{"c", Color{0xFF8000}}, {"f", FolderItem{path}}, {"nil", Variant()}});
        QTest::newRow("colour, file, Nil") << colourAndFile << false
                                           << QStringList{"<xmldict version=\"1.1\">",
                                                          "\t<key>c</key>",
                                                          "\t<color>#FF8000</color>",
                                                          "\t<key>f</key>",
                                                          "\t<file>",
                                                          "\t" + pathB64.left(45),
                                                          "\t" + pathB64.mid(45),
                                                          "\t</file>",
                                                          "\t<key>nil</key>",
                                                          "\t<null/>",
                                                          "</xmldict>"};
        // The plist dialect has no form for colour, file or Nil, and the writer puts <false/> in
        // the place of each.
        QTest::newRow("colour, file, Nil plist") << colourAndFile << true
                                                 << QStringList{"<plist version=\"1.0\">",
                                                                "<dict>",
                                                                "\t<key>c</key>",
                                                                "\t<false/>",
                                                                "\t<key>f</key>",
                                                                "\t<false/>",
                                                                "\t<key>nil</key>",
                                                                "\t<false/>",
                                                                "</dict>",
                                                                "</plist>"};
        // A non-string key is written as its text (7 becomes <key>7</key>); a date is written in
        // UTC with milliseconds and a Z; an arbitrary object wrapped by FromObject comes out as
        // <null/>.
        QTest::newRow("integer key, date, other object")
            << Dict({{7, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC)},
                     {"o", Variant::FromObject(std::make_shared<int>(1))}})
            << false
            << QStringList{"<xmldict version=\"1.1\">",
                           "\t<key>7</key>",
                           "\t<date>2024-05-06T07:08:09.010Z</date>",
                           "\t<key>o</key>",
                           "\t<null/>",
                           "</xmldict>"};
        // One dictionary and one list each stored under two keys: the first occurrence is written
        // in full, the second as an empty element of the same kind, so shared containers are never
        // repeated.
        const Dictionary shared = Dict({{"x", 1}});
        Collection sharedList;
        sharedList.Add("i");
        QTest::newRow("one container under two keys")
            << Dict({{"a", shared}, {"b", shared}, {"l1", sharedList}, {"l2", sharedList}}) << false
            << QStringList{"<xmldict version=\"1.1\">",
                           "\t<key>a</key>",
                           "\t<dict>",
                           "\t\t<key>x</key>",
                           "\t\t<integer>1</integer>",
                           "\t</dict>",
                           "\t<key>b</key>",
                           "\t<dict>",
                           "\t</dict>",
                           "\t<key>l1</key>",
                           "\t<array>",
                           "\t\t<string>i</string>",
                           "\t</array>",
                           "\t<key>l2</key>",
                           "\t<array>",
                           "\t</array>",
                           "</xmldict>"};
        // Visited means anywhere earlier in the walk, not only on the path from the top.
        QTest::newRow("shared container met again deeper")
            << Dict({{"a", shared}, {"n", Dict({{"again", shared}})}}) << false
            << QStringList{"<xmldict version=\"1.1\">",
                           "\t<key>a</key>",
                           "\t<dict>",
                           "\t\t<key>x</key>",
                           "\t\t<integer>1</integer>",
                           "\t</dict>",
                           "\t<key>n</key>",
                           "\t<dict>",
                           "\t\t<key>again</key>",
                           "\t\t<dict>",
                           "\t\t</dict>",
                           "\t</dict>",
                           "</xmldict>"};
        // Years outside 0 to 9999 keep at least four digits and carry a sign: 12345 becomes +12345
        // and -44 becomes -0044. An offset of -5400 seconds is -90 minutes, written as -01:30.
        QTest::newRow("dates beyond four-digit years")
            << Dict({{"far", QDateTime(QDate(12345, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)},
                     {"before",
                      QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::OffsetFromUTC, -5400)}})
            << false
            << QStringList{"<xmldict version=\"1.1\">",
                           "\t<key>far</key>",
                           "\t<date>+12345-01-02T03:04:05.006Z</date>",
                           "\t<key>before</key>",
                           "\t<date>-0044-03-15T12:00:00.000-01:30</date>",
                           "</xmldict>"};
        // An empty key still gets an open and close tag, and an empty block has no base64 line
        // between <data> and </data>.
        QTest::newRow("empty block and empty key")
            << Dict({{"", MemoryBlock()}}) << false
            << QStringList{"<xmldict version=\"1.1\">", "\t<key></key>", "\t<data>", "\t</data>",
                           "</xmldict>"};
    }
    // Compares the whole exported string, so any difference in whitespace, line ends or order
    // fails the row.
    void exportsExactText() {
        QFETCH(Dictionary, dictionary);
        QFETCH(bool, plist);
        QFETCH(QStringList, body);
        QCOMPARE(ExportXMLString(dictionary, plist), Document(plist, body));
    }

    // Doubles in positional notation with the fewest digits that read back to the same
    // double, and at least one fractional digit; written to a file and read back from it.
    void doubles_data() {
        // Each row pairs a double with the exact text expected inside <real>.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        constexpr double inf = std::numeric_limits<double>::infinity();
        // Whole values keep a fractional ".0", as 3.0 and 15000000.0 show, in place of exponent
        // notation.
        QTest::newRow("whole") << 3.0 << "3.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("hundred thousand") << 100000.0 << "100000.0";
        QTest::newRow("fifteen million") << 1.5e7 << "15000000.0";
        QTest::newRow("ten thousandth") << 0.0001 << "0.0001";
        // Only as many digits are kept as are needed to read back the same double, so 17
        // significant digits here and 0.30000000000000004 for 0.1 + 0.2.
        QTest::newRow("long fraction") << 0.1234567890123456789 << "0.12345678901234568";
        QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30000000000000004";
        // Small values are written out in full: after "0." come nineteen zeros and then the 1,
        // twenty fractional digits in all.
        QTest::newRow("1e-20") << 1e-20 << "0.00000000000000000001";
        QTest::newRow("-1e-20") << -1e-20 << "-0.00000000000000000001";
        // 2^53 + 2 is exactly representable, so all its digits are written, and it checks that no
        // rounding occurs above 2^53.
        QTest::newRow("2^53 + 2") << 9007199254740994.0 << "9007199254740994.0";
        QTest::newRow("1e300") << 1e300 << "1" + QString(300, u'0') + ".0";
        // The largest double has 17 significant digits followed by 308 - 16 = 292 zeros before
        // ".0".
        QTest::newRow("largest") << std::numeric_limits<double>::max()
                                 << "17976931348623157" + QString(292, u'0') + ".0";
        // The smallest subnormal's shortest form is a single 5 at the 324th fractional place,
        // after 323 zeros.
        QTest::newRow("smallest subnormal")
            << std::numeric_limits<double>::denorm_min() << "0." + QString(323, u'0') + "5";
        // Infinities and NaN are written as the bare words inf, -inf and nan.
        QTest::newRow("infinity") << inf << "inf";
        QTest::newRow("minus infinity") << -inf << "-inf";
        QTest::newRow("not a number") << std::nan("") << "nan";
    }
    // Each value goes through SaveXML to a real file and back through LoadXML, so the writer and
    // the reader are checked against each other.
    void doubles() {
        QFETCH(double, value);
        QFETCH(QString, text);
        // A fresh temporary folder for each row, removed when dir goes out of scope.
        QTemporaryDir dir;
        const FolderItem file{dir.filePath(QStringLiteral("Tablequay.pref"))};
        QVERIFY(SaveXML(Dict({{"v", value}}), file, false));
        QFile saved(file.path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), Document(false, {"<xmldict version=\"1.1\">", "\t<key>v</key>",
                                                   "\t<real>" + text + "</real>", "</xmldict>"})
                                      .toUtf8());
        Dictionary back;
        QVERIFY(LoadXML(back, file));
        const double read = back.Value("v").DoubleValue();
        // The value has to come back as a Double, not just as a number of some kind, even for
        // whole values like 3.0.
        QCOMPARE(back.Value("v").kind(), Variant::Kind::Double);
        // NaN is never equal to itself, so it is only checked to still be NaN.
        if (std::isnan(value))
            QVERIFY(std::isnan(read));
        else
            QCOMPARE(QByteArray::fromRawData(reinterpret_cast<const char*>(&read), sizeof read),
                     QByteArray::fromRawData(reinterpret_cast<const char*>(&value), sizeof value));
    }

    // A dictionary that stores a handle to itself: the walk has already visited it when it meets
    // "self", so that entry is written as an empty <dict> and the writer does not loop.
    void dictionaryHoldingItselfIsWrittenEmpty() {
        Dictionary d;
        d.SetValue("before", 1);
        d.SetValue("self", d);
        const QString text = ExportXMLString(d, false);
        d.Remove("self"); // break the cycle before checking, so nothing leaks on failure
        QCOMPARE(text, Document(false, {"<xmldict version=\"1.1\">", "\t<key>before</key>",
                                        "\t<integer>1</integer>", "\t<key>self</key>", "\t<dict>",
                                        "\t</dict>", "</xmldict>"}));
    }

    // Containers are told apart by identity, however many: 100,000 equal empty lists are
    // each written, a list stored twice is written in full once.
    void manyContainersAreEachWrittenOnce() {
        // Equal but distinct empty lists are not merged: each of the 100,000 is written as its own
        // empty array.
        Collection outer;
        for (int i = 0; i < 100'000; ++i)
            outer.Add(Collection());
        // One list stored twice at the end of outer: it is written in full at the first place
        // only.
        Collection shared;
        shared.Add(1);
        outer.Add(shared);
        outer.Add(shared);
        QTemporaryDir dir;
        const FolderItem file{dir.filePath(QStringLiteral("Tablequay.pref"))};
        QVERIFY(SaveXML(Dict({{"l", outer}}), file, false));
        Dictionary back;
        QVERIFY(LoadXML(back, file));
        const Variant list = back.Value("l");
        const Collection& read = *list.AsCollection();
        // Item counts from 1 here, as Item(Count()) being read shows: 100,000 is the last empty
        // list, 100,001 the first copy of shared with its one value, and 100,002 the second copy,
        // written empty.
        QCOMPARE(read.Count(), 100'002);
        QCOMPARE(StorageCount(read.Item(100'000)), 0);
        QCOMPARE(StorageCount(read.Item(100'001)), 1);
        QCOMPARE(StorageCount(read.Item(100'002)), 0);
    }

    // 150,000 values inside 510 nested lists: saved (each line indented by its depth) and
    // read back whole.
    void deepListOfManyValuesReadsBack() {
        // The innermost list is the first of the 510; the loop below wraps it 509 more times.
        Collection innermost;
        for (int i = 0; i < 150'000; ++i)
            innermost.Add(true);
        Variant top = innermost;
        for (int level = 1; level < 510; ++level) {
            Collection outer;
            outer.Add(top);
            top = outer;
        }
        QTemporaryDir dir;
        const FolderItem file{dir.filePath(QStringLiteral("Tablequay.pref"))};
        // "after" follows the deep list, so reading it back shows the reader went on past the
        // whole nesting.
        QVERIFY(SaveXML(Dict({{"l", top}, {"after", 1}}), file, false));
        Dictionary back;
        QVERIFY(LoadXML(back, file));
        Variant v = back.Value("l");
        // 509 steps down from the outermost list reach the innermost one; StorageValue counts from
        // 0, so 149,999 is its last value.
        for (int level = 1; level < 510; ++level)
            v = StorageValue(v, 0);
        QCOMPARE(StorageCount(v), 150'000);
        QCOMPARE(StorageValue(v, 149'999).BooleanValue(), true);
        QCOMPARE(back.Value("after").IntegerValue(), 1);
    }

    // The file is replaced, not rewritten in place: a hard link to the old file keeps showing the
    // old 4000 bytes after the save.
    void saveWritesTheWholeFileAndReplacesTheOldOne() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tablequay.pref"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(4000, 'x'));
        }
        // A second name for the old file: a save that rewrote the file in place would
        // change what it shows.
        const QString oldLink = dir.filePath(QStringLiteral("old"));
        // POSIX link() returns 0 on success; the path is encoded with QFile::encodeName to the
        // file system's 8-bit form.
        QCOMPARE(
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(oldLink).constData()), 0);

        const Dictionary d = Dict({{"UpdateCheck", true}});
        QVERIFY(SaveXML(d, FolderItem{path}, false));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QCOMPARE(bytes, Document(false, {"<xmldict version=\"1.1\">", "\t<key>UpdateCheck</key>",
                                         "\t<true/>", "</xmldict>"})
                            .toUtf8());
        // The old content is still reachable through the link, so the save put a new file at the
        // path, not new bytes into the old file.
        QFile old(oldLink);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray(4000, 'x'));
        // No temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // What the document cannot carry back is not written: SaveXML says false and the file
    // already there stays as it was, byte for byte.
    void unwritableValuesLeaveTheOldFile_data() {
        // Each row holds a value that the writer rejects, together with the dialect to save in.
        QTest::addColumn<Dictionary>("dictionary");
        QTest::addColumn<bool>("plist");
        // A valid entry comes before the bad one, so the test also shows that no partly written
        // output reaches the file.
        const auto withString = [](const QString& s) { return Dict({{"ok", 1}, {"s", s}}); };
        // Control characters other than tab, line feed and carriage return, U+FFFE, U+FFFF and
        // unpaired surrogates cannot appear in XML 1.0 text, so each makes the save fail.
        QTest::newRow("control character") << withString(QStringLiteral("a\u0001b")) << false;
        QTest::newRow("NUL") << withString(QString(QChar(0))) << false;
        QTest::newRow("U+FFFE") << withString(QString(QChar(0xFFFE))) << false;
        QTest::newRow("U+FFFF") << withString(QString(QChar(0xFFFF))) << false;
        QTest::newRow("lone high surrogate")
            << withString(QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y")) << false;
        QTest::newRow("lone low surrogate at the end")
            << withString(QStringLiteral("x") + QChar(0xDE00)) << false;
        // Keys are checked the same way as values.
        QTest::newRow("in a key") << Dict({{QStringLiteral("k\u001f"), 1}}) << false;
        // A bad string inside a list, saved in the plist dialect, still fails the whole save.
        QTest::newRow("deep in a list") << Dict({{"l",
                                                  [] {
                                                      Collection c;
                                                      c.Add(QStringLiteral("\u0008"));
                                                      return c;
                                                  }()}})
                                        << true;
        // Nested(n) has n + 1 dictionaries; the plist limit is one level lower than xmldict's,
        // matching its extra <dict> around the top-level entries.
        QTest::newRow("nested one level too deep") << Nested(kMaxNesting - 1) << false;
        QTest::newRow("nested one level too deep, plist") << Nested(kMaxNesting - 2) << true;
    }
    void unwritableValuesLeaveTheOldFile() {
        QFETCH(Dictionary, dictionary);
        QFETCH(bool, plist);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tablequay.pref"));
        // The old content is produced by the writer itself, so it is a valid document that a
        // failed save has to leave alone.
        const QByteArray old = ExportXMLString(Dict({{"UpdateCheck", true}}), false).toUtf8();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        // SaveXML has to return false for every row here.
        QVERIFY(!SaveXML(dictionary, FolderItem{path}, plist));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        // Only the original file remains; no temporary file is left behind by the failed save.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Tablequay.pref"});
    }

    // The deepest nesting the writer accepts is one the reader reads, in both dialects.
    void deepestWrittenNestingReadsBack_data() {
        QTest::addColumn<bool>("plist");
        QTest::newRow("xmldict") << false;
        QTest::newRow("plist") << true;
    }
    void deepestWrittenNestingReadsBack() {
        QFETCH(bool, plist);
        // One level below the rejected depths in unwritableValuesLeaveTheOldFile: kMaxNesting - 2
        // for xmldict and kMaxNesting - 3 for plist.
        const int levels = plist ? kMaxNesting - 3 : kMaxNesting - 2;
        QTemporaryDir dir;
        const FolderItem file{dir.filePath(QStringLiteral("deep.pref"))};
        QVERIFY(SaveXML(Nested(levels), file, plist));
        Dictionary back;
        QVERIFY(LoadXML(back, file));
        // Walks down through "d" once per level to reach the innermost dictionary and its leaf.
        Variant v = back;
        for (int i = 0; i < levels; ++i)
            v = v.AsDictionary()->Value("d");
        QCOMPARE(v.AsDictionary()->Value("leaf").IntegerValue(), 7);
    }

    // Three targets SaveXML cannot write to: no path at all, a folder that does not exist, and a
    // folder itself.
    void saveFailsWithoutAFile_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("no file reference") << QString();
        QTest::newRow("missing folder") << QStringLiteral("no/such/folder/Tablequay.pref");
        QTest::newRow("a folder") << QStringLiteral(".");
    }
    void saveFailsWithoutAFile() {
        QFETCH(QString, path);
        QTemporaryDir dir;
        // An empty path stays empty, so the FolderItem refers to no file at all instead of naming
        // the temporary folder.
        const QString target = path.isEmpty() ? path : dir.filePath(path);
        QVERIFY(!SaveXML(Dict({{"a", 1}}), FolderItem{target}, false));
        // A failed save creates nothing in the folder, not even a temporary file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
};

// Runs all test slots with a QCoreApplication, needing no GUI.
QTEST_GUILESS_MAIN(TestXMLDictionaryWriter)
#include "test_xmldictionary_writer.moc"
