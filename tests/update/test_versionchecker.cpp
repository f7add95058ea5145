#include "TestConnectProxy.h"
#include "TestHttpServer.h"
#include "platform/ui/Dialogs.h"
#include "shell/BuildInfo.h"
#include "update/HTTPSocket.h"
#include "update/StringExtensions.h"
#include "update/UpdateSettings.h"
#include "update/VersionChecker.h"
#include "update/VersionInfoWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QtTest>
#include <limits>

namespace {

// A version document with the seven positions (and any extra children after them).
QByteArray versionDocument(const QByteArray& major, const QByteArray& build,
                           const QByteArray& extra = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<version>\n"
           "  <major>" +
           major + "</major>\n  <minor>1</minor>\n  <bug>0</bug>\n  <build>" + build +
           "</build>\n  <url>https://127.0.0.1/Tablequay.dmg</url>\n  <unused></unused>\n"
           "  <notes>First line\nSecond line</notes>\n" +
           extra + "</version>\n";
}

// What a check showed: the update window's texts (empty when none opened) and the messages.
struct Shown {
    QString newVersion;
    QString currentVersion;
    QString notes;
    QString downloadURL;
    // Every text passed to the msgBox hook, in the order shown.
    QStringList messages;
};

// Runs one check against the test server and records what it showed. The update window is
// read and closed as soon as it is the active modal window.
Shown runCheck(bool silent) {
    Shown shown;
    // Records the text instead of showing a box, so a message never waits for a user.
    tq::ui::hooks().msgBox = [&](const QString& text, QWidget*) { shown.messages << text; };
    // The check waits in event loops, so this timer keeps firing during CheckForNewVersion; each
    // tick looks for the update window.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* window = qobject_cast<VersionInfoWindow*>(QApplication::activeModalWidget());
        // No update window is up yet: try again on the next tick.
        if (!window)
            return;
        // The window must have children of these object names, since the findChild results are
        // used unchecked.
        shown.newVersion = window->findChild<QLabel*>(QStringLiteral("NewVersionText"))->text();
        shown.currentVersion =
            window->findChild<QLabel*>(QStringLiteral("CurrentVersionText"))->text();
        shown.notes =
            window->findChild<QPlainTextEdit*>(QStringLiteral("ChangesArea"))->toPlainText();
        shown.downloadURL = window->DownloadURL();
        // Closing the window lets CheckForNewVersion finish and return.
        window->close();
    });
    watcher.start(20);
    VersionChecker checker;
    checker.CheckForNewVersion(silent);
    // Clears every ui hook after the check, the msgBox one included.
    tq::ui::hooks() = {};
    return shown;
}

const QString kUpToDate = QStringLiteral("You have the most recent version of Tablequay.");

// The reason goes before the closing full stop, as in "Tablequay could not check for updates: the
// server refused the connection."
QString couldNotCheck(const QString& reason) {
    return QStringLiteral("Tablequay could not check for updates: %1.").arg(reason);
}
const QString kNotAVersionDocument =
    couldNotCheck(QStringLiteral("the server's answer is not a version document"));

// A version document whose type declares one entity of 4,000 characters, referenced
// `inUnused` times at position 5 and `inNotes` times in the release notes.
QByteArray entityDocument(int inUnused, int inNotes) {
    // The elements a to h stand at positions 0 to 6, so "f" is position 5 and "h" holds the notes.
    // Each reference takes 3 bytes but would expand to 4,000 characters: 250,000 of them in "f"
    // would come to a billion characters.
    const QByteArray reference = "&e;";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE v [<!ENTITY e \"" + QByteArray(4000, 'x') +
           "\">]>\n<v><a>2</a><b>1</b><c>0</c><d>16</d><e>https://127.0.0.1/T.dmg</e><f>" +
           reference.repeated(inUnused) + "</f><h>notes" + reference.repeated(inNotes) + "</h></v>";
}

// A version document whose position 5 holds `elements` empty elements, with `prolog` before
// the root and `attributes` on the element at position 5.
QByteArray crowdedDocument(const QByteArray& prolog, int elements, const QByteArray& attributes) {
    // Same layout, with the attributes inside the opening tag of "f" and the empty "x" elements as
    // its content.
    return prolog + "<v><a>2</a><b>1</b><c>0</c><d>16</d><e>https://127.0.0.1/T.dmg</e><f" +
           attributes + ">" + QByteArray("<x/>").repeated(elements) +
           "</f><h>First line\nSecond line</h></v>";
}

// `declarations` attribute declarations for "x", each with a default of `length` characters.
QByteArray attributeDefaults(int declarations, int length) {
    QByteArray subset;
    // Each declaration gives attribute dN of "x" a default of length characters. Combined with
    // crowdedDocument, every "x" element would receive every default: one of 4,000 characters over
    // 50,000 elements makes 200 million characters.
    for (int i = 0; i < declarations; ++i)
        subset +=
            "<!ATTLIST x d" + QByteArray::number(i) + " CDATA \"" + QByteArray(length, 'x') + "\">";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE v [" + subset + "]>\n";
}

QByteArray attributes(int n) {
    QByteArray s;
    // n empty attributes named a0, a1 and so on; attributes(2) gives ` a0="" a1=""`.
    for (int i = 0; i < n; ++i)
        s += " a" + QByteArray::number(i) + "=\"\"";
    return s;
}

} // namespace

// Lets Route be a column type of QTest data, as failures_data uses.
Q_DECLARE_METATYPE(Route)

class TestVersionChecker : public QObject {
    Q_OBJECT
    TestHttpServer mServer;
    // https with a self-signed certificate for 127.0.0.1 made for these tests (openssl req
    // -x509 -newkey rsa:2048 -nodes -days 36500 -subj /CN=127.0.0.1
    // -addext subjectAltName=IP:127.0.0.1).
    const QString mCertificate = QFINDTESTDATA("tls/cert.pem");
    // Serves the version document over https with the test certificate; its route is set in
    // initTestCase.
    TestHttpServer mTlsServer{mCertificate, QFINDTESTDATA("tls/key.pem")};

    // A blocking GET of the version document from the https server, trusting its
    // certificate when trusted; host stands for 127.0.0.1 in its address.
    tq::update::Response secureGet(bool trusted = true, const QString& host = {}) {
        tq::update::HTTPSocket socket;
        if (trusted)
            socket.SetTrustedCertificates(mCertificate);
        QString url = mTlsServer.url(QStringLiteral("/TablequayVersion.xml"));
        // Asking by another name keeps the certificate but no longer matches its only name, the
        // address 127.0.0.1.
        if (!host.isEmpty())
            url.replace(QStringLiteral("127.0.0.1"), host);
        return socket.Get(url, 5, 1 << 20);
    }

private slots:
    void initTestCase() {
        QVERIFY(mServer.isListening());
        QVERIFY(mTlsServer.isListening());
        // Aggregate order follows Route's members: mode, status, body, location, announce.
        mTlsServer.setRoute("/TablequayVersion.xml",
                            Route{Route::Normal, 200, versionDocument("2", "16"), {}, true});
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
        tq::buildInfo() = {2, 0, 0, 15, 0};
    }

    void toInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // Values out of the int range are held at these limits rather than wrapping.
        constexpr int lowest = std::numeric_limits<int>::min();
        constexpr int highest = std::numeric_limits<int>::max();
        QTest::newRow("plain") << "15" << 15;
        QTest::newRow("negative") << "-3" << -3;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("leading blanks") << "  \n 42" << 42;
        // Fractions are cut toward zero, and an exponent is applied before the cut, so "1e3" reads
        // 1000.
        QTest::newRow("fraction toward zero") << "2.9" << 2;
        QTest::newRow("negative fraction toward zero") << "-2.9" << -2;
        QTest::newRow("only a fraction") << ".5" << 0;
        QTest::newRow("exponent") << "1e3" << 1000;
        // Only the leading number counts: trailing text is ignored, and text with no number reads
        // 0.
        QTest::newRow("trailing text") << "16abc" << 16;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("lone sign") << "-" << 0;
        QTest::newRow("above 32 bits") << "99999999999" << highest;
        QTest::newRow("below 32 bits") << "-99999999999" << lowest;
        QTest::newRow("beyond double") << "1e999" << highest;
        QTest::newRow("beyond double negative") << "-1e999" << lowest;
        QTest::newRow("too small for double") << "1e-999" << 0;
        QTest::newRow("int32 max") << "2147483647" << highest;
        QTest::newRow("int32 min") << "-2147483648" << lowest;
    }
    void toInteger() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(tq::update::ToInteger(text), expected);
    }

    // The running build is 15 (version 2.0.0.15).
    void check_data() {
        // Served as the body of a Normal route at the version document's path.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("offered"); // the update window's version text; empty: none
        QTest::addColumn<QString>("message"); // the one message shown; empty: none

        // A build that is not newer is reported as up to date, but only when the check is not
        // silent.
        QTest::newRow("equal build") << versionDocument("2", "15") << false << "" << kUpToDate;
        QTest::newRow("equal build, silent") << versionDocument("2", "15") << true << ""
                                             << "";
        QTest::newRow("newer build") << versionDocument("2", "16") << false << "2.1.0.16"
                                     << "";
        QTest::newRow("newer build, silent") << versionDocument("2", "16") << true << "2.1.0.16"
                                             << "";
        QTest::newRow("older build") << versionDocument("2", "14") << false << "" << kUpToDate;
        QTest::newRow("higher major, lower build")
            << versionDocument("3", "14") << false << "" << kUpToDate;
        QTest::newRow("negative build") << versionDocument("9", "-1") << false << "" << kUpToDate;
        // ToInteger holds 99999999999 at 2147483647, which is above 15, so it is offered under
        // that number.
        QTest::newRow("build beyond 32 bits is held at the top")
            << versionDocument("2", "99999999999") << false << "2.1.0.2147483647"
            << "";
        QTest::newRow("extra children ignored")
            << versionDocument("2", "16", "<more>x</more><more>y</more>") << false << "2.1.0.16"
            << "";
        // Markup inside the unused position is passed over.
        QTest::newRow("position 5 holding an element")
            << QByteArray("<v><a>2</a><b>1</b><c>0</c><d>16</d><e>https://127.0.0.1/T.dmg</e>"
                          "<f><g>inner</g></f><h>First line\nSecond line</h></v>")
            << false << "2.1.0.16"
            << "";
        QTest::newRow("no whitespace, no declaration")
            << QByteArray("<v><a>2</a><b>1</b><c>0</c><d>16</d><e>https://127.0.0.1/T.dmg</e>"
                          "<f/><h>First line\nSecond line</h></v>")
            << false << "2.1.0.16"
            << "";
        // An empty or non-XML answer gets the refusal message when not silent, and nothing when
        // silent.
        QTest::newRow("empty response") << QByteArray() << false << "" << kNotAVersionDocument;
        QTest::newRow("empty response, silent") << QByteArray() << true << ""
                                                << "";
        QTest::newRow("not XML") << QByteArray("<html><body>Oops") << false << ""
                                 << kNotAVersionDocument;
        QTest::newRow("not XML, silent") << QByteArray("<html><body>Oops") << true << ""
                                         << "";
        // Only six children: the notes position is missing.
        QTest::newRow("six children")
            << QByteArray("<v><a>2</a><b>1</b><c>0</c><d>16</d><e>u</e><f>x</f></v>") << false << ""
            << kNotAVersionDocument;
        // An empty build position is refused rather than read as 0.
        QTest::newRow("read position without text")
            << QByteArray("<v><a>2</a><b>1</b><c>0</c><d></d><e>u</e><f/><h>n</h></v>") << false
            << "" << kNotAVersionDocument;
        // The document is read up to 256 KiB; a longer one is refused as a broken one is.
        const QByteArray plain = versionDocument("2", "16");
        // Builds a document of exactly size bytes: the padding fills what the plain document and
        // the 11 bytes of the pad tags leave.
        const auto paddedTo = [&](qsizetype size) {
            const QByteArray open = "<pad>", close = "</pad>";
            const qsizetype fill = size - plain.size() - open.size() - close.size();
            return versionDocument("2", "16", open + QByteArray(fill, 'x') + close);
        };
        // 256 << 10 is 262,144 bytes, read in full; one byte more is refused.
        QTest::newRow("exactly 256 KiB") << paddedTo(256 << 10) << false << "2.1.0.16"
                                         << "";
        QTest::newRow("one byte over 256 KiB")
            << paddedTo((256 << 10) + 1) << false << "" << kNotAVersionDocument;
        // Nesting is refused beyond the settings reader's limit, before a tree is built.
        const auto nested = [](int depth) {
            // The root is depth 1 and "f" depth 2, so depth - 2 "n" elements put the deepest at
            // depth; nested(512) holds 510 of them.
            return "<v><a>2</a><b>1</b><c>0</c><d>16</d><e>https://127.0.0.1/T.dmg</e><f>" +
                   QByteArray("<n>").repeated(depth - 2) + QByteArray("</n>").repeated(depth - 2) +
                   "</f><h>First line\nSecond line</h></v>";
        };
        QTest::newRow("nested to the limit") << nested(512) << false << "2.1.0.16"
                                             << "";
        QTest::newRow("nested one deeper") << nested(513) << false << "" << kNotAVersionDocument;
        QTest::newRow("nested 200,000 deep")
            << nested(200000) << false << "" << kNotAVersionDocument;
        // Even a comment before the root makes the document refused.
        QTest::newRow("comment before the root")
            << QByteArray("<!-- versions --><v><a>2</a><b>1</b><c>0</c><d>16</d><e>u</e><f/>"
                          "<h>n</h></v>")
            << false << "" << kNotAVersionDocument;
        // Entities are refused before they expand: at position 5 of a 754 KB document, and
        // in the release notes of 4.4 KB and 7.1 KB ones, which would make 0.4 and 4 MB of
        // notes. A document type without an internal subset is read.
        QTest::newRow("entity throughout position 5, 754 KB")
            << entityDocument(250'000, 0) << false << "" << kNotAVersionDocument;
        QTest::newRow("entity in the notes, 4.4 KB")
            << entityDocument(0, 100) << false << "" << kNotAVersionDocument;
        QTest::newRow("entity in the notes, 7.1 KB")
            << entityDocument(0, 1000) << false << "" << kNotAVersionDocument;
        QTest::newRow("entity in the notes, silent") << entityDocument(0, 100) << true << ""
                                                     << "";
        // The XML declaration of the plain document is dropped by cutting it from "<version>", so
        // the DOCTYPE can precede the root.
        QTest::newRow("document type without an internal subset")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE v PUBLIC \"-//Example//DTD V//EN\" "
               "\"https://127.0.0.1/v.dtd\">\n" +
                   versionDocument("2", "16").mid(versionDocument("2", "16").indexOf("<version>"))
            << false << "2.1.0.16"
            << "";
    }
    void check() {
        QFETCH(QByteArray, document);
        QFETCH(bool, silent);
        QFETCH(QString, offered);
        QFETCH(QString, message);
        // A default Route answers Normal with status 200.
        Route route;
        route.body = document;
        mServer.setRoute("/TablequayVersion.xml", route);
        const int before = mServer.hits("/TablequayVersion.xml");

        const Shown shown = runCheck(silent);

        // Exactly one request per check, whatever the outcome.
        QCOMPARE(mServer.hits("/TablequayVersion.xml"), before + 1);
        QCOMPARE(shown.newVersion, offered);
        QCOMPARE(shown.messages, message.isEmpty() ? QStringList{} : QStringList{message});
        if (!offered.isEmpty()) {
            QCOMPARE(shown.currentVersion, QStringLiteral("2.0.0.15"));
            QCOMPARE(shown.notes, QStringLiteral("First line\nSecond line"));
            // The prefix fits both download addresses used, "Tablequay.dmg" and "T.dmg".
            QVERIFY(shown.downloadURL.startsWith(u"https://127.0.0.1/T"));
        }
    }

    // Markup that costs a reader far more than its size is refused before it is parsed: an
    // internal subset (attribute defaults copied into every matching element) and an
    // element of many attributes; the documents that stay under the size limit are refused
    // for their markup alone.
    void hostileMarkup_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("message");
        // A single 4,000-character default over 75,000 elements would come to 300 million
        // characters.
        QTest::newRow("attribute default of 4,000 characters, 75,000 elements, 300 KB")
            << crowdedDocument(attributeDefaults(1, 4000), 75'000, {}) << false << ""
            << kNotAVersionDocument;
        QTest::newRow("attribute default of 4,000 characters, 50,000 elements, 204 KB")
            << crowdedDocument(attributeDefaults(1, 4000), 50'000, {}) << false << ""
            << kNotAVersionDocument;
        QTest::newRow("longer attribute default, 50,000 elements, 300 KB")
            << crowdedDocument(attributeDefaults(1, 100'000), 50'000, {}) << false << ""
            << kNotAVersionDocument;
        QTest::newRow("many attribute declarations against many elements, 789 KB")
            << crowdedDocument(attributeDefaults(15'000, 4), 80'000, {}) << false << ""
            << kNotAVersionDocument;
        QTest::newRow("many attribute declarations against many elements, 241 KB")
            << crowdedDocument(attributeDefaults(2'000, 4), 45'000, {}) << false << ""
            << kNotAVersionDocument;
        // An internal subset is refused even when it declares nothing.
        QTest::newRow("empty internal subset")
            << crowdedDocument("<!DOCTYPE v []>", 0, {}) << false << "" << kNotAVersionDocument;
        QTest::newRow("50,000 attributes on one element")
            << crowdedDocument({}, 0, attributes(50'000)) << false << "" << kNotAVersionDocument;
        QTest::newRow("20,000 attributes on one element")
            << crowdedDocument({}, 0, attributes(20'000)) << false << "" << kNotAVersionDocument;
        // 17 attributes on one element are refused and 16 are read: the line falls between them.
        QTest::newRow("17 attributes on one element")
            << crowdedDocument({}, 0, attributes(17)) << false << "" << kNotAVersionDocument;
        QTest::newRow("16 attributes on one element")
            << crowdedDocument({}, 0, attributes(16)) << false << "2.1.0.16"
            << "";
        // A SYSTEM identifier alone is read; the brackets inside its quotes do not make an
        // internal subset.
        QTest::newRow("only a system identifier")
            << crowdedDocument("<!DOCTYPE v SYSTEM \"https://127.0.0.1/[v].dtd\">", 10, {}) << false
            << "2.1.0.16"
            << "";
    }
    // check fetches its columns by name, so hostileMarkup_data's columns of the same names feed
    // it.
    void hostileMarkup() { check(); }

    // A check that cannot be made says why when it was asked for, and nothing at start-up.
    void failures_data() {
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("refused"); // asked at an address where nothing listens
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << Route{} << true << "the server refused the connection";
        QTest::newRow("status 404") << Route{Route::Normal, 404, "Not Found", {}, true} << false
                                    << "the server answered with status 404";
        QTest::newRow("status 500 with a version document")
            << Route{Route::Normal, 500, versionDocument("2", "16"), {}, true} << false
            << "the server answered with status 500";
        QTest::newRow("hangs up without an answer")
            << Route{Route::Drop, 200, {}, {}, true} << false
            << "the connection was closed before the whole answer arrived";
        // announce false leaves out Content-Length, and Generate makes up 2^40 bytes (1 TiB) as
        // they are read; the check fails with the same reason as an oversized document.
        Route endless{Route::Generate, 200, {}, {}, false};
        endless.size = qint64(1) << 40;
        QTest::newRow("endless document")
            << endless << false << "the server's answer is not a version document";
        // Port 70000 is beyond 65535, so the Location cannot be followed.
        QTest::newRow("redirect to an address that is not valid")
            << Route{Route::Normal, 302, {}, "http://127.0.0.1:70000/x", true} << false
            << "the server redirected to an address that is not valid";
        const QByteArray document = versionDocument("2", "16");
        // Raw sends its own head with two Content-Length values that disagree.
        QTest::newRow("two different lengths")
            << Route{Route::Raw,
                     200,
                     "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: " +
                         QByteArray::number(document.size()) + "\r\n\r\n" + document,
                     {},
                     true}
            << false << "the server's answer is not HTTP";
        // With "\r\n" at its end the repeated body makes endless header lines; without it, the
        // next row makes one header line that never ends.
        QTest::newRow("header lines for ever")
            << Route{Route::EndlessHeaders, 200, "X-Filler: 0123456789\r\n", {}, true} << false
            << "the server sent too many headers";
        QTest::newRow("a header line without end")
            << Route{Route::EndlessHeaders, 200, "X-Filler: 0123456789", {}, true} << false
            << "the server sent a header line longer than 100 KiB";
    }
    void failures() {
        QFETCH(Route, route);
        QFETCH(bool, refused);
        QFETCH(QString, reason);
        // The system picks a free port, which is closed again right away.
        QTcpServer closed; // a port that was just free: nothing listens there now
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString nowhere = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        closed.close();
        mServer.setRoute("/TablequayVersion.xml", route);
        // Only the "refused" row points the base URL at the closed port.
        if (refused)
            tq::update::SetUpdateBaseURL(nowhere);
        // Each row runs silent and then asked for; only the asked-for check shows the message.
        for (const bool silent : {true, false}) {
            const int before = mServer.hits("/TablequayVersion.xml");
            const Shown shown = runCheck(silent);
            // A refused connection never reaches the server, so its count stays the same.
            QCOMPARE(mServer.hits("/TablequayVersion.xml"), before + (refused ? 0 : 1));
            QCOMPARE(shown.messages, silent ? QStringList{} : QStringList{couldNotCheck(reason)});
            QVERIFY(shown.newVersion.isEmpty());
        }
        // Points the base URL back at the plain server for the cases that follow.
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
    }

    // Runs after every test function and removes what proxies() put into the environment.
    void cleanup() { clearProxyEnvironment(); }

    // TLS is verified, the host name included, against the system's trust store unless told
    // otherwise.
    void secureConnection_data() {
        QTest::addColumn<bool>("trusted"); // the test's certificate is trusted
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("trusted certificate") << true << "" << true;
        // Only the system trust store is used, which does not hold the self-signed test
        // certificate.
        QTest::newRow("system trust store") << false << "" << false;
        QTest::newRow("name not in the certificate") << true << "localhost" << false;
    }
    void secureConnection() {
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(bool, succeeds);
        const tq::update::Response response = secureGet(trusted, host);
        if (succeeds) {
            // An empty error string means the request succeeded.
            QCOMPARE(response.error, QString());
            QCOMPARE(response.status, 200);
            QCOMPARE(response.body, versionDocument("2", "16"));
        } else {
            // On failure QVERIFY2 prints the error received.
            QVERIFY2(response.error.startsWith(u"the secure connection failed ("),
                     qPrintable(response.error));
            // Status 0: no HTTP answer came back through the failed connection.
            QCOMPARE(response.status, 0);
        }
    }

    // Proxies as users set them in the environment: an https address goes through a proxy
    // named by https_proxy or all_proxy (a tunnel asked for with CONNECT), not through one
    // named by http_proxy alone, and not when no_proxy names its host.
    void proxies_data() {
        QTest::addColumn<QByteArray>("variable"); // names the proxy
        QTest::addColumn<QByteArray>("noProxy");  // no_proxy; empty: not set
        QTest::addColumn<bool>("throughProxy");
        QTest::addColumn<bool>("refusing"); // the proxy refuses every tunnel
        const QByteArray none;
        QTest::newRow("https_proxy") << QByteArray("https_proxy") << none << true << false;
        QTest::newRow("all_proxy") << QByteArray("all_proxy") << none << true << false;
        // no_proxy naming the host sends the request directly, so the proxy records nothing.
        QTest::newRow("no_proxy names the host")
            << QByteArray("https_proxy") << QByteArray("127.0.0.1") << false << false;
        // http_proxy applies to http addresses only; the https request bypasses it.
        QTest::newRow("http_proxy is for http")
            << QByteArray("http_proxy") << none << false << false;
        QTest::newRow("proxy refuses") << QByteArray("https_proxy") << none << true << true;
    }
    void proxies() {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, noProxy);
        QFETCH(bool, throughProxy);
        QFETCH(bool, refusing);
        // A fresh proxy for each row, gone when the row ends.
        TestConnectProxy proxy(refusing);
        QVERIFY(proxy.isListening());
        qputenv(variable, proxy.url().toLatin1());
        if (!noProxy.isEmpty())
            qputenv("no_proxy", noProxy);
        const tq::update::Response response = secureGet();
        if (refusing) {
            // The proxy's 403 answer to CONNECT becomes the error; no tunnel is made.
            QCOMPARE(response.error,
                     QStringLiteral("the proxy refused the connection (status 403)"));
            QCOMPARE(response.status, 0);
        } else {
            QCOMPARE(response.error, QString());
            QCOMPARE(response.status, 200);
            QCOMPARE(response.body, versionDocument("2", "16"));
        }
        // Even a refusing proxy records the request line before answering, so one CONNECT to the
        // https port is expected whenever the proxy is used.
        const QString tunnel =
            QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(mTlsServer.port());
        QCOMPARE(proxy.requests(), throughProxy ? QStringList{tunnel} : QStringList{});
    }

    // The deadline covers the whole request: neither a server that never answers nor one
    // that keeps sending a byte now and then holds the check much beyond 5 seconds.
    void serverThatNeverFinishes_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("never answers") << int(Route::Silent);
        QTest::newRow("trickles") << int(Route::Trickle);
    }
    void serverThatNeverFinishes() {
        QFETCH(int, mode);
        Route route;
        route.mode = Route::Mode(mode);
        // Twenty copies make a body of several thousand bytes; at one byte every 200 ms, Trickle
        // would need far more than 5 seconds.
        route.body = versionDocument("2", "16").repeated(20);
        mServer.setRoute("/TablequayVersion.xml", route);
        QElapsedTimer clock;
        clock.start();
        const Shown shown = runCheck(false);
        const qint64 elapsed = clock.elapsed();
        // At least 4.5 seconds shows the deadline was not reached early; under 15 seconds shows it
        // stopped the wait.
        QVERIFY2(elapsed >= 4500 && elapsed < 15000, qPrintable(QString::number(elapsed)));
        QCOMPARE(shown.messages, QStringList{couldNotCheck(QStringLiteral(
                                     "no complete answer arrived within 5 seconds"))});
        QVERIFY(shown.newVersion.isEmpty());
    }
};

int main(int argc, char** argv) {
    // Before the QApplication and before any thread, as prepareHttpTests requires.
    prepareHttpTests();
    QApplication app(argc, argv);
    TestVersionChecker test;
    // A main written out rather than QTEST_MAIN, so that prepareHttpTests runs first.
    return QTest::qExec(&test, argc, argv);
}
#include "test_versionchecker.moc"
