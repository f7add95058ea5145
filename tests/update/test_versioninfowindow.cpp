/*
 * Drives the update window's download flow end to end against a local HTTP test server, and checks
 * the window's version labels and its trimming of release notes. initTestCase registers every
 * server route once for the whole run. init gives each test a fresh temporary folder and swaps the
 * system hooks for the temporary folder, launch and quit with ones that record into mLaunched and
 * mQuits. cleanup releases any held response and resets the hooks. Outcomes are judged from the
 * label text, the recorded launches and quits, and the files left under the temporary folder. A
 * few tests call VerifyInstaller or HTTPSocket directly to reach cases the window does not
 * produce.
 */
#include "TestHttpServer.h"
#include "platform/system/System.h"
#include "shell/BuildInfo.h"
#include "shell/OKCancelControl.h"
#include "update/HTTPSocket.h"
#include "update/InstallerVerification.h"
#include "update/UpdateSettings.h"
#include "update/VersionInfoWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

// Label text shown as soon as a download starts; the successful rows of download still expect it
// after the installer was launched, so success leaves it in place.
const QString kHint = QStringLiteral(
    "Tablequay will quit and automatically start the installer when the download is complete.");

// A stand-in disk image: any bytes followed by the 512-byte UDIF trailer, which starts "koly".
QByteArray diskImage() {
    // 4 bytes of signature plus 508 zero bytes make exactly 512, so the trailer is the file's last
    // 512 bytes.
    QByteArray trailer("koly");
    trailer.append(QByteArray(508, '\0'));
    QByteArray data;
    // char(i * 7) wraps modulo 256, giving 20,000 varied bytes; with the trailer the image is
    // 20,512 bytes, a size several tests derive from this function.
    for (int i = 0; i < 20000; ++i)
        data.append(char(i * 7));
    // The trailer must come last: /notimage.dmg drops only the final byte and is then rejected.
    return data + trailer;
}

// Aborts the whole run with qFatal instead of returning null, so callers dereference the result
// without checking; lookup is by object name, searching all descendants.
template <typename T> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QPushButton* downloadButton(QWidget& w) {
    // Download is the right button of the window's OKCancelControl1 and Cancel the left one; both
    // helpers fetch the control afresh on every call.
    return child<OKCancelControl>(w, "OKCancelControl1")->RightButton;
}
QPushButton* cancelButton(QWidget& w) {
    return child<OKCancelControl>(w, "OKCancelControl1")->LeftButton;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Holds a reference to the caller's int, so the counter must not outlive that variable; it is
    // filtered on the one widget passed in.
    PaintCounter(QWidget* widget, int& count) : mCount(count) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++mCount;
        // Returning false lets every event, paints included, reach the widget as usual; the filter
        // only counts.
        return false;
    }

private:
    int& mCount;
};

} // namespace

class TestVersionInfoWindow : public QObject {
    Q_OBJECT
    TestHttpServer mServer;
    // Held by pointer so init can replace it for each test; replacing it destroys the previous
    // QTemporaryDir, which removes its folder by default.
    std::unique_ptr<QTemporaryDir> mTemp;
    // Paths handed to the launch hook, in call order.
    QStringList mLaunched;
    // Times the quit hook was called; the real application is never asked to quit.
    int mQuits = 0;

    // Turns a server-relative path into the test server's absolute URL.
    QString url(const char* path) const { return mServer.url(QString::fromLatin1(path)); }
    // Every file and link under the temporary folder, as paths relative to it; the
    // private download folder shows as "Tablequay-*".
    QStringList tempFiles() const {
        QStringList found;
        const QDir temp(mTemp->path());
        // Files only, but System and Hidden widen the listing so links and dot files left behind
        // are counted too.
        QDirIterator it(temp.path(), QDir::Files | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // The private folder's random suffix is collapsed to "*" by the regular expression, so a
        // run can be compared with a fixed expected list.
        while (it.hasNext())
            found << temp.relativeFilePath(it.next()).replace(
                QRegularExpression(QStringLiteral("^Tablequay-[^/]+/")),
                QStringLiteral("Tablequay-*/"));
        // Sorted so comparisons do not depend on directory iteration order.
        found.sort();
        return found;
    }
    // The one installer a successful download launched, checked to lie in a folder that
    // only this user can enter, made inside the temporary folder.
    void verifyLaunchedFromPrivateFolder() {
        // Exactly one launch is expected, so this helper also fails on a repeated download.
        QCOMPARE(mLaunched.size(), 1);
        const QFileInfo installer(mLaunched.first());
        QCOMPARE(installer.fileName(), QStringLiteral("Tablequay.dmg"));
        const QFileInfo folder(installer.path());
        QVERIFY(folder.fileName().startsWith(u"Tablequay-"));
        // The folder must sit directly in the temporary folder that init's hook reports, not
        // deeper and not elsewhere.
        QCOMPARE(folder.dir().path(), QDir(mTemp->path()).path());
        QVERIFY(!folder.isSymLink());
        // All group and other bits; the comparison below requires every one of them to be clear.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(folder.permissions() & others, QFile::Permissions());
        // The folder must belong to the user running the tests.
        QCOMPARE(folder.ownerId(), uint(::getuid()));
    }

private slots:
    void initTestCase() {
        // Every route and URL below depends on the server, so nothing else can run if it is not
        // listening.
        QVERIFY(mServer.isListening());
        // A plain-http base address on 127.0.0.1 lets installers come from this test server.
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
        tq::buildInfo() = {2, 0, 0, 15, 0};
        // One image shared by the routes, so a downloaded file can be compared byte for byte with
        // diskImage().
        const QByteArray image = diskImage();
        mServer.setRoute("/good.dmg", Route{Route::Normal, 200, image, {}, true});
        mServer.setRoute("/nolength.dmg", Route{Route::NoLength, 200, image, {}, true});
        mServer.setRoute("/truncated.dmg", Route{Route::Truncate, 200, image, {}, true});
        // One byte short, so the last 512 bytes no longer start with the signature and the file is
        // rejected as not a disk image.
        mServer.setRoute("/notimage.dmg",
                         Route{Route::Normal, 200, image.left(image.size() - 1), {}, true});
        // Four bytes: the signature alone, shorter than a whole trailer, so it is rejected too.
        mServer.setRoute("/tiny.dmg", Route{Route::Normal, 200, "koly", {}, true});
        // A 200 answer with no body; the window reports an empty file.
        mServer.setRoute("/empty.dmg", Route{Route::Normal, 200, {}, {}, true});
        // Absolute redirect to the good image on this server.
        mServer.setRoute("/redirect",
                         Route{Route::Normal, 302, {}, url("/good.dmg").toUtf8(), true});
        // The Location is relative and must be resolved against the server's own address.
        mServer.setRoute("/redirect-relative", Route{Route::Normal, 301, {}, "/good.dmg", true});
        // Leads to a path with no route, which the server answers with 404.
        mServer.setRoute("/redirect-missing",
                         Route{Route::Normal, 302, {}, url("/missing.dmg").toUtf8(), true});
        // "localhost" is a name, not a loopback address: it does not qualify for plain http.
        mServer.setRoute("/redirect-by-name",
                         Route{Route::Normal,
                               302,
                               {},
                               url("/good.dmg").replace("127.0.0.1", "localhost").toUtf8(),
                               true});
        // Chains of redirects: /chainN-1 leads through N hops to the image; /loop-a and
        // /loop-b send the client to each other.
        for (const int hops : {2, 3, 10, 11}) {
            // For a count N, /chainN-1 … /chainN-N are made; each leads to the next and the last
            // to the image, e.g. N = 2: /chain2-1 → /chain2-2 → /good.dmg, two redirects. The
            // download rows pass 10 and fail 11.
            for (int i = 1; i <= hops; ++i) {
                const QString next =
                    i == hops ? url("/good.dmg")
                              : url(QStringLiteral("/chain%1-%2").arg(hops).arg(i + 1).toLatin1());
                mServer.setRoute(QStringLiteral("/chain%1-%2").arg(hops).arg(i).toLatin1(),
                                 Route{Route::Normal, i % 2 ? 302 : 307, {}, next.toUtf8(), true});
            }
        }
        // The two loop routes never reach an image, so the client must give up on its redirect
        // count.
        mServer.setRoute("/loop-a", Route{Route::Normal, 302, {}, url("/loop-b").toUtf8(), true});
        mServer.setRoute("/loop-b", Route{Route::Normal, 301, {}, "/loop-a", true});
        // Nothing listens on port 1: the redirect's target refuses the connection.
        mServer.setRoute("/redirect-refused",
                         Route{Route::Normal, 302, {}, "http://127.0.0.1:1/good.dmg", true});
        // A redirect whose own body never ends: it is not read.
        Route endlessRedirect{Route::Generate, 302, {}, url("/good.dmg").toUtf8(), true};
        // A 1 TiB body on a 302: the row passes only if the client follows the Location without
        // waiting for this body.
        endlessRedirect.size = qint64(1) << 40;
        mServer.setRoute("/redirect-endless-body", endlessRedirect);
        // The progress test expects half the image to arrive and the rest to wait until
        // mServer.release().
        mServer.setRoute("/held.dmg", Route{Route::Hold, 200, image, {}, true});
        // Unlike /held.dmg its last flag is false, and the progress test expects no length from it
        // (bar maximum 0).
        mServer.setRoute("/held-nolength.dmg", Route{Route::Hold, 200, image, {}, false});
        mServer.setRoute("/chunked.dmg", Route{Route::Chunked, 200, image, {}, true});
        // The filler line is repeated without end; the client must stop with "too many headers".
        mServer.setRoute("/endless-headers.dmg",
                         Route{Route::EndlessHeaders, 200, "X-Filler: 0123456789\r\n", {}, true});
        // Port 70000 does not exist: the address is not valid.
        mServer.setRoute("/redirect-invalid",
                         Route{Route::Normal, 302, {}, "http://127.0.0.1:70000/x", true});
        // The folded line continues X-Note: it is no length of its own.
        mServer.setRoute("/folded.dmg",
                         Route{Route::Raw,
                               200,
                               "HTTP/1.1 200 OK\r\nX-Note: start\r\n Content-Length: 10\r\n"
                               "Connection: close\r\n\r\n" +
                                   image,
                               {},
                               true});
        // Two Content-Length values that disagree (10 and 20,512) must fail as "not HTTP".
        mServer.setRoute("/two-lengths.dmg",
                         Route{Route::Raw,
                               200,
                               "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: " +
                                   QByteArray::number(image.size()) +
                                   "\r\nConnection: close\r\n\r\n" + image,
                               {},
                               true});
        // Sends a byte every 200 ms, per stalledDownloadFails.
        mServer.setRoute("/trickle.dmg", Route{Route::Trickle, 200, image, {}, true});
        Route flood{Route::Flood, 200, {}, {}, true};
        // 100,000 one-byte chunks, used to check that stopping is quick under a flood of tiny
        // reads.
        flood.size = 100'000;
        mServer.setRoute("/flood.dmg", flood);
        // A false last flag and a 1 TiB size: the body has no known end and must hit the body
        // limit.
        Route endless{Route::Generate, 200, {}, {}, false};
        endless.size = qint64(1) << 40;
        mServer.setRoute("/endless.dmg", endless);
        // 20,000 chunks, each "1\r\nf\r\n" carrying one byte, then the closing zero chunk: a
        // 20,000-byte body with no length.
        mServer.setRoute("/one-byte-chunks",
                         Route{Route::Raw,
                               200,
                               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                   QByteArray("1\r\nf\r\n").repeated(20'000) + "0\r\n\r\n",
                               {},
                               true});
    }

    void init() {
        // Each test gets an empty folder, so tempFiles() sees only what that test left.
        mTemp = std::make_unique<QTemporaryDir>();
        QVERIFY(mTemp->isValid());
        mLaunched.clear();
        mQuits = 0;
        // The hooks capture this, so cleanup must reset them before the test object is gone.
        tq::sys::hooks().temporaryFolder = [this] { return mTemp->path(); };
        tq::sys::hooks().launch = [this](const QString& path) {
            mLaunched << path;
            // Reports success so the window goes on to quit; installerThatCannotBeOpened overrides
            // this.
            return true;
        };
        tq::sys::hooks().quit = [this] { ++mQuits; };
    }

    void cleanup() {
        // Lets any held response finish so a later test does not inherit an open request.
        mServer.release();
        // Default hooks again, so no lambda pointing into this test's state survives it.
        tq::sys::hooks() = {};
    }

    void showsBothVersionsAndTheNotes() {
        // Tabs, newlines and tag text must come back unchanged, so the notes are shown as plain
        // text, not markup.
        const QString notes = QStringLiteral("Fixes:\n\t- one\n\t- two\n<b>not markup</b>");
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), notes, url("/good.dmg"));
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Version Info"));
        // Minimum equals maximum in the next check, so this size is fixed and the window cannot be
        // resized.
        QCOMPARE(w.size(), QSize(600, 366));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(child<QLabel>(w, "CurrentVersionText")->text(), QStringLiteral("2.0.0.15"));
        QCOMPARE(child<QLabel>(w, "NewVersionText")->text(), QStringLiteral("2.1.0.16"));
        QCOMPARE(child<QLabel>(w, "StaticText1")->text(),
                 QStringLiteral("There is an update available for Tablequay."));
        QCOMPARE(child<QLabel>(w, "StaticText2")->text(), QStringLiteral("Your Version:"));
        QCOMPARE(child<QLabel>(w, "StaticText3")->text(), QStringLiteral("New Version:"));
        auto* changes = child<QPlainTextEdit>(w, "ChangesArea");
        QCOMPARE(changes->toPlainText(), notes);
        QVERIFY(changes->isReadOnly());
        QVERIFY(!child<QProgressBar>(w, "DownloadProgress")->isVisible());
        QVERIFY(!child<QLabel>(w, "DownloadLabel")->isVisible());
        QCOMPARE(downloadButton(w)->text(), QStringLiteral("Download"));
        QVERIFY(downloadButton(w)->isDefault());
        QCOMPARE(cancelButton(w)->text(), QStringLiteral("Cancel"));
        QCOMPARE(w.DownloadURL(), url("/good.dmg"));
        // Merely opening the window sends no request; the download starts only on the button.
        QCOMPARE(mServer.hits("/good.dmg"), 0);
    }

    // Release notes are shown up to 64 KiB and wrap anywhere, also within a word.
    void longReleaseNotes_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shown");
        // 65,536 UTF-16 units, exactly the limit.
        const QString full(64 * 1024, u'n');
        const QString pair = QStringLiteral("\U0001F600");
        QTest::newRow("64 KiB: whole") << full << full;
        // One unit over: the text is cut back to the limit and U+2026 (the ellipsis) is appended.
        QTest::newRow("one more: cut") << full + u'x' << full + QChar(0x2026);
        QTest::newRow("1 MiB on one line") << QString(1 << 20, u'w') + QStringLiteral("end")
                                           << QString(64 * 1024, u'w') + QChar(0x2026);
        // 65,535 units plus a two-unit surrogate pair is 65,537, so keeping up to the limit would
        // split the pair; the whole pair is dropped and only 65,535 units remain before the
        // ellipsis.
        QTest::newRow("no half character")
            << full.left(64 * 1024 - 1) + pair << full.left(64 * 1024 - 1) + QChar(0x2026);
    }
    void longReleaseNotes() {
        QFETCH(QString, notes);
        QFETCH(QString, shown);
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), notes, url("/good.dmg"));
        auto* changes = child<QPlainTextEdit>(w, "ChangesArea");
        QCOMPARE(changes->toPlainText(), shown);
        // Wrapping anywhere lets a single 1 MiB word still fit the width instead of scrolling
        // sideways.
        QCOMPARE(changes->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(changes->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    // A run of combining marks is shown up to 30 marks long, the most that any script needs
    // (Unicode's stream-safe text allows 30 in a row); the notes are otherwise unchanged.
    void combiningMarkRuns_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shown");
        const QString acute(1, QChar(0x0301));
        // Four marks per repeat; 20 repeats are 80 marks, and keeping 30 leaves 7 whole groups
        // (28) plus the first two of the next, as the expected string spells out.
        const QString mixed = QStringLiteral("\u0301\u0323\u0489\u093F"); // Mn, Mn, Me, Mc
        // Precomposed letters with marks, a vowel sign, jamo, a joined emoji sequence and a flag
        // pair: none forms a run over 30, so nothing may change.
        const QString ordinary = QStringLiteral(
            "Fixes:\n- cafe\u0301 \u1EC7\u0301 \u0928\u093F \u1100\u1161\u11A8 "
            "\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA\n\tx\u0308\u0304");
        QTest::newRow("ordinary notes unchanged") << ordinary << ordinary;
        QTest::newRow("30 marks kept") << u'a' + acute.repeated(30) << u'a' + acute.repeated(30);
        // The 31st mark goes, but the letter after the run is kept.
        QTest::newRow("31 marks: the last dropped")
            << u'a' + acute.repeated(31) + u'b' << u'a' + acute.repeated(30) + u'b';
        QTest::newRow("one letter and 65,535 marks")
            << u'a' + acute.repeated(65'535) << u'a' + acute.repeated(30);
        QTest::newRow("marks of every kind count together")
            << u'x' + mixed.repeated(20) + QStringLiteral(" y")
            << u'x' + mixed.repeated(7) + mixed.left(2) + QStringLiteral(" y");
        // Each of these marks is two UTF-16 units, and 30 of them are kept, so marks are counted
        // per code point, not per unit.
        QTest::newRow("marks outside the first plane")
            << u'x' + QStringLiteral("\U0001D167").repeated(40) + u'z'
            << u'x' + QStringLiteral("\U0001D167").repeated(30) + u'z';
        // Each base letter starts a new count, so every one of the three runs keeps its own 30
        // marks.
        QTest::newRow("runs after every letter")
            << (u'a' + acute.repeated(40)).repeated(3) << (u'a' + acute.repeated(30)).repeated(3);
    }
    void combiningMarkRuns() {
        QFETCH(QString, notes);
        QFETCH(QString, shown);
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), notes, url("/good.dmg"));
        QCOMPARE(child<QPlainTextEdit>(w, "ChangesArea")->toPlainText(), shown);
    }

    void download_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("label");
        // opened rows expect a launch and one quit; label is the DownloadLabel text once the
        // download has ended.
        QTest::newRow("good image") << "/good.dmg" << true << kHint;
        QTest::newRow("good image without a length") << "/nolength.dmg" << true << kHint;
        QTest::newRow("good image in chunks") << "/chunked.dmg" << true << kHint;
        QTest::newRow("redirect on this machine") << "/redirect" << true << kHint;
        QTest::newRow("relative redirect") << "/redirect-relative" << true << kHint;
        // Two and ten redirects pass while eleven fails, so the redirect cap lies at ten.
        QTest::newRow("two redirects") << "/chain2-1" << true << kHint;
        QTest::newRow("three redirects") << "/chain3-1" << true << kHint;
        QTest::newRow("ten redirects") << "/chain10-1" << true << kHint;
        QTest::newRow("redirect with an endless body") << "/redirect-endless-body" << true << kHint;
        QTest::newRow("eleven redirects")
            << "/chain11-1" << false << "The download failed: too many redirects.";
        QTest::newRow("redirect loop")
            << "/loop-a" << false << "The download failed: too many redirects.";
        QTest::newRow("redirect to a refused connection")
            << "/redirect-refused" << false
            << "The download failed: the server refused the connection.";
        QTest::newRow("404") << "/missing.dmg" << false
                             << "The download failed because the server answered with status 404.";
        QTest::newRow("redirect to a 404")
            << "/redirect-missing" << false
            << "The download failed because the server answered with status 404.";
        QTest::newRow("redirect to an address that is not valid")
            << "/redirect-invalid" << false
            << "The download failed: the server redirected to an address that is not valid.";
        QTest::newRow("folded header line") << "/folded.dmg" << true << kHint;
        // Two disagreeing lengths are treated as an answer that is not HTTP, not as a body size.
        QTest::newRow("two different lengths")
            << "/two-lengths.dmg" << false
            << "The download failed: the server's answer is not HTTP.";
        // The same server reached by name rather than by loopback address is refused after the
        // redirect.
        QTest::newRow("redirect to plain http by name")
            << "/redirect-by-name" << false
            << "The download was stopped because it was redirected to an address that is not "
               "secure.";
        QTest::newRow("truncated body")
            << "/truncated.dmg" << false
            << "The download failed: the connection was closed before the whole answer arrived.";
        QTest::newRow("header lines for ever")
            << "/endless-headers.dmg" << false
            << "The download failed: the server sent too many headers.";
        QTest::newRow("not a disk image")
            << "/notimage.dmg" << false << "The downloaded file is not a disk image.";
        QTest::newRow("shorter than a trailer")
            << "/tiny.dmg" << false << "The downloaded file is not a disk image.";
        // A 200 with zero bytes is reported as empty, ahead of the disk-image check.
        QTest::newRow("empty body") << "/empty.dmg" << false << "The downloaded file is empty.";
    }
    void download() {
        QFETCH(QString, path);
        QFETCH(bool, opened);
        QFETCH(QString, label);
        // Notes are left empty; only the download matters here.
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), mServer.url(path));
        w.show();
        downloadButton(w)->click();
        // The download state, bar and label all change at once on the click, before any data
        // arrives.
        QVERIFY(w.IsDownloading());
        QVERIFY(child<QProgressBar>(w, "DownloadProgress")->isVisible());
        QVERIFY(child<QLabel>(w, "DownloadLabel")->isVisible());
        // QTRY_VERIFY spins the event loop until the download ends, success or failure.
        QTRY_VERIFY(!w.IsDownloading());

        const QString shown = child<QLabel>(w, "DownloadLabel")->text();
        QCOMPARE(shown, label);
        if (opened) {
            verifyLaunchedFromPrivateFolder();
            QCOMPARE(mQuits, 1);
            // Only the installer inside the private folder remains; nothing else is written to the
            // temporary folder.
            QCOMPARE(tempFiles(), QStringList{QStringLiteral("Tablequay-*/Tablequay.dmg")});
            QFile file(mLaunched.first());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file launched is the whole image as served, trailer included.
            QCOMPARE(file.readAll(), diskImage());
        } else {
            QVERIFY(mLaunched.isEmpty());
            QCOMPARE(mQuits, 0);
            QCOMPARE(tempFiles(), QStringList{}); // a rejected download is not left behind
            // A failed download keeps the window open so its message can be read.
            QVERIFY(w.isVisible());
        }
    }

    // The checks on their own, for outcomes the HTTP client does not produce by itself (it
    // already fails a body cut short of its announced length).
    void verifyInstaller_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");
        // 20,512, the size of the file written below.
        const qint64 size = diskImage().size();
        // An empty reason means the installer passes.
        QTest::newRow("passes") << 200 << size << ""
                                << "";
        // A 206 with -1 for the announced length is accepted, so -1 stands for no length and 2xx
        // statuses other than 200 pass.
        QTest::newRow("passes without a length") << 206 << qint64(-1) << ""
                                                 << "";
        // One byte more announced than written: the reason gives both counts, 20,512 of 20,513.
        QTest::newRow("fewer bytes than announced")
            << 200 << size + 1 << ""
            << QStringLiteral("The download is incomplete: %1 of %2 bytes arrived.")
                   .arg(size)
                   .arg(size + 1);
        // A 300 is reported as a status failure here; redirects are handled earlier by the HTTP
        // client.
        QTest::newRow("status 300") << 300 << size << ""
                                    << "The download failed because the server answered with "
                                       "status 300.";
        // With status 0 the result's error text is placed into the reason verbatim.
        QTest::newRow("no response") << 0 << qint64(-1) << "the server refused the connection"
                                     << "The download failed: the server refused the connection.";
    }
    void verifyInstaller() {
        QFETCH(int, status);
        QFETCH(qint64, announced);
        QFETCH(QString, error);
        QFETCH(QString, reason);
        tq::update::DownloadResult result;
        result.status = status;
        result.announcedLength = announced;
        result.error = error;
        // A file is written only when there is no error, so the error row has an empty filePath.
        if (error.isEmpty()) {
            result.filePath = QDir(mTemp->path()).filePath(QStringLiteral("Tablequay.dmg"));
            QFile file(result.filePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(diskImage());
        }
        // The reason string is the whole verdict: empty for a pass, otherwise the text the window
        // shows.
        QCOMPARE(tq::update::VerifyInstaller(result), reason);
    }

    // With the build's own (HTTPS) base address, plain http is refused even on this machine,
    // before any request is sent.
    void plainHttpRefusedByDefault() {
        const int before = mServer.hits("/good.dmg");
        // Set before the window is made so the click is judged against the HTTPS base address.
        tq::update::SetUpdateBaseURL(QStringLiteral("https://www.example.com/"));
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/good.dmg"));
        w.show();
        downloadButton(w)->click();
        // Restored straight after the click and before any check, so a failing check cannot leave
        // later tests with the HTTPS base.
        tq::update::SetUpdateBaseURL(mServer.url(QStringLiteral("/")));
        QVERIFY(!w.IsDownloading());
        QCOMPARE(child<QLabel>(w, "DownloadLabel")->text(),
                 QStringLiteral("The download cannot start because its address is not secure."));
        // Time for any stray request to reach the server before its hit count is compared.
        QTest::qWait(100);
        QCOMPARE(mServer.hits("/good.dmg"), before);
        QVERIFY(mLaunched.isEmpty());
    }

    void noTemporaryFolder() {
        // An empty path from the hook counts as having no temporary folder.
        tq::sys::hooks().temporaryFolder = [] { return QString(); };
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/good.dmg"));
        w.show();
        downloadButton(w)->click();
        QVERIFY(!w.IsDownloading());
        QCOMPARE(child<QLabel>(w, "DownloadLabel")->text(),
                 QStringLiteral("The download cannot start because there is no temporary folder."));
        // The bar is shown on the click even though the download never started.
        QVERIFY(child<QProgressBar>(w, "DownloadProgress")->isVisible());
    }

    void progressFollowsTheDownload_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("maximum");
        // 20,512 with a length; with none the maximum is 0, which QProgressBar shows as a busy
        // indicator when its minimum is also 0.
        QTest::newRow("announced length") << "/held.dmg" << int(diskImage().size());
        QTest::newRow("no length: total 0") << "/held-nolength.dmg" << 0;
    }
    void progressFollowsTheDownload() {
        QFETCH(QString, path);
        QFETCH(int, maximum);
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), mServer.url(path));
        w.show();
        downloadButton(w)->click();
        auto* bar = child<QProgressBar>(w, "DownloadProgress");
        QTRY_COMPARE(bar->maximum(), maximum);
        if (maximum > 0)
            QTRY_COMPARE(bar->value(), int(diskImage().size() / 2));
        QVERIFY(w.IsDownloading());
        // Sends the rest, so the download finishes and launches the installer.
        mServer.release();
        QTRY_VERIFY(!w.IsDownloading());
        QCOMPARE(mLaunched.size(), 1);
    }

    void downloadPressedTwiceDownloadsOnce() {
        // The server counts hits over the whole run, so the count before this test is the
        // baseline.
        const int before = mServer.hits("/held.dmg");
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/held.dmg"));
        w.show();
        auto* label = child<QLabel>(w, "DownloadLabel");
        downloadButton(w)->click();
        // The first press sets the hint at once.
        QCOMPARE(label->text(), kHint);
        label->setText(QString()); // a second press that did anything would set it again
        downloadButton(w)->click();
        QCOMPARE(label->text(), QString());
        QVERIFY(w.IsDownloading());
        // Exactly one request reaches the server despite the two presses.
        QTRY_COMPARE(mServer.hits("/held.dmg"), before + 1);
        mServer.release();
        QTRY_VERIFY(!w.IsDownloading());
        // Time for a request queued by the second press to show up, which the count below rules
        // out.
        QTest::qWait(100);
        QCOMPARE(mServer.hits("/held.dmg"), before + 1);
        QCOMPARE(mLaunched.size(), 1);
        QCOMPARE(mQuits, 1);
        QCOMPARE(tempFiles(), QStringList{QStringLiteral("Tablequay-*/Tablequay.dmg")});
    }

    // After a failed download, Download starts a new one, which can succeed.
    void downloadAgainAfterAFailure() {
        // A 503 with a short body fails the first attempt.
        Route route{Route::Normal, 503, "busy", {}, true};
        mServer.setRoute("/flaky.dmg", route);
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/flaky.dmg"));
        w.show();
        auto* label = child<QLabel>(w, "DownloadLabel");
        downloadButton(w)->click();
        QTRY_VERIFY(!w.IsDownloading());
        QCOMPARE(
            label->text(),
            QStringLiteral("The download failed because the server answered with status 503."));
        QVERIFY(mLaunched.isEmpty());
        // The failed attempt leaves no file behind.
        QCOMPARE(tempFiles(), QStringList{});

        // The same path now serves the image, so the retry differs only in the server's answer.
        mServer.setRoute("/flaky.dmg", Route{Route::Normal, 200, diskImage(), {}, true});
        downloadButton(w)->click();
        QVERIFY(w.IsDownloading());
        QCOMPARE(label->text(), kHint);
        QTRY_VERIFY(!w.IsDownloading());
        // Both presses reached the server: a failure does not block a new attempt.
        QCOMPARE(mServer.hits("/flaky.dmg"), 2);
        verifyLaunchedFromPrivateFolder();
        QCOMPARE(mQuits, 1);
    }

    // A verified installer that cannot be opened stays where the message says, and the
    // application keeps running.
    void installerThatCannotBeOpened() {
        // The launch is recorded but reported as failed, so the window must not quit.
        tq::sys::hooks().launch = [this](const QString& path) {
            mLaunched << path;
            return false;
        };
        QString installer;
        {
            VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/good.dmg"));
            w.show();
            downloadButton(w)->click();
            QTRY_VERIFY(!w.IsDownloading());
            verifyLaunchedFromPrivateFolder();
            installer = mLaunched.first();
            QCOMPARE(child<QLabel>(w, "DownloadLabel")->text(),
                     QStringLiteral("The installer was downloaded to %1 but could not be opened.")
                         .arg(installer));
            QCOMPARE(mQuits, 0);
            QVERIFY(w.isVisible());
        }
        QFile file(installer); // still there after the window has gone
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), diskImage());
    }

    // A link planted under the old download name, in the shared temporary folder, leads
    // nowhere: whatever it points at stays as it was, whether the download passes or not.
    void plantedLinkIsNotFollowed_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opened");
        QTest::newRow("good image") << "/good.dmg" << true;
        QTest::newRow("not a disk image") << "/notimage.dmg" << false;
        QTest::newRow("truncated body") << "/truncated.dmg" << false;
    }
    void plantedLinkIsNotFollowed() {
        QFETCH(QString, path);
        QFETCH(bool, opened);
        // Holds the file the link points at, outside the test's temporary folder.
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("precious.txt"));
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's own file");
        }
        // The link sits directly in the temporary folder under the installer's file name, where a
        // download written without its private folder would land.
        const QString planted = QDir(mTemp->path()).filePath(QStringLiteral("Tablequay.dmg"));
        // QFile::link makes a symbolic link on Unix; it must exist before the download starts.
        QVERIFY(QFile::link(victim, planted));
        {
            VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), mServer.url(path));
            w.show();
            downloadButton(w)->click();
            QVERIFY(w.IsDownloading());
            QTRY_VERIFY(!w.IsDownloading());
            // Whatever the outcome, the installer comes only from the private folder, never
            // through the link.
            QCOMPARE(mLaunched.size(), opened ? 1 : 0);
            if (opened)
                verifyLaunchedFromPrivateFolder();
        }
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the user's own file"));
        // The link itself is left as it was, still pointing at the same file.
        QCOMPARE(QFileInfo(planted).symLinkTarget(), victim);
    }

    // A download far larger than memory: the window keeps painting while it runs, and
    // Cancel, posted as any click is, stops it mid-way and leaves no file.
    void largeDownloadKeepsTheWindowAliveAndCancels() {
        Route huge{Route::Generate, 200, {}, {}, true};
        // The server generates the bytes, so the test needs no 2 GiB buffer.
        huge.size = qint64(2) << 30; // 2 GiB, never sent in full
        mServer.setRoute("/huge.dmg", huge);
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/huge.dmg"));
        w.show();
        // The bar must be on screen for its paints to be counted.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* bar = child<QProgressBar>(w, "DownloadProgress");
        int paints = 0;
        // Counting starts before the click, so every paint during the download is seen.
        PaintCounter counter(bar, paints);
        downloadButton(w)->click();
        // Shown in KiB steps: the total does not fit the bar's int.
        QTRY_COMPARE(bar->maximum(), int(huge.size >> 10));
        // Generous time-outs: how fast the data comes depends on the machine, not on this.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > (32 << 10), 60000); // 32 MiB arrived
        const int paintsBefore = paints;
        const int valueBefore = bar->value();
        // Over 2 % more: a step the bar must show, so it was painted again meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > valueBefore + (48 << 10), 60000);
        QVERIFY(paints > paintsBefore);
        QVERIFY(w.IsDownloading());

        // A zero-delay timer delivers the click through the event loop, as a real press arrives
        // during a busy download.
        QTimer::singleShot(0, cancelButton(w), &QPushButton::click);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        QVERIFY(!w.IsDownloading());
        // 1 << 20 KiB is 1 GiB, half of the 2 GiB body.
        QVERIFY(bar->value() < (1 << 20)); // stopped at less than half
        // Time for any late completion to launch or write something, which the checks below rule
        // out.
        QTest::qWait(200);
        QVERIFY(mLaunched.isEmpty());
        QCOMPARE(tempFiles(), QStringList{});
    }

    // A server that stops sending mid-body, or sends a byte every 200 ms: the download fails
    // once too little has arrived for the stall time (30 seconds, shortened here), and says so.
    void stalledDownloadFails_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::newRow("stops mid-body") << "/held.dmg"
                                        << "The download failed: no data arrived for 2 seconds.";
        QTest::newRow("trickles") << "/trickle.dmg"
                                  << "The download failed: too little data arrived in 2 seconds.";
    }
    void stalledDownloadFails() {
        QFETCH(QString, path);
        QFETCH(QString, label);
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), mServer.url(path));
        // The socket is found by its object name and must be set before the click, so the 2-second
        // stall time applies from the first byte.
        w.findChild<tq::update::HTTPSocket*>(QStringLiteral("DownloadSocket"))->SetStallSeconds(2);
        w.show();
        downloadButton(w)->click();
        // Waiting for some progress makes the stall happen mid-body, not before the answer starts.
        QTRY_VERIFY(child<QProgressBar>(w, "DownloadProgress")->value() > 0);
        QVERIFY(w.IsDownloading());
        // 10 seconds leaves ample room over the 2-second stall time on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsDownloading(), 10000);
        QCOMPARE(child<QLabel>(w, "DownloadLabel")->text(), label);
        QVERIFY(mLaunched.isEmpty());
        QCOMPARE(tempFiles(), QStringList{});
        QVERIFY(w.isVisible());
    }

    // A body without an announced length stops at the body limit (4 GiB, lowered here),
    // and nothing of it is left behind.
    void endlessBodyStopsAtTheLimit() {
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/endless.dmg"));
        // 1 << 20 is 1,048,576 bytes, the number the message below prints.
        w.findChild<tq::update::HTTPSocket*>(QStringLiteral("DownloadSocket"))
            ->SetBodyLimit(1 << 20);
        w.show();
        downloadButton(w)->click();
        QVERIFY(w.IsDownloading());
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsDownloading(), 30000);
        QCOMPARE(child<QLabel>(w, "DownloadLabel")->text(),
                 QStringLiteral("The download failed: the answer is longer than 1048576 bytes."));
        QVERIFY(mLaunched.isEmpty());
        QCOMPARE(tempFiles(), QStringList{});
    }

    // 20,000 chunks of one byte each: progress is reported at most every 100 ms, and once
    // at the end with the whole count.
    void progressIsReportedAtMostTenTimesASecond() {
        // A socket on its own, with no window, to observe its signals directly.
        tq::update::HTTPSocket socket;
        QSignalSpy progress(&socket, &tq::update::HTTPSocket::ReceiveProgress);
        QSignalSpy complete(&socket, &tq::update::HTTPSocket::DownloadComplete);
        QElapsedTimer clock;
        clock.start();
        // Get returns whether the request was started; the body goes to a file in the test folder.
        QVERIFY(socket.Get(url("/one-byte-chunks"),
                           QDir(mTemp->path()).filePath(QStringLiteral("chunks"))));
        QVERIFY(complete.wait(30000));
        // Allows one report per full 100 ms plus two, e.g. 12 reports in 1,000 ms; the message
        // gives the count and time on failure.
        QVERIFY2(
            progress.count() <= clock.elapsed() / 100 + 2,
            qPrintable(
                QStringLiteral("%1 reports in %2 ms").arg(progress.count()).arg(clock.elapsed())));
        // The final report carries all 20,000 bytes and -1 as the total, since a chunked body
        // announces no length.
        QCOMPARE(progress.last(), (QVariantList{qint64(20'000), qint64(-1)}));
        // The result travels in the signal as a QVariant and is unpacked as DownloadResult.
        const auto result = complete.first().first().value<tq::update::DownloadResult>();
        QCOMPARE(result.error, QString());
        // The file holds only the chunk payloads, one byte each, without any chunk framing.
        QCOMPARE(QFileInfo(result.filePath).size(), 20'000);
    }

    // 100,000 chunks of one byte each: Cancel or the close box, clicked 200 ms after
    // Download, closes the window at once (within a second here; the bench shows the time).
    void floodOfOneByteChunksStopsAtOnce_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }
    void floodOfOneByteChunksStopsAtOnce() {
        QFETCH(bool, closeBox);
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/flood.dmg"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QElapsedTimer clock;
        downloadButton(w)->click();
        // The clock starts right after the click, so the 200 ms timer delay is subtracted below.
        clock.start();
        if (closeBox)
            QTimer::singleShot(200, &w, &QWidget::close);
        else
            QTimer::singleShot(200, cancelButton(w), &QPushButton::click);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        // Time from the stop request to the window being hidden.
        const qint64 cancelToClosed = clock.elapsed() - 200;
        QVERIFY2(cancelToClosed < 1000, qPrintable(QString::number(cancelToClosed)));
        QVERIFY(!w.IsDownloading());
        // Time for any late data to be written or launched, which the checks below rule out.
        QTest::qWait(100);
        QVERIFY(mLaunched.isEmpty());
        QCOMPARE(tempFiles(), QStringList{});
    }

    void stoppingDuringADownload_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("close box") << "close";
        // Escape is the key sent, while the window is active.
        QTest::newRow("cancel key") << "escape";
    }
    void stoppingDuringADownload() {
        QFETCH(QString, how);
        const int before = mServer.hits("/held.dmg");
        VersionInfoWindow w(QStringLiteral("2.1.0.16"), QString(), url("/held.dmg"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        downloadButton(w)->click();
        // The request has reached the server, and the next wait ensures some body has arrived, so
        // the stop happens mid-download.
        QTRY_COMPARE(mServer.hits("/held.dmg"), before + 1);
        QTRY_VERIFY(child<QProgressBar>(w, "DownloadProgress")->value() > 0);
        if (how == u"cancel") {
            cancelButton(w)->click();
        } else if (how == u"close") {
            w.close();
        } else {
            // Key events go to the active window, so it must be active before Escape is sent.
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTest::keyClick(&w, Qt::Key_Escape);
        }
        // Checked without waiting: every way of stopping hides the window at once.
        QVERIFY(!w.isVisible());
        QVERIFY(!w.IsDownloading());
        mServer.release(); // the rest of the installer arrives after all
        // Time for the released data to arrive; a stopped download must neither launch nor write
        // it.
        QTest::qWait(300);
        QVERIFY(mLaunched.isEmpty());
        QCOMPARE(mQuits, 0);
        QCOMPARE(tempFiles(), QStringList{});
    }
};

int main(int argc, char** argv) {
    // Called before the QApplication exists.
    prepareHttpTests();
    QApplication app(argc, argv);
    TestVersionInfoWindow test;
    // qExec runs the private slots in declaration order, with init and cleanup around each test.
    return QTest::qExec(&test, argc, argv);
}
#include "test_versioninfowindow.moc"
