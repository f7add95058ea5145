// The dictionary XML reader: a table of documents and what they leave in the dictionary,
// round trips through the writer, broken and hostile files.
#include "SettingsDescribe.h"
#include "settings/MarkupCheck.h"
#include "settings/XMLDictionary.h"
#include "settings/XmlException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace tq::settings;
using tq::settings::test::Describe;

// These types travel through test data columns and QFETCH, which needs them declared as metatypes.
Q_DECLARE_METATYPE(tq::settings::Dictionary)
Q_DECLARE_METATYPE(tq::settings::Variant)
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// Xmldict("<key>a</key><true/>") gives an XML declaration, then <xmldict
// version="1.1"><key>a</key><true/></xmldict> and a newline; an empty version writes version="".
QByteArray Xmldict(const QByteArray& body, const QByteArray& version = "1.1") {
    return "<?xml version=\"1.0\"?>\n<xmldict version=\"" + version + "\">" + body + "</xmldict>\n";
}

// Unlike Xmldict, inside is the whole root content, so callers supply the top dict element
// themselves, and an empty argument gives an empty root.
QByteArray Plist(const QByteArray& inside, const QByteArray& version = "1.0") {
    return "<?xml version=\"1.0\"?>\n<plist version=\"" + version + "\">" + inside + "</plist>\n";
}

// Entries are stored in the order given.
Dictionary Dict(std::initializer_list<std::pair<Variant, Variant>> entries) {
    Dictionary d;
    for (const auto& [k, v] : entries)
        d.SetValue(k, v);
    return d;
}

// A document whose type declares one entity of 4,000 characters, referenced `references`
// times in a string: a few bytes per reference, 4,000 characters each once expanded.
QByteArray EntityFlood(int references) {
    // Worked numbers: 17,000 references take about 51,000 bytes but expand to 68 million
    // characters, and 250,000 references expand to a billion.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE xmldict [<!ENTITY e \"" + QByteArray(4000, 'x') +
           "\">]>\n<xmldict version=\"1.1\"><key>a</key><string>" +
           QByteArray("&e;").repeated(references) + "</string></xmldict>\n";
}

// A string value whose element carries n attributes.
QByteArray AttributeFlood(int n) {
    // For n = 2 the element is <string a0="" a1="">v</string>.
    QByteArray attributes;
    for (int i = 0; i < n; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    return Xmldict("<key>a</key><string" + attributes + ">v</string>");
}

// An internal subset that gives every "string" element `declarations` attributes with a
// default of `length` characters, and a list of `elements` empty strings; the comment in
// the last value sends the reader down the document tree.
QByteArray AttributeDefaults(int declarations, int length, int elements) {
    // Every string element inherits all the declared defaults. One declaration of 4,000 characters
    // over 8,000 elements makes 32 million characters of attribute values, and 2,000 declarations
    // over 20,000 elements make 40 million attributes.
    QByteArray subset;
    for (int i = 0; i < declarations; ++i)
        subset += "<!ATTLIST string d" + QByteArray::number(i) + " CDATA \"" +
                  QByteArray(length, 'x') + "\">";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE xmldict [" + subset +
           "]>\n<xmldict version=\"1.1\"><key>l</key><array>" +
           QByteArray("<string/>").repeated(elements) +
           "</array><key>c</key><string>a<!-- c -->b</string></xmldict>\n";
}

// text in UTF-16, little-endian, with its byte order mark.
QByteArray Utf16(const QByteArray& text) {
    const QString s = QString::fromUtf8(text);
    // Two bytes per UTF-16 code unit follow the two-byte byte order mark.
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// The bytes are returned so that one call can write a file and give its content; a failure to open
// is ignored.
QByteArray WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return bytes;
}

// One value element of each kind, as text and as the value the writer starts from.
struct ValueKind {
    // Used only in row names.
    const char* name;
    QByteArray element;
    // The value handed to the writer. The null and unknown-element kinds both start from Nil.
    Variant value;
};
// Rows refer to a kind by its index in this list, so the order here is part of the row data.
QList<ValueKind> ValueKinds() {
    return {{"null", "<null/>", Variant()},
            {"integer", "<integer>7</integer>", 7},
            {"real", "<real>2.5</real>", 2.5},
            {"date", "<date>2024-05-06T07:08:09.010Z</date>",
             QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC)},
            {"string", "<string>s</string>", "s"},
            {"empty string", "<string/>", QString()},
            {"dict", "<dict><key>k</key><true/></dict>", Dict({{"k", true}})},
            {"empty dict", "<dict/>", Dictionary()},
            {"array", "<array><false/></array>",
             [] {
                 Collection c;
                 c.Add(false);
                 return c;
             }()},
            {"empty array", "<array></array>", Collection()},
            {"data", "<data>AAE=</data>", QByteArray::fromHex("0001")},
            {"file", "<file>L3RtcC9h</file>", FolderItem{QStringLiteral("/tmp/a")}},
            {"true", "<true/>", true},
            {"false", "<false/>", false},
            {"color", "<color>#FF8000</color>", Color{0xFF8000}},
            {"unknown element", "<other><true/></other>", Variant()}};
}

// The containers, outermost first, that nested layouts are made of: two and three deep
// counting the top dictionary.
QList<QList<QByteArray>> ContainerPaths() {
    // Six paths, each holding one or two containers below the top dictionary.
    return {{"dict"},           {"array"},         {"dict", "dict"},
            {"array", "array"}, {"dict", "array"}, {"array", "dict"}};
}

// The top entry "a" holds the containers of path, the innermost ending in element; the
// entry "UpdateCheck" follows it.
QByteArray NestedLayout(const QList<QByteArray>& path, const QByteArray& element, bool plist) {
    // Each dict level stores x=1 and then opens key v for the next level; each array holds 1
    // before the next level. For {"dict","array"} and <true/>, the body is
    // <key>a</key><dict><key>x</key><integer>1</integer><key>v</key><array><integer>1</integer><true/></array></dict>,
    // followed by UpdateCheck.
    QByteArray body = "<key>a</key>";
    for (qsizetype i = 0; i < path.size(); ++i) {
        body += "<" + path[i] + ">";
        if (path[i] == "dict")
            body += "<key>x</key><integer>1</integer><key>v</key>";
        else
            body += "<integer>1</integer>";
        if (i + 1 == path.size())
            body += element;
    }
    // Tags close innermost first.
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        body += "</" + path[i] + ">";
    // This entry after the containers checks that reading resumes at the top level once the
    // innermost value, whatever its kind, has ended.
    body += "<key>UpdateCheck</key><true/>";
    // The plist dialect needs an explicit top dict inside its root; the xmldict root is the top
    // dictionary itself.
    return plist ? Plist("<dict>" + body + "</dict>") : Xmldict(body);
}

// The same layout as a dictionary, for the writer.
Dictionary NestedDictionary(const QList<QByteArray>& path, const Variant& value) {
    // Built inside out: the last path element wraps the value first, which gives the same shape
    // and entry order as NestedLayout.
    Variant inner = value;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == "dict") {
            inner = Dict({{"x", 1}, {"v", inner}});
        } else {
            Collection c;
            c.Add(1);
            c.Add(inner);
            inner = c;
        }
    }
    return Dict({{"a", inner}, {"UpdateCheck", true}});
}

// Rows of every nested layout: dialect, containers and the kind the innermost one ends in.
void NestedLayoutRows() {
    QTest::addColumn<QList<QByteArray>>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("plist");
    const QList<ValueKind> kinds = ValueKinds();
    for (const bool plist : {false, true})
        for (const QList<QByteArray>& path : ContainerPaths())
            for (int k = 0; k < kinds.size(); ++k)
                QTest::addRow("%s: %s ending in %s", plist ? "plist" : "xmldict",
                              path.join('/').constData(), kinds[k].name)
                    << path << k << plist;
}

} // namespace

class TestXMLDictionaryReader : public QObject {
    Q_OBJECT
private slots:
    // Reading prints nothing, whatever the document: every framework warning fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // before is the dictionary loaded into, after is its Describe text afterwards, and result is
    // what LoadXML must return.
    void readsDocuments_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<Dictionary>("before");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("after");

        // Whitespace inside strings is kept, even in a string of only spaces, and text inside true
        // is ignored.
        QTest::newRow("leaf values")
            << Xmldict("<key>a</key><integer>5</integer><key>r</key><real>2.5</real>"
                       "<key>s</key><string>  x  </string><key>blank</key><string>   </string>"
                       "<key>n</key><null/><key>t</key><true>ignored</true>"
                       "<key>f</key><false/><key>c</key><color>#FF8000</color>"
                       "<key>d</key><date>2024-05-06T07:08:09.010Z</date>")
            << Dictionary() << true
            << "{String(a)=Integer(5), String(r)=Double(2.5), String(s)=String(  x  ), "
               "String(blank)=String(   ), String(n)=Nil, String(t)=Boolean(true), "
               "String(f)=Boolean(false), String(c)=Color(ff8000), "
               "String(d)=Date(2024-05-06T07:08:09.010Z)}";
        // Keys that are not in the document stay, and a stored key keeps its place while taking
        // the new value.
        QTest::newRow("merge keeps and overwrites")
            << Xmldict("<key>a</key><string>new</string><key>b</key><integer>2</integer>")
            << Dict({{"keep", 1}, {"a", "old"}}) << true
            << "{String(keep)=Integer(1), String(a)=String(new), String(b)=Integer(2)}";
        // An existing value of another kind is replaced outright by the new dictionary.
        QTest::newRow("string replaced by a new dictionary")
            << Xmldict("<key>n</key><dict><key>y</key><integer>2</integer></dict>")
            << Dict({{"n", "s"}}) << true << "{String(n)={String(y)=Integer(2)}}";
        Collection oldList;
        oldList.Add("old");
        // The old list is replaced rather than appended to, and the new items keep document order.
        QTest::newRow("list replaced, items in order from 1")
            << Xmldict("<key>l</key><array><string>x</string><integer>1</integer>"
                       "<dict><key>k</key><true/></dict></array>")
            << Dict({{"l", oldList}}) << true
            << "{String(l)=[String(x), Integer(1), {String(k)=Boolean(true)}]}";
        // The string after two keys in a row is stored under neither of them; reading then goes on
        // normally at c.
        QTest::newRow("two keys in a row store nothing")
            << Xmldict("<key>a</key><key>b</key><string>v</string><key>c</key><integer>3</integer>")
            << Dictionary() << true << "{String(c)=Integer(3)}";
        // The unknown element uses up the key without being stored, so the string after it has no
        // key and is dropped.
        QTest::newRow("unknown element uses up the key")
            << Xmldict("<key>a</key><other>1</other><string>v</string>") << Dictionary() << true
            << "{}";
        // A value with no key is dropped at dictionary level, while inside an array a key element
        // is ignored and the value is appended.
        QTest::newRow("keyless value dropped in a dictionary, appended in a list")
            << Xmldict("<string>lost</string><key>l</key><array><key>ignored</key>"
                       "<string>kept</string></array>")
            << Dictionary() << true << "{String(l)=[String(kept)]}";
        // Comments, CDATA sections and child elements inside a string are kept as their raw text,
        // while the &amp; reference becomes &.
        QTest::newRow("markup inside a string")
            << Xmldict("<key>s</key><string>a<!-- c -->b<![CDATA[<x>]]><i>q</i>&amp;</string>")
            << Dictionary() << true << "{String(s)=String(a<!-- c -->b<![CDATA[<x>]]><i>q</i>&)}";
        // Read straight from the text up to the markup, then again through a tree: the
        // entries read before are not stored twice or half.
        QTest::newRow("markup after plain entries")
            << Xmldict("<key>a</key><integer>1</integer><key>n</key><dict><key>x</key>"
                       "<string>p<!--c-->q</string></dict><key>b</key><true/>")
            << Dictionary() << true
            << "{String(a)=Integer(1), String(n)={String(x)=String(p<!--c-->q)}, "
               "String(b)=Boolean(true)}";
        // Checks that the reader leaves the inner dictionary before reaching UpdateCheck, here
        // with a root that has no version attribute.
        QTest::newRow("entry after a dictionary that ends in true")
            << QByteArray("<xmldict><key>a</key><dict><key>x</key><true/></dict>"
                          "<key>UpdateCheck</key><true/></xmldict>")
            << Dictionary() << true
            << "{String(a)={String(x)=Boolean(true)}, String(UpdateCheck)=Boolean(true)}";
        QTest::newRow("plist: entry after a dictionary that ends in false")
            << Plist("<dict><key>a</key><dict><key>x</key><false/></dict>"
                     "<key>UpdateCheck</key><false/></dict>")
            << Dictionary() << true
            << "{String(a)={String(x)=Boolean(false)}, String(UpdateCheck)=Boolean(false)}";
        QTest::newRow("list in a list ending in true")
            << Xmldict("<key>l</key><array><array><true/></array></array>") << Dictionary() << true
            << "{String(l)=[[Boolean(true)]]}";
        // What the writer could not write back is not loaded: the file is refused as a
        // broken one is, so nothing loaded is lost at the next save.
        QTest::newRow("control character in an undeclared entity's name")
            << QByteArray("<!DOCTYPE xmldict SYSTEM \"x.dtd\"><xmldict><key>k</key>"
                          "<string>&x\x10p;</string></xmldict>")
            << Dict({{"keep", 1}}) << false << "{String(keep)=Integer(1)}";
        // A control character reached through a key refuses the file just as one in a value does.
        QTest::newRow("control character in a key")
            << QByteArray("<!DOCTYPE xmldict SYSTEM \"x.dtd\"><xmldict><key>&k\x01;</key>"
                          "<true/></xmldict>")
            << Dictionary() << false << "{}";
        // A control character is refused even in the second item of a list nested in the top dict.
        QTest::newRow("control character in a nested list")
            << QByteArray("<!DOCTYPE plist SYSTEM \"x.dtd\"><plist><dict><key>l</key><array>"
                          "<string>a</string><string>&l\x1f;</string></array></dict></plist>")
            << Dictionary() << false << "{}";
        // With an external document type that is not read, an undeclared entity of ordinary
        // characters stays as literal text; with no document type at all, the malformed row below
        // refuses the same reference.
        QTest::newRow("undeclared entity of ordinary characters")
            << QByteArray("<!DOCTYPE xmldict SYSTEM \"x.dtd\"><xmldict><key>k</key>"
                          "<string>&x;</string></xmldict>")
            << Dictionary() << true << "{String(k)=String(&x;)}";
        // A key made of digits still comes back as a String key.
        QTest::newRow("keys come back as strings")
            << Xmldict("<key>7</key><integer>-7</integer>") << Dictionary() << true
            << "{String(7)=Integer(-7)}";
        // Line breaks and tabs inside the Base64 text are skipped.
        QTest::newRow("Base64 across indented lines")
            << Xmldict("<key>b</key><data>\n\t\tAAECAw\n\t\tQF\n\t\tBg==\n\t</data>")
            << Dictionary() << true << "{String(b)=Data(00010203040506)}";
        // Only the abs entry comes back as a file; the relative one reads as Nil.
        QTest::newRow("file references")
            << Xmldict("<key>abs</key><file>\n\tL3RtcC9h\n\t</file>"
                       "<key>relative</key><file>YS9i</file>")
            << Dictionary() << true << "{String(abs)=File(/tmp/a), String(relative)=Nil}";
        // 2.9 truncates to 2, 99999999999 is clamped to 2147483647, text that is no number gives
        // 0, and surrounding whitespace is trimmed.
        QTest::newRow("integer conversions")
            << Xmldict("<key>frac</key><integer>2.9</integer><key>big</key>"
                       "<integer>99999999999</integer><key>text</key><integer>x</integer>"
                       "<key>ws</key><integer>\n 12 \n</integer>")
            << Dictionary() << true
            << "{String(frac)=Integer(2), String(big)=Integer(2147483647), "
               "String(text)=Integer(0), String(ws)=Integer(12)}";
        // A root with another name is read as xmldict.
        QTest::newRow("other root name read as xmldict")
            << QByteArray("<settings version=\"1.1\"><key>a</key><true/></settings>")
            << Dictionary() << true << "{String(a)=Boolean(true)}";
        // Element and attribute names match in any letter case; keys do not, as manyKeys checks.
        QTest::newRow("names in any letter case")
            << QByteArray("<XMLDICT Version=\"1.1\"><KEY>a</KEY><TRUE/><Key>b</Key>"
                          "<Integer>3</Integer><key>c</key><ARRAY><String>s</String></ARRAY>"
                          "<key>d</key><DiCt><kEy>x</kEy><Null/></DiCt></XMLDICT>")
            << Dictionary() << true
            << "{String(a)=Boolean(true), String(b)=Integer(3), String(c)=[String(s)], "
               "String(d)={String(x)=Nil}}";
        // The plist root and its dict are matched in capitals too.
        QTest::newRow("property list in capitals")
            << QByteArray("<PLIST version=\"1.0\"><DICT><KEY>a</KEY><FALSE/></DICT></PLIST>")
            << Dictionary() << true << "{String(a)=Boolean(false)}";
        // Processing instructions before, inside and after the root are skipped.
        QTest::newRow("processing instructions around the root")
            << QByteArray("<?xml version=\"1.0\"?><?style x?><xmldict><?inside y?>"
                          "<key>a</key><true/></xmldict><?after z?>")
            << Dictionary() << true << "{String(a)=Boolean(true)}";
        // The special values are read in any letter case and with surrounding spaces, 5e-324 comes
        // back as the smallest subnormal, and text that only starts like a special value gives 0.
        QTest::newRow("reals: special values and the older fifteen-digit form")
            << Xmldict("<key>inf</key><real>inf</real><key>minus</key><real> -INF </real>"
                       "<key>long</key><real>Infinity</real><key>nan</key><real>NaN</real>"
                       "<key>old</key><real>0.123456789012346</real>"
                       "<key>exp</key><real>5e-324</real><key>junk</key><real>infx</real>")
            << Dictionary() << true
            << "{String(inf)=Double(inf), String(minus)=Double(-inf), String(long)=Double(inf), "
               "String(nan)=Double(nan), String(old)=Double(0.123456789012346), "
               "String(exp)=Double(4.9406564584124654e-324), String(junk)=Double(0)}";
        // A year beyond four digits needs its sign: +12345 reads, while the unsigned 12345 gives
        // Nil.
        QTest::newRow("dates with long years")
            << Xmldict("<key>a</key><date>+12345-01-02T03:04:05.006Z</date>"
                       "<key>b</key><date>-0044-03-15T12:00:00.000-01:30</date>"
                       "<key>c</key><date>12345-01-02T03:04:05.006Z</date>")
            << Dictionary() << true
            << "{String(a)=Date(+12345-01-02T03:04:05.006Z), "
               "String(b)=Date(-0044-03-15T12:00:00.000-01:30), String(c)=Nil}";
        // The declared Latin-1 encoding, not UTF-8, decodes the byte after caf.
        QTest::newRow("encoding from the declaration")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><xmldict><key>a</key>"
                          "<string>caf\xe9</string></xmldict>")
            << Dictionary() << true << QString::fromUtf8("{String(a)=String(caf\u00e9)}");

        // 1.10 passes here while 1.11 below is refused, as a comparison by number would decide; an
        // empty or non-numeric version passes.
        for (const char* v : {"1.0", "1.1", "1.10", "", "abc", "0.5"})
            QTest::newRow(qPrintable(QStringLiteral("xmldict version '%1' passes").arg(v)))
                << Xmldict("<key>a</key><integer>1</integer>", v) << Dictionary() << true
                << "{String(a)=Integer(1)}";
        QTest::newRow("xmldict without version passes")
            << QByteArray("<xmldict><key>a</key><integer>1</integer></xmldict>") << Dictionary()
            << true << "{String(a)=Integer(1)}";
        for (const char* v : {"1.2", "2", "1.11"})
            QTest::newRow(qPrintable(QStringLiteral("xmldict version %1 refused").arg(v)))
                << Xmldict("<key>a</key><integer>1</integer>", v) << Dict({{"keep", 1}}) << false
                << "{String(keep)=Integer(1)}";
        // Whitespace and a comment before the dict are allowed.
        for (const char* v : {"1.0", "1", "0.9"})
            QTest::newRow(qPrintable(QStringLiteral("plist version %1 passes").arg(v)))
                << Plist("\n\t<!-- c -->\n<dict><key>a</key><true/></dict>\n", v) << Dictionary()
                << true << "{String(a)=Boolean(true)}";
        for (const char* v : {"1.01", "2"})
            QTest::newRow(qPrintable(QStringLiteral("plist version %1 refused").arg(v)))
                << Plist("<dict><key>a</key><true/></dict>", v) << Dictionary() << false << "{}";
        // The second top-level dict is ignored.
        QTest::newRow("plist: only the first element is read")
            << Plist("<dict><key>a</key><true/></dict><dict><key>b</key><true/></dict>")
            << Dictionary() << true << "{String(a)=Boolean(true)}";
        // A root whose first element is not a dict is refused even though a dict follows it.
        QTest::newRow("plist: first element not dict")
            << Plist("<array><true/></array><dict><key>a</key><true/></dict>") << Dictionary()
            << false << "{}";
        // A plist root with no dict is refused.
        QTest::newRow("plist: empty") << Plist("") << Dictionary() << false << "{}";
        QTest::newRow("plist: whitespace and comments only")
            << Plist("\n\t<!-- nothing -->\n") << Dictionary() << false << "{}";

        // Every malformed document leaves before untouched.
        QTest::newRow("malformed: empty file")
            << QByteArray() << Dict({{"keep", 1}}) << false << "{String(keep)=Integer(1)}";
        QTest::newRow("malformed: not XML") << QByteArray("UpdateCheck=true") << Dict({{"keep", 1}})
                                            << false << "{String(keep)=Integer(1)}";
        QTest::newRow("malformed: mismatched tags")
            << QByteArray("<xmldict><key>a</key><string>v</key></xmldict>") << Dict({{"keep", 1}})
            << false << "{String(keep)=Integer(1)}";
        // Two roots refuse the file even though the first one is complete.
        QTest::newRow("malformed: two roots")
            << QByteArray("<xmldict><key>a</key><true/></xmldict><xmldict/>") << Dict({{"keep", 1}})
            << false << "{String(keep)=Integer(1)}";
        QTest::newRow("malformed: undeclared entity")
            << Xmldict("<key>a</key><string>&nope;</string>") << Dict({{"keep", 1}}) << false
            << "{String(keep)=Integer(1)}";
        // Ten entities, each of the last nine made of ten references to the one before: a is 10
        // characters, b is 100, and so on up to j at 10^10.
        QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE xmldict [<!ENTITY a \"aaaaaaaaaa\">";
        for (char c = 'b'; c <= 'j'; ++c)
            bomb += QByteArray("<!ENTITY ") + c + " \"" + QByteArray("&") + char(c - 1) + ";" +
                    QByteArray("&") + char(c - 1) + ";" + QByteArray("&") + char(c - 1) + ";" +
                    QByteArray("&") + char(c - 1) + ";" + QByteArray("&") + char(c - 1) + ";" +
                    QByteArray("&") + char(c - 1) + ";" + QByteArray("&") + char(c - 1) + ";" +
                    QByteArray("&") + char(c - 1) + ";" + QByteArray("&") + char(c - 1) + ";" +
                    QByteArray("&") + char(c - 1) + ";\">";
        bomb += "]><xmldict><key>a</key><string>&j;</string></xmldict>";
        // Refused because it declares entities at all, before any expansion.
        QTest::newRow("entity expansion bomb") << bomb << Dictionary() << false << "{}";
        // Entities are refused outright, however little they expand to.
        QTest::newRow("document type declaring an entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xmldict [<!ENTITY e \"v\">]>"
                          "<xmldict><key>a</key><string>&e;</string></xmldict>")
            << Dict({{"keep", 1}}) << false << "{String(keep)=Integer(1)}";
        // A declared entity refuses the file even when nothing references it.
        QTest::newRow("document type declaring an unused entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xmldict [<!ENTITY e \"v\">]>"
                          "<xmldict><key>a</key><true/></xmldict>")
            << Dictionary() << false << "{}";
        // An entity declared through a parameter entity is refused the same way.
        QTest::newRow("entity declared through a parameter entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xmldict [<!ENTITY % p "
                          "\"<!ENTITY e 'v'>\"> %p;]><xmldict><key>a</key><true/></xmldict>")
            << Dictionary() << false << "{}";
        // Refused at any size.
        QTest::newRow("entity referenced throughout 52 KB")
            << EntityFlood(17'000) << Dictionary() << false << "{}";
        QTest::newRow("entity referenced throughout 754 KB")
            << EntityFlood(250'000) << Dictionary() << false << "{}";
        // A document type that declares no entity is read.
        QTest::newRow("document type without an internal subset")
            << ("<?xml version=\"1.0\"?>\n" + DocumentTypeLine(true).toUtf8() +
                "\n<plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>\n")
            << Dictionary() << true << "{String(a)=Boolean(true)}";
        // Neither dialect has an internal subset: any is refused, whatever it declares.
        QTest::newRow("internal subset declaring no entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xmldict [<!ELEMENT xmldict ANY>]>"
                          "<xmldict><key>a</key><true/></xmldict>")
            << Dict({{"keep", 1}}) << false << "{String(keep)=Integer(1)}";
        QTest::newRow("empty internal subset")
            << QByteArray("<!DOCTYPE xmldict []><xmldict><key>a</key><true/></xmldict>")
            << Dictionary() << false << "{}";
        // The attribute-default documents declare no entity; their internal subset alone refuses
        // them.
        QTest::newRow("attribute default, 80 KB")
            << AttributeDefaults(1, 4000, 8000) << Dictionary() << false << "{}";
        QTest::newRow("many attribute declarations against many elements")
            << AttributeDefaults(2000, 8, 20000) << Dictionary() << false << "{}";
        // The subset is found in UTF-16 text too.
        QTest::newRow("internal subset in UTF-16")
            << Utf16("<!DOCTYPE xmldict [<!ATTLIST string d CDATA 'x'>]><xmldict/>") << Dictionary()
            << false << "{}";
        // What looks like a subset or attributes inside quotes, comments, CDATA sections and
        // processing instructions is none.
        QTest::newRow("brackets and equals signs that are not markup")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xmldict SYSTEM \"a[b].dtd\">"
                          "<?pi a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11 l=12 m=13 n=14 "
                          "o=15 p=16 q=17?><xmldict version=\"1.1\" x=\"==[]>\"><key>s</key>"
                          "<string>a=b=c=d=e=f=g=h=i=j=k=l=m=n=o=p=q=r&gt;[<!-- = = = = = = = "
                          "= = = = = = = = = = [ --><![CDATA[= = = = = = = = = = = = = = = = = "
                          "=]]></string></xmldict>")
            << Dictionary() << true
            << "{String(s)=String(a=b=c=d=e=f=g=h=i=j=k=l=m=n=o=p=q=r>[<!-- = = = = = = = = "
               "= = = = = = = = = [ --><![CDATA[= = = = = = = = = = = = = = = = = =]]>)}";
        // Exactly kMaxAttributes on one element pass, and one more refuses the file.
        QTest::newRow("16 attributes on one element")
            << AttributeFlood(kMaxAttributes) << Dictionary() << true << "{String(a)=String(v)}";
        QTest::newRow("17 attributes on one element")
            << AttributeFlood(kMaxAttributes + 1) << Dictionary() << false << "{}";
        QTest::newRow("50,000 attributes on one element")
            << AttributeFlood(50'000) << Dictionary() << false << "{}";
        QTest::newRow("100,000 attributes on one element")
            << AttributeFlood(100'000) << Dictionary() << false << "{}";
        // The attribute count holds for the decoded text, so UTF-16 does not hide it.
        QTest::newRow("attribute flood in UTF-16")
            << Utf16(AttributeFlood(100)) << Dictionary() << false << "{}";
        QTest::newRow("UTF-16 document")
            << Utf16(Xmldict("<key>a</key><string>\xc3\xa9</string>")) << Dictionary() << true
            << QString::fromUtf8("{String(a)=String(\u00e9)}");
        // Each attribute's equals sign and quotes are written only in the declared encoding, so
        // the 100 attributes appear only once the text is decoded.
        QByteArray utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?><xmldict><key>a</key><string";
        for (int i = 0; i < 100; ++i)
            utf7 += " a" + QByteArray::number(i) + "+AD0AIgAi-"; // ="" in UTF-7
        QTest::newRow("attribute flood in a declared encoding")
            << QByteArray(utf7 + ">v</string></xmldict>") << Dictionary() << false << "{}";
        // An encoding the reader does not know refuses the file and leaves before intact.
        QTest::newRow("unknown declared encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"no-such\"?><xmldict/>")
            << Dict({{"keep", 1}}) << false << "{String(keep)=Integer(1)}";
        // 600 nested arrays are refused, and the entry a read before them is not kept.
        QTest::newRow("nesting too deep")
            << Xmldict("<key>a</key><true/><key>d</key>" + QByteArray("<array>").repeated(600) +
                       QByteArray("</array>").repeated(600))
            << Dictionary() << false << "{}";
    }
    // LoadXML changes before in place, so viaTree copies its entries first and both paths start
    // from the same dictionary.
    void readsDocuments() {
        QFETCH(QByteArray, document);
        QFETCH(Dictionary, before);
        QFETCH(bool, result);
        QFETCH(QString, after);
        // The text is read straight from the stream when its values are plain text, through
        // a document tree otherwise; the tree's walk must give the same on every document.
        Dictionary viaTree;
        for (qint32 i = 0; i < before.Count(); ++i)
            viaTree.SetValue(before.Key(i), before.Value(before.Key(i)));
        QCOMPARE(LoadXML(before, document), result);
        QCOMPARE(Describe(before), after);
        QDomDocument tree;
        try {
            // ParseDocument throws XmlException for a document it refuses; in that case LoadXML
            // must have refused it too, and the tree path is skipped.
            tree = ParseDocument(document);
        } catch (const XmlException&) {
            QVERIFY(!result);
            return;
        }
        QCOMPARE(LoadXML(viaTree, tree), result);
        QCOMPARE(Describe(viaTree), after);
        // What loads can be saved.
        if (result)
            QVERIFY_THROWS_NO_EXCEPTION(ExportXMLString(viaTree, false));
    }

    // A container that ends in any value kind, at any depth, in either dialect: read straight
    // from the text and through a document tree, the whole document comes back, the entry
    // after the container included.
    void nestedLayoutsReadTheSameBothWays_data() { NestedLayoutRows(); }
    void nestedLayoutsReadTheSameBothWays() {
        QFETCH(QList<QByteArray>, path);
        QFETCH(int, kind);
        QFETCH(bool, plist);
        // The kind column is an index into ValueKinds.
        const QByteArray text = NestedLayout(path, ValueKinds()[kind].element, plist);
        Dictionary plain;
        QVERIFY(LoadXML(plain, text));
        Dictionary viaTree;
        QVERIFY(LoadXML(viaTree, ParseDocument(text)));
        QCOMPARE(Describe(plain), Describe(viaTree));
        // The top holds exactly a and UpdateCheck, whatever the innermost value is.
        QCOMPARE(plain.Count(), 2);
        QCOMPARE(Describe(plain.Value("UpdateCheck")), QStringLiteral("Boolean(true)"));
    }

    // The writer's own text of each nested layout reads back to a dictionary that the
    // writer writes to the same text, by either path.
    void writtenNestedLayoutsReadBackEqual_data() { NestedLayoutRows(); }
    void writtenNestedLayoutsReadBackEqual() {
        QFETCH(QList<QByteArray>, path);
        QFETCH(int, kind);
        QFETCH(bool, plist);
        // The writer's text is compared rather than the dictionaries, since a value a dialect
        // cannot hold comes back as another kind, as everyKindRoundTrips shows.
        const QString text =
            ExportXMLString(NestedDictionary(path, ValueKinds()[kind].value), plist);
        Dictionary plain;
        // The bytes overload reads straight from the text, and the ParseDocument overload below
        // reads through the tree.
        QVERIFY(LoadXML(plain, text.toUtf8()));
        QCOMPARE(ExportXMLString(plain, plist), text);
        Dictionary viaTree;
        QVERIFY(LoadXML(viaTree, ParseDocument(text.toUtf8())));
        QCOMPARE(ExportXMLString(viaTree, plist), text);
    }

    void nestedDictionaryIsMergedInPlace() {
        const Dictionary inner = Dict({{"x", 1}});
        Dictionary d = Dict({{"n", inner}});
        QVERIFY(LoadXML(d, Xmldict("<key>n</key><dict><key>y</key><integer>2</integer></dict>")));
        // The existing nested dictionary is filled in place rather than replaced, so inner keeps x
        // and gains y.
        QVERIFY(d.Value("n").AsDictionary()->IsSameObject(inner));
        QCOMPARE(Describe(inner), QStringLiteral("{String(x)=Integer(1), String(y)=Integer(2)}"));
    }

    // In plist, Nil, file, color and object values come back as Boolean(false); in xmldict only
    // the object becomes Nil. In both, the integer key 7 comes back as a String key.
    void everyKindRoundTrips_data() {
        QTest::addColumn<bool>("plist");
        QTest::addColumn<QString>("expected");
        QTest::newRow("xmldict")
            << false
            << "{String(nil)=Nil, String(int)=Integer(-2147483648), "
               "String(max)=Integer(2147483647), String(real)=Double(-1234.5678), "
               "String(small)=Double(0.001), String(date)=Date(2001-02-03T04:05:06.007+02:00), "
               "String(string)=String( <a href=\"x\">&amp; ]]> \r\n\ttab \u00e9\u4e2d\U0001F600 ), "
               "String(empty)=String(), String(bytes)=Data(00ff10fe0d0a09), "
               "String(block)=Data(" +
                   QString::fromLatin1(QByteArray(100, '\x5a').toHex()) +
                   "), String(empty bytes)=Data(), String(file)=File(/tmp/\u00e9 x/y.txt), "
                   "String(yes)=Boolean(true), String(no)=Boolean(false), "
                   "String(color)=Color(ff8000), String(black)=Color(0), "
                   "String(nested)={String(inner)={String(list)=[Integer(1), Nil, "
                   "{String(deep)=String(d)}, []]}}, String(7)=String(integer key), "
                   "String(other)=Nil}";
        QTest::newRow("plist")
            << true
            << "{String(nil)=Boolean(false), String(int)=Integer(-2147483648), "
               "String(max)=Integer(2147483647), String(real)=Double(-1234.5678), "
               "String(small)=Double(0.001), String(date)=Date(2001-02-03T04:05:06.007+02:00), "
               "String(string)=String( <a href=\"x\">&amp; ]]> \r\n\ttab \u00e9\u4e2d\U0001F600 ), "
               "String(empty)=String(), String(bytes)=Data(00ff10fe0d0a09), "
               "String(block)=Data(" +
                   QString::fromLatin1(QByteArray(100, '\x5a').toHex()) +
                   "), String(empty bytes)=Data(), String(file)=Boolean(false), "
                   "String(yes)=Boolean(true), String(no)=Boolean(false), "
                   "String(color)=Boolean(false), String(black)=Boolean(false), "
                   "String(nested)={String(inner)={String(list)=[Integer(1), Boolean(false), "
                   "{String(deep)=String(d)}, []]}}, String(7)=String(integer key), "
                   "String(other)=Boolean(false)}";
    }
    void everyKindRoundTrips() {
        QFETCH(bool, plist);
        QFETCH(QString, expected);
        Collection list;
        list.Add(1);
        list.Add(Variant());
        list.Add(Dict({{"deep", "d"}}));
        list.Add(Collection());
        // Holds each kind once, the qint32 limits, text with markup, control characters and a
        // character outside the basic plane, and an object the writer cannot store. The offset of
        // 7200 seconds is the +02:00 in the expected text.
        const Dictionary d = Dict(
            {{"nil", Variant()},
             {"int", std::numeric_limits<qint32>::min()},
             {"max", std::numeric_limits<qint32>::max()},
             {"real", -1234.5678},
             {"small", 0.001},
             {"date", QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt::OffsetFromUTC, 7200)},
             {"string", QString::fromUtf8(" <a href=\"x\">&amp; ]]> \r\n\ttab "
                                          "\u00e9\u4e2d\U0001F600 ")},
             {"empty", QString()},
             {"bytes", QByteArray::fromHex("00ff10fe0d0a09")},
             {"block", QByteArray(100, '\x5a')},
             {"empty bytes", MemoryBlock()},
             {"file", FolderItem{QString::fromUtf8("/tmp/\u00e9 x/y.txt")}},
             {"yes", true},
             {"no", false},
             {"color", Color{0xFF8000}},
             {"black", Color{0}},
             {"nested", Dict({{"inner", Dict({{"list", list}})}})},
             {7, "integer key"},
             {"other", Variant::FromObject(std::make_shared<int>(3))}});

        QTemporaryDir dir;
        const FolderItem file{dir.filePath(QStringLiteral("Tablequay.pref"))};
        // The values go through a real save and load, not through strings.
        QVERIFY(SaveXML(d, file, plist));
        Dictionary back;
        QVERIFY(LoadXML(back, file));
        QCOMPARE(Describe(back), expected);
    }

    // Each value the writer writes comes back equal through a real file.
    void everyValueReadsBackEqual_data() {
        QTest::addColumn<Variant>("value");
        // local has no time spec, so it is local time; utc is the last millisecond of 28 February
        // in UTC.
        const auto local = [](int y) { return QDateTime(QDate(y, 7, 1), QTime(13, 14, 15, 16)); };
        const auto utc = [](int y) {
            return QDateTime(QDate(y, 2, 28), QTime(23, 59, 59, 999), Qt::UTC);
        };
        QTest::newRow("0.1 + 0.2") << Variant(0.1 + 0.2);
        QTest::newRow("1e-20") << Variant(1e-20);
        QTest::newRow("smallest normal") << Variant(std::numeric_limits<double>::min());
        QTest::newRow("smallest subnormal") << Variant(std::numeric_limits<double>::denorm_min());
        QTest::newRow("largest") << Variant(-std::numeric_limits<double>::max());
        // Above 2^53 adjacent doubles are two apart, so this value comes back exact only if every
        // digit survives.
        QTest::newRow("2^53 + 2") << Variant(9007199254740994.0);
        QTest::newRow("pi") << Variant(3.141592653589793);
        QTest::newRow("infinity") << Variant(std::numeric_limits<double>::infinity());
        QTest::newRow("minus infinity") << Variant(-std::numeric_limits<double>::infinity());
        QTest::newRow("year 1") << Variant(utc(1));
        QTest::newRow("year 999, local") << Variant(local(999));
        QTest::newRow("year 9999") << Variant(utc(9999));
        QTest::newRow("year 10000") << Variant(utc(10000));
        QTest::newRow("year 10000, local") << Variant(local(10000));
        QTest::newRow("year -1") << Variant(utc(-1));
        QTest::newRow("year -44, local") << Variant(local(-44));
        // 20700 seconds is an offset of +05:45.
        QTest::newRow("year 200000, offset")
            << Variant(QDateTime(QDate(200000, 12, 31), QTime(0, 0), Qt::OffsetFromUTC, 20700));
        QTest::newRow("year -200000") << Variant(utc(-200000));
    }
    void everyValueReadsBackEqual() {
        QFETCH(Variant, value);
        QTemporaryDir dir;
        const FolderItem file{dir.filePath(QStringLiteral("Tablequay.pref"))};
        // false selects the xmldict dialect.
        QVERIFY(SaveXML(Dict({{"v", value}}), file, false));
        Dictionary back;
        QVERIFY(LoadXML(back, file));
        const Variant read = back.Value("v");
        // The kind is compared first, so a value of another kind that compares equal still fails.
        QCOMPARE(read.kind(), value.kind());
        QVERIFY2(read == value, qPrintable(Describe(read) + " != " + Describe(value)));
    }

    void signedZeroAndNaNReadBack() {
        QTemporaryDir dir;
        const FolderItem file{dir.filePath(QStringLiteral("Tablequay.pref"))};
        // -0.0 equals 0.0 and NaN equals nothing, so the checks below use signbit and isnan
        // instead of comparing values.
        QVERIFY(SaveXML(Dict({{"zero", -0.0}, {"nan", std::nan("")}}), file, false));
        Dictionary back;
        QVERIFY(LoadXML(back, file));
        QVERIFY(std::signbit(back.Value("zero").DoubleValue()));
        QCOMPARE(back.Value("zero").DoubleValue(), 0.0);
        QCOMPARE(back.Value("nan").kind(), Variant::Kind::Double);
        QVERIFY(std::isnan(back.Value("nan").DoubleValue()));
    }

    // Many keys, some repeated: each lookup finds its own entry, in first-stored order.
    void manyKeys() {
        // The loaded k7 overwrites the stored one and the repeated k5 overwrites its first value,
        // so the count stays n.
        const int n = 100000;
        QByteArray body;
        for (int i = 0; i < n; ++i)
            body += "<key>k" + QByteArray::number(i) + "</key><integer>" + QByteArray::number(i) +
                    "</integer>";
        body += "<key>k5</key><string>again</string>";
        Dictionary d = Dict({{"k7", "before"}});
        QVERIFY(LoadXML(d, Xmldict(body)));
        QCOMPARE(d.Count(), n);
        // k7 keeps index 0 because it was stored before the load.
        QCOMPARE(d.Key(0).StringValue(), QStringLiteral("k7"));
        QCOMPARE(d.Value("k7").IntegerValue(), 7);
        QCOMPARE(d.Value("k5").StringValue(), QStringLiteral("again"));
        QCOMPARE(d.Value(QStringLiteral("k%1").arg(n - 1)).IntegerValue(), n - 1);
        QVERIFY(!d.HasKey("K5")); // keys, unlike element names, keep their letter case
        // Removing shifts the later entries down: once k7 and k0 are gone, k1 is first.
        d.Remove("k7");
        d.Remove("k0");
        QCOMPARE(d.Count(), n - 2);
        QVERIFY(!d.HasKey("k7"));
        QCOMPARE(d.Key(0).StringValue(), QStringLiteral("k1"));
        QCOMPARE(d.Value("k1").IntegerValue(), 1);
        QCOMPARE(d.Value(QStringLiteral("k%1").arg(n - 1)).IntegerValue(), n - 1);
        // A key stored again after removal is appended at the end.
        d.SetValue("k7", 70);
        QCOMPARE(d.Key(d.Count() - 1).StringValue(), QStringLiteral("k7"));
        QCOMPARE(d.Value("k7").IntegerValue(), 70);
    }

    void truncatedFilesAreRefused() {
        // The nested dictionary and the entry after it put some cuts inside an inner container.
        Dictionary d = Dict({{"UpdateCheck", true}, {"n", Dict({{"x", 1.5}})}, {"b", "v"}});
        const QByteArray whole = ExportXMLString(d, false).toUtf8();
        const qsizetype rootEnd = whole.lastIndexOf("</xmldict>");
        // Every prefix up to rootEnd + 9 leaves the ten-character closing root tag incomplete, so
        // each cut, from the empty text on, must be refused.
        for (qsizetype cut = 0; cut < rootEnd + 10; ++cut) {
            Dictionary target = Dict({{"keep", 1}});
            QVERIFY2(!LoadXML(target, whole.left(cut)), qPrintable(QString::number(cut)));
            // Refusal leaves target untouched even when complete entries came before the cut.
            QCOMPARE(target.Count(), 1);
        }
    }

    void fileForm() {
        QTemporaryDir dir;
        Dictionary d;
        // An empty file reference, a missing file and a folder are each refused.
        QVERIFY(!LoadXML(d, FolderItem{}));
        QVERIFY(!LoadXML(d, FolderItem{dir.filePath(QStringLiteral("missing.pref"))}));
        QVERIFY(!LoadXML(d, FolderItem{dir.path()}));
        const QString path = dir.filePath(QStringLiteral("Tablequay.pref"));
        WriteFile(path, Xmldict("<key>UpdateCheck</key><true/>"));
        QVERIFY(LoadXML(d, FolderItem{path}));
        QCOMPARE(Describe(d), QStringLiteral("{String(UpdateCheck)=Boolean(true)}"));
    }

    // A settings file must not make the program read other files or fetch anything: an
    // external entity declared in the document refuses it, and one from the unread document
    // type stays a reference.
    void externalEntitiesAndDocumentTypesAreNotFollowed() {
        QTemporaryDir dir;
        const QString secret = dir.filePath(QStringLiteral("secret.txt"));
        WriteFile(secret, "SECRET");
        const QString dtd = dir.filePath(QStringLiteral("evil.dtd"));
        // The document type on disk declares an entity pointing at secret.txt, so reading it would
        // put that file's text into the value.
        WriteFile(dtd, "<!ENTITY fromdtd SYSTEM \"file://" + QFile::encodeName(secret) + "\">");
        const QByteArray doctype =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE xmldict SYSTEM \"file://" + QFile::encodeName(dtd);
        const QByteArray body = "<xmldict><key>b</key><string>[&fromdtd;]</string></xmldict>";
        Dictionary d;
        // An external entity declared in the internal subset refuses the whole file, and nothing
        // is stored.
        QVERIFY(!LoadXML(d, doctype + "\" [<!ENTITY ext SYSTEM \"file://" +
                                QFile::encodeName(secret) + "\">]>\n" + body));
        QCOMPARE(d.Count(), 0);
        // With only the external document type, the reference stays literal, which shows that
        // neither the DTD nor secret.txt was read.
        QVERIFY(LoadXML(d, doctype + "\">\n" + body));
        QCOMPARE(Describe(d), QStringLiteral("{String(b)=String([&fromdtd;])}"));
    }
};

// No widgets are needed here, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestXMLDictionaryReader)
#include "test_xmldictionary_reader.moc"
