// Feeds the settings store and the update check hostile input and reports, per case, how
// long it took, the longest time the event loop went without a turn, and peak memory.
//   bench_hostile <case> <work folder>
// Cases: doc-endless, doc-notes-200mb, doc-wide-256kb, doc-nested-100k, doc-nested-200k,
// doc-notes-line-256kb, doc-notes-words-256kb, doc-entity-754kb, doc-entity-notes-4kb,
// doc-entity-notes-7kb, doc-endless-headers, doc-redirect-invalid, doc-folded,
// doc-two-lengths, doc-https-proxy, doc-no-proxy, quit-during-check, installer-3g,
// installer-cancel, installer-endless-headers, installer-stalled, installer-flood,
// installer-trickle, installer-endless, prefs-40k, prefs-100k, prefs-entity-52kb,
// prefs-entity-754kb; markup: doc-attributes-20k, doc-attributes-50k, doc-attlist-204kb,
// doc-attlist-300kb, doc-attlists-241kb, prefs-attributes-50k, prefs-attributes-100k,
// prefs-attlist-80kb; saving: save-100k-lists, save-nested-510; release notes: notes-marks,
// notes-marks-mixed, notes-marks-joiners, notes-joined, notes-jamo, notes-word. The HTTP
// server runs on its own thread on 127.0.0.1, so it feeds as fast as the client takes and
// never waits on the event loop it is measuring.
#include "platform/system/System.h"
#include "platform/ui/Dialogs.h"
#include "settings/XMLDictionary.h"
#include "settings/XmlException.h"
#include "shell/BuildInfo.h"
#include "shell/OKCancelControl.h"
#include "update/UpdateSettings.h"
#include "update/VersionChecker.h"
#include "update/VersionDocument.h"
#include "update/VersionInfoWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <curl/curl.h>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// ---- A blocking HTTP server on its own thread ------------------------------------------

using Body = std::function<bool(const std::function<bool(const char*, size_t)>& send)>;

struct Server {
    int fd = -1;
    int port = 0;
    std::function<std::pair<std::string, Body>(const std::string& path)> route;
    std::atomic<qint64> bytesSent{0};

    void start() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        std::thread([this] {
            for (;;) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (c < 0)
                    return;
                std::thread([this, c] { serve(c); }).detach();
            }
        }).detach();
    }

    void serve(int c) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(c);
                return;
            }
            request.append(buf, size_t(n));
        }
        const size_t s = request.find(' ');
        const std::string path = request.substr(s + 1, request.find(' ', s + 1) - s - 1);
        const auto [head, body] = route(path);
        auto send = [&](const char* p, size_t n) {
            while (n > 0) {
                const ssize_t w = ::send(c, p, n, MSG_NOSIGNAL);
                if (w <= 0)
                    return false;
                bytesSent += w;
                p += w;
                n -= size_t(w);
            }
            return true;
        };
        if (send(head.data(), head.size()) && body)
            body(send);
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    }
};

std::string head(qint64 length) {
    std::string h = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (length >= 0)
        h += "Content-Length: " + std::to_string(length) + "\r\n";
    return h + "\r\n";
}

// size bytes of filler, then tail.
Body filler(qint64 size, std::string tail = {}) {
    return [size, tail](const auto& send) {
        static const std::string chunk(1 << 20, 'x');
        for (qint64 left = size; left > 0; left -= qint64(chunk.size()))
            if (!send(chunk.data(), size_t(std::min<qint64>(left, qint64(chunk.size())))))
                return false;
        return send(tail.data(), tail.size());
    };
}

Body text(std::string s) {
    return [s](const auto& send) { return send(s.data(), s.size()); };
}

// Header lines without end, after a status line.
Body endlessHeaders() {
    return [](const auto& send) {
        std::string lines;
        for (int i = 0; i < 4096; ++i)
            lines += "X-Filler: 0123456789abcdef\r\n";
        for (;;)
            if (!send(lines.data(), lines.size()))
                return false;
    };
}

// A body of half its announced size, then silence with the connection open.
Body stallsHalfway(qint64 size) {
    return [size](const auto& send) {
        if (!filler(size / 2)(send))
            return false;
        std::this_thread::sleep_for(std::chrono::seconds(120));
        return true;
    };
}

// One entity of 4,000 characters, declared in the document type and referenced
// `references` times at the start of what follows.
std::string entityDeclaration(const std::string& root) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY e \"" +
           std::string(4000, 'x') + "\">]>\n";
}
std::string references(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "&e;";
    return s;
}

std::string nested(int depth) {
    std::string s = "<v><a>2</a><b>1</b><c>0</c><d>99</d><e>https://127.0.0.1/T.dmg</e><f>";
    for (int i = 0; i < depth; ++i)
        s += "<n>";
    for (int i = 0; i < depth; ++i)
        s += "</n>";
    return s + "</f><h>notes</h></v>";
}

// 100,000 chunks of one byte each, then silence with the connection open.
Body flood() {
    return [](const auto& send) {
        std::string chunks;
        for (int i = 0; i < 100'000; ++i)
            chunks += "1\r\nf\r\n";
        if (!send(chunks.data(), chunks.size()))
            return false;
        std::this_thread::sleep_for(std::chrono::seconds(120));
        return true;
    };
}

// One byte every 1.5 seconds, for ever.
Body trickle() {
    return [](const auto& send) {
        for (;;) {
            if (!send("t", 1))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
    };
}

// ---- A proxy that notes the first line it is sent and refuses ----------------------------

struct RefusingProxy {
    Server server;
    std::mutex mutex;
    std::string firstLine;

    // Points https_proxy at itself; no_proxy, when given, names what goes past it.
    void start(const char* noProxy) {
        server.route = [this](const std::string& request) -> std::pair<std::string, Body> {
            std::lock_guard<std::mutex> lock(mutex);
            firstLine = request;
            return {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", Body()};
        };
        server.start();
        ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(server.port)).c_str(), 1);
        if (noProxy)
            ::setenv("no_proxy", noProxy, 1);
    }
    std::string seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return firstLine.empty() ? "nothing" : firstLine;
    }
};

// ---- Measuring -------------------------------------------------------------------------

long procStatusKB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

// The longest gap between turns of the event loop, seen by a 5 ms timer.
struct StallMeter {
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    StallMeter() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longest = std::max(longest, sinceTick.restart()); });
        sinceTick.start();
        timer.start(5);
    }
    void stop() {
        longest = std::max(longest, sinceTick.elapsed());
        timer.stop();
    }
};

// stallMs -1: not measured (a blocking load is one stall as long as itself).
void report(const char* name, qint64 ms, qint64 stallMs, long rssBeforeKB, const QString& outcome) {
    std::printf("%-17s %8lld ms  longest stall %6s ms  RSS before %4ld MB  peak %5ld MB  %s\n",
                name, ms, stallMs < 0 ? "-" : qPrintable(QString::number(stallMs)),
                rssBeforeKB / 1024, procStatusKB("VmHWM:") / 1024, qPrintable(outcome));
}

// ---- Cases -----------------------------------------------------------------------------

// scheme: of the base address; proxy: one the environment names, reported on.
int versionCheck(const char* name, Server& server, const char* scheme = "http",
                 RefusingProxy* proxy = nullptr) {
    tq::update::SetUpdateBaseURL(
        QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(server.port));
    QStringList shown;
    tq::ui::hooks().msgBox = [&](const QString& text, QWidget*) { shown << text; };
    QTimer closer; // an update window, should one open, is noted and closed
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown << QStringLiteral("update window");
            w->close();
        }
    });
    closer.start(20);
    const long before = procStatusKB("VmRSS:");
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    VersionChecker checker;
    checker.CheckForNewVersion(false);
    const qint64 ms = clock.elapsed();
    stall.stop();
    report(name, ms, stall.longest, before,
           QStringLiteral("shown: %1; server sent %2 bytes%3")
               .arg(shown.isEmpty() ? QStringLiteral("nothing") : shown.join(u','))
               .arg(server.bytesSent.load())
               .arg(proxy ? QStringLiteral("; proxy asked for: %1")
                                .arg(QString::fromStdString(proxy->seen()))
                          : QString()));
    return 0;
}

// A start-up check of a server that never answers, and the application asked to quit
// 300 ms into it: how long until its event loop has ended.
int quitDuringCheck(const char* name, Server& server) {
    tq::update::SetUpdateBaseURL(QStringLiteral("http://127.0.0.1:%1/").arg(server.port));
    const long before = procStatusKB("VmRSS:");
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    VersionChecker checker;
    QTimer::singleShot(0, [&] { checker.CheckForNewVersion(true); });
    QTimer::singleShot(300, &QCoreApplication::quit);
    QApplication::exec();
    const qint64 ms = clock.elapsed();
    stall.stop();
    report(name, ms, stall.longest, before,
           QStringLiteral("quit to the end of the event loop %1 ms").arg(ms - 300));
    return 0;
}

// When the installer case clicks Cancel: never, once 1 GiB has arrived, or 200 ms after
// Download.
enum class Cancel { Never, AtOneGiB, After200ms };

int installer(const char* name, Server& server, const QString& work, Cancel cancel) {
    const QString temp = QDir(work).filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    // A link planted where the installer used to go, pointing at a file of the user's.
    const QString victim = QDir(work).filePath(QStringLiteral("precious.txt"));
    {
        QFile f(victim);
        f.open(QIODevice::WriteOnly);
        f.write("the user's own file");
    }
    QFile::link(victim, QDir(temp).filePath(QStringLiteral("Tablequay.dmg")));
    tq::update::SetUpdateBaseURL(QStringLiteral("http://127.0.0.1:%1/").arg(server.port));
    QString launched;
    tq::sys::hooks().temporaryFolder = [&] { return temp; };
    tq::sys::hooks().launch = [&](const QString& path) {
        launched = path;
        return true;
    };
    tq::sys::hooks().quit = [] {};

    const long before = procStatusKB("VmRSS:");
    VersionInfoWindow w(QStringLiteral("2.1.0.99"), QString(),
                        QStringLiteral("http://127.0.0.1:%1/installer").arg(server.port));
    w.show();
    auto* bar = w.findChild<QProgressBar*>(QStringLiteral("DownloadProgress"));
    auto* buttons = w.findChild<OKCancelControl*>(QStringLiteral("OKCancelControl1"));
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    buttons->RightButton->click();
    // Counted from when Cancel was due, not from when the click got through.
    qint64 cancelAt = -1, cancelToClosed = -1;
    if (cancel == Cancel::After200ms) {
        cancelAt = 200;
        QTimer::singleShot(200, buttons->LeftButton, &QPushButton::click);
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The bar counts KiB here: the total does not fit its int.
        if (cancel == Cancel::AtOneGiB && cancelAt < 0 && bar->value() >= (1 << 20)) {
            cancelAt = clock.elapsed();
            QTimer::singleShot(0, buttons->LeftButton, &QPushButton::click);
        }
        // A download still running after two minutes is given up and reported as such.
        if (!w.IsDownloading() || !w.isVisible() || clock.elapsed() > 120'000) {
            if (cancelAt >= 0 && !w.isVisible())
                cancelToClosed = clock.elapsed() - cancelAt;
            QCoreApplication::quit();
        }
    });
    poll.start(10);
    QApplication::exec();
    const qint64 ms = clock.elapsed();
    stall.stop();
    QFile v(victim);
    v.open(QIODevice::ReadOnly);
    const bool victimWhole = v.readAll() == "the user's own file";
    QStringList files;
    QDirIterator it(temp, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(temp).relativeFilePath(it.next());
    const auto* label = w.findChild<QLabel*>(QStringLiteral("DownloadLabel"));
    report(name, ms, stall.longest, before,
           QStringLiteral("%1; cancel to closed %2 ms; linked file %3; temp holds: %4; says: %5")
               .arg(launched.isEmpty() ? QStringLiteral("not launched")
                                       : QStringLiteral("launched %1 (%2 bytes)")
                                             .arg(QDir(temp).relativeFilePath(launched))
                                             .arg(QFileInfo(launched).size()))
               .arg(cancelToClosed)
               .arg(victimWhole ? QStringLiteral("untouched") : QStringLiteral("CHANGED"))
               .arg(files.join(u' '), label->text()));
    return victimWhole ? 0 : 1;
}

// Loads and saves a preferences file of keys entries. The machines are shared, so the load
// runs five times, each after a load of the same text through a document tree (the reader's
// general path), and the fastest of each is reported.
// With entityReferences above 0 the file is one entry, a string of that many references to
// an entity of 4,000 characters, and is expected to be refused.
int preferences(const char* name, int keys, const QString& work, int entityReferences = 0) {
    const QString path = QDir(work).filePath(QStringLiteral("Tablequay.pref"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        if (entityReferences > 0)
            f.write(entityDeclaration("xmldict").c_str());
        else
            f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        f.write("<xmldict version=\"1.1\">\n");
        if (entityReferences > 0)
            f.write(
                ("\t<key>notes</key>\n\t<string>" + references(entityReferences) + "</string>\n")
                    .c_str());
        for (int i = 0; i < keys; ++i)
            f.write("\t<key>key" + QByteArray::number(i) + "</key>\n\t<integer>" +
                    QByteArray::number(i) + "</integer>\n");
        f.write("</xmldict>\n");
    }
    const long before = procStatusKB("VmRSS:");
    QElapsedTimer clock;
    qint64 loadMs = LLONG_MAX, treeMs = LLONG_MAX;
    bool loaded = true;
    tq::settings::Dictionary d;
    for (int round = 0; round < 5; ++round) {
        // The two paths never hold their results at once, as at start-up, where one of them
        // reads the file: the peak is that of the larger one alone.
        d = tq::settings::Dictionary();
        qint32 treeCount = -1;
        {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            tq::settings::Dictionary viaTree;
            clock.start();
            const QByteArray bytes = f.readAll();
            try {
                loaded =
                    tq::settings::LoadXML(viaTree, tq::settings::ParseDocument(bytes)) && loaded;
            } catch (const tq::settings::XmlException&) {
                loaded = false;
            }
            treeMs = std::min(treeMs, clock.elapsed());
            treeCount = viaTree.Count();
        }
        ::malloc_trim(0); // glibc keeps what the tree freed; the next phase's peak is its own

        clock.start();
        loaded = tq::settings::LoadXML(d, tq::settings::FolderItem{path}) && loaded;
        loadMs = std::min(loadMs, clock.elapsed());
        loaded = loaded && treeCount == d.Count();
    }
    if (entityReferences > 0) {
        report(name, loadMs, -1, before,
               QStringLiteral("load %1 ms (through a tree %2 ms): %3; file %4 KB; fastest of 5")
                   .arg(loadMs)
                   .arg(treeMs)
                   .arg(loaded ? QStringLiteral("LOADED") : QStringLiteral("refused"))
                   .arg(QFileInfo(path).size() / 1024));
        return loaded ? 1 : 0;
    }
    clock.start();
    const bool saved = tq::settings::SaveXML(d, tq::settings::FolderItem{path}, false);
    const qint64 saveMs = clock.elapsed();
    report(name, loadMs + saveMs, -1, before,
           QStringLiteral("load %1 ms (through a tree %2 ms; %3, %4 keys), save %5 ms (%6), "
                          "file %7 KB; fastest of 5")
               .arg(loadMs)
               .arg(treeMs)
               .arg(loaded ? "loaded" : "FAILED")
               .arg(d.Count())
               .arg(saveMs)
               .arg(saved ? "saved" : "FAILED")
               .arg(QFileInfo(path).size() / 1024));
    return loaded && saved && d.Count() == keys ? 0 : 1;
}

// ---- Markup that costs a reader more than its size, and saving ---------------------------

// A start tag's attributes: n of them, each empty.
std::string attributes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += " a" + std::to_string(i) + "=\"\"";
    return s;
}

// An internal subset of `declarations` attribute declarations for `element`, each with a
// default of `length` characters.
std::string attributeDefaults(const std::string& root, const std::string& element, int declarations,
                              int length) {
    std::string subset;
    for (int i = 0; i < declarations; ++i)
        subset += "<!ATTLIST " + element + " d" + std::to_string(i) + " CDATA \"" +
                  std::string(size_t(length), 'x') + "\">";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [" + subset + "]>\n";
}

// A version document whose position 5 holds `elements` empty elements "x" and carries
// `attributeCount` attributes, after prolog.
std::string crowdedDocument(const std::string& prolog, int elements, int attributeCount) {
    std::string s = prolog +
                    "<v><a>2</a><b>1</b><c>0</c><d>99</d><e>https://127.0.0.1/T.dmg</e>"
                    "<f" +
                    attributes(attributeCount) + ">";
    for (int i = 0; i < elements; ++i)
        s += "<x/>";
    return s + "</f><h>notes</h></v>";
}

// The version documents of the markup cases, by name; empty for another name.
std::string markupDocument(const std::string& name) {
    if (name == "doc-attributes-20k")
        return crowdedDocument({}, 0, 20'000);
    if (name == "doc-attributes-50k")
        return crowdedDocument({}, 0, 50'000);
    if (name == "doc-attlist-204kb") // one default of 4,000 characters, 50,000 elements
        return crowdedDocument(attributeDefaults("v", "x", 1, 4000), 50'000, 0);
    if (name == "doc-attlist-300kb") // the same with 75,000 elements
        return crowdedDocument(attributeDefaults("v", "x", 1, 4000), 75'000, 0);
    if (name == "doc-attlists-241kb") // many declarations against many elements
        return crowdedDocument(attributeDefaults("v", "x", 2'000, 4), 45'000, 0);
    return {};
}

// The preferences file in work, holding text.
QString writePreferences(const QString& work, const QByteArray& text) {
    const QString path = QDir(work).filePath(QStringLiteral("Tablequay.pref"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// Loads a preferences file of the given text, reporting the load; the file is expected to
// be refused.
int refusedPreferences(const char* name, const std::string& text, const QString& work) {
    const QString path = writePreferences(work, QByteArray::fromStdString(text));
    const long before = procStatusKB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    tq::settings::Dictionary d;
    const bool loaded = tq::settings::LoadXML(d, tq::settings::FolderItem{path});
    const qint64 ms = clock.elapsed();
    report(name, ms, -1, before,
           QStringLiteral("%1; file %2 KB")
               .arg(loaded ? QStringLiteral("LOADED") : QStringLiteral("refused"))
               .arg(QFileInfo(path).size() / 1024));
    return loaded ? 1 : 0;
}

int markupPreferences(const char* name, const QString& work) {
    const std::string n = name;
    const std::string head = "<?xml version=\"1.0\"?>\n";
    if (n == "prefs-attributes-50k" || n == "prefs-attributes-100k")
        return refusedPreferences(name,
                                  head + "<xmldict version=\"1.1\"><key>a</key><string" +
                                      attributes(n == "prefs-attributes-50k" ? 50'000 : 100'000) +
                                      ">v</string></xmldict>\n",
                                  work);
    // One default of 4,000 characters for 8,000 strings, and a comment in a value.
    std::string strings;
    for (int i = 0; i < 8000; ++i)
        strings += "<string/>";
    return refusedPreferences(name,
                              attributeDefaults("xmldict", "string", 1, 4000) +
                                  "<xmldict version=\"1.1\"><key>l</key><array>" + strings +
                                  "</array><key>c</key><string>a<!-- c -->b</string></xmldict>\n",
                              work);
}

// Loads a preferences file of many containers and saves it again, timing each.
int saving(const char* name, const QString& work) {
    const bool nestedCase = std::string(name) == "save-nested-510";
    QByteArray text = "<?xml version=\"1.0\"?>\n<xmldict version=\"1.1\"><key>l</key>";
    if (nestedCase) { // 150,000 values inside 510 nested lists
        text += QByteArray("<array>").repeated(510) + QByteArray("<true/>").repeated(150'000) +
                QByteArray("</array>").repeated(510);
    } else { // 100,000 empty lists in one
        text += "<array>" + QByteArray("<array/>").repeated(100'000) + "</array>";
    }
    text += "</xmldict>\n";
    const QString path = writePreferences(work, text);
    const long before = procStatusKB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    tq::settings::Dictionary d;
    const bool loaded = tq::settings::LoadXML(d, tq::settings::FolderItem{path});
    const qint64 loadMs = clock.elapsed();
    ::malloc_trim(0);
    clock.start();
    const bool saved = tq::settings::SaveXML(d, tq::settings::FolderItem{path}, false);
    const qint64 saveMs = clock.elapsed();
    report(name, loadMs + saveMs, -1, before,
           QStringLiteral("load %1 ms (%2), save %3 ms (%4); file %5 KB, saved %6 KB")
               .arg(loadMs)
               .arg(loaded ? "loaded" : "FAILED")
               .arg(saveMs)
               .arg(saved ? "saved" : "FAILED")
               .arg(text.size() / 1024)
               .arg(QFileInfo(path).size() / 1024));
    return loaded && saved ? 0 : 1;
}

// ---- Release notes that are costly to lay out --------------------------------------------

// Release notes of 64 Ki UTF-16 code units (what the update window shows at most), by case.
QString costlyNotes(const std::string& name) {
    QString notes;
    if (name == "notes-marks") { // one letter and 65,535 combining acute accents
        notes = QStringLiteral("a") + QString(65'535, QChar(0x0301));
    } else if (name == "notes-marks-mixed") { // letters, each with 300 marks of several kinds
        while (notes.size() < 65'536) {
            notes += u'e';
            for (int i = 0; i < 100; ++i)
                notes += QStringLiteral("\u0301\u0323\u0489");
        }
    } else if (name == "notes-marks-joiners") { // runs of 30 marks between joiners, unbroken
        notes = QStringLiteral("a");
        while (notes.size() < 65'536)
            notes += QString(30, QChar(0x0301)) + QChar(0x200C) + QString(30, QChar(0x0323)) +
                     QChar(0x200D) + QString(1, QChar(0xFF9E));
    } else if (name == "notes-joined") { // one emoji sequence joined 21,000 times
        notes = QStringLiteral("\U0001F469");
        while (notes.size() < 65'530)
            notes += QStringLiteral("\u200D\U0001F469");
    } else if (name == "notes-jamo") { // one Hangul syllable of 65,536 leading jamo
        notes = QString(65'536, QChar(0x1100));
    } else if (name == "notes-word") { // one word of 65,536 letters
        notes = QString(65'536, u'w');
    }
    return notes.left(65'536);
}

// Shows the update window with costly release notes and takes a picture of it, which lays
// the notes out as the first paint does.
int releaseNotes(const char* name) {
    const QString notes = costlyNotes(name);
    const long before = procStatusKB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    VersionInfoWindow w(QStringLiteral("2.1.0.99"), notes, QStringLiteral("http://127.0.0.1/"));
    w.show();
    w.grab();
    const qint64 ms = clock.elapsed();
    const auto* area = w.findChild<QPlainTextEdit*>(QStringLiteral("ChangesArea"));
    report(name, ms, -1, before,
           QStringLiteral("notes of %1 code units shown as %2")
               .arg(notes.size())
               .arg(area->toPlainText().size()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_hostile <case> <work folder>\n");
        return 2;
    }
    // Before any thread exists, since it is not thread-safe: libcurl's process-wide state.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    // The installer cases end their event loop themselves, also once the window has closed.
    QApplication::setQuitOnLastWindowClosed(false);
    tq::buildInfo() = {2, 0, 0, 15, 0};
    const std::string name = argv[1];
    const QString work = QString::fromLocal8Bit(argv[2]);

    Server server;
    const std::string doc = "<v><a>2</a><b>1</b><c>0</c><d>99</d><e>https://127.0.0.1/T.dmg"
                            "</e><f/><h>";
    const qint64 installerSize = 3'000'000'000;
    std::string trailer = "koly";
    trailer.resize(512, '\0');
    server.route = [&](const std::string&) -> std::pair<std::string, Body> {
        if (name == "doc-endless")
            return {head(-1), filler(qint64(1) << 50)};
        if (name == "doc-notes-200mb")
            return {head(qint64(doc.size()) + 200'000'000 + 9), [&](const auto& send) {
                        return send(doc.data(), doc.size()) &&
                               filler(200'000'000, "</h></v>\n")(send);
                    }};
        if (name == "doc-wide-256kb") { // the most elements that fit under the size limit
            std::string s = "<v><a>2</a><b>1</b><c>0</c><d>99</d><e>u</e><f/><h>n</h>";
            while (s.size() < size_t(tq::update::kMaxVersionDocumentSize) - 8)
                s += "<x/>";
            s += "</v>";
            return {head(qint64(s.size())), text(s)};
        }
        if (name == "doc-nested-100k" || name == "doc-nested-200k") {
            const std::string s = nested(name == "doc-nested-100k" ? 100'000 : 200'000);
            return {head(qint64(s.size())), text(s)};
        }
        if (name == "doc-notes-line-256kb" || name == "doc-notes-words-256kb") {
            // Release notes filling the document up to the size limit.
            std::string s = doc;
            const size_t notes = size_t(tq::update::kMaxVersionDocumentSize) - doc.size() - 9;
            for (size_t i = 0; i < notes; ++i)
                s += name == "doc-notes-words-256kb" && i % 8 == 7 ? ' ' : 'w';
            s += "</h></v>\n";
            return {head(qint64(s.size())), text(s)};
        }
        if (name == "doc-entity-754kb" || name == "doc-entity-notes-4kb" ||
            name == "doc-entity-notes-7kb") {
            const bool inNotes = name != "doc-entity-754kb";
            const int n = name == "doc-entity-754kb"       ? 250'000
                          : name == "doc-entity-notes-4kb" ? 100
                                                           : 1000;
            const std::string s =
                entityDeclaration("v") +
                "<v><a>2</a><b>1</b><c>0</c><d>99</d><e>https://127.0.0.1/T.dmg</e><f>" +
                (inNotes ? "" : references(n)) + "</f><h>notes" + (inNotes ? references(n) : "") +
                "</h></v>";
            return {head(qint64(s.size())), text(s)};
        }
        if (const std::string markup = markupDocument(name); !markup.empty())
            return {head(qint64(markup.size())), text(markup)};
        if (name == "doc-endless-headers" || name == "installer-endless-headers")
            return {"HTTP/1.1 200 OK\r\n", endlessHeaders()};
        if (name == "installer-stalled")
            return {head(installerSize), stallsHalfway(1 << 20)};
        if (name == "installer-flood")
            return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", flood()};
        if (name == "installer-trickle")
            return {head(1 << 20), trickle()};
        if (name == "installer-endless")
            return {head(-1), filler(qint64(1) << 50)};
        if (name == "doc-redirect-invalid")
            return {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:70000/x\r\n"
                    "Content-Length: 0\r\n\r\n",
                    Body()};
        if (name == "doc-folded") // the folded line belongs to X-Note: the body is whole
            return {"HTTP/1.1 200 OK\r\nX-Note: a\r\n Content-Length: 10\r\n\r\n",
                    text(doc + "notes</h></v>")};
        if (name == "doc-two-lengths")
            return {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: " +
                        std::to_string(doc.size() + 13) + "\r\n\r\n",
                    text(doc + "notes</h></v>")};
        if (name == "quit-during-check")
            return {std::string(), stallsHalfway(0)};
        return {head(installerSize), filler(installerSize - 512, trailer)};
    };
    server.start();
    RefusingProxy proxy;
    if (name == "doc-https-proxy" || name == "doc-no-proxy")
        proxy.start(name == "doc-no-proxy" ? "127.0.0.1" : nullptr);

    if (name == "doc-https-proxy" || name == "doc-no-proxy")
        return versionCheck(argv[1], server, "https", &proxy);
    if (name.rfind("doc-", 0) == 0)
        return versionCheck(argv[1], server);
    if (name == "installer-cancel")
        return installer(argv[1], server, work, Cancel::AtOneGiB);
    if (name == "installer-flood")
        return installer(argv[1], server, work, Cancel::After200ms);
    if (name.rfind("installer-", 0) == 0)
        return installer(argv[1], server, work, Cancel::Never);
    if (name == "quit-during-check")
        return quitDuringCheck(argv[1], server);
    if (name == "prefs-40k")
        return preferences(argv[1], 40'000, work);
    if (name == "prefs-100k")
        return preferences(argv[1], 100'000, work);
    if (name == "prefs-entity-52kb")
        return preferences(argv[1], 0, work, 17'000);
    if (name == "prefs-entity-754kb")
        return preferences(argv[1], 0, work, 250'000);
    if (name.rfind("notes-", 0) == 0)
        return releaseNotes(argv[1]);
    if (name.rfind("prefs-att", 0) == 0)
        return markupPreferences(argv[1], work);
    if (name.rfind("save-", 0) == 0)
        return saving(argv[1], work);
    std::fprintf(stderr, "unknown case %s\n", argv[1]);
    return 2;
}
