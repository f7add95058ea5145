#pragma once
// The HTTP client of the update check: a blocking GET into memory with a total deadline and
// a size limit, and an asynchronous GET into a file with progress and completion signals.
//
// Its own HTTP/1.1 over a socket on the event-loop thread rather than Qt's network access
// manager, which reads headers on a thread of its own without any bound (a server sending
// header lines for ever grows its memory until the deadline) and whose teardown then waits
// up to 5 seconds for that thread. Here every request can be stopped at once, and the
// status line and headers are bounded: each line by kMaxHeaderLine, all of them together by
// kMaxHeaderTotal.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QEventLoop;
class QFile;
class QTimer;

namespace tq::update {

class Exchange;

// What a finished file download leaves behind.
struct DownloadResult {
    QString url;                 // the address the GET was started with
    int status = 0;              // the final response's HTTP status; 0 when none arrived
    QString filePath;            // the written file; empty when nothing was kept
    qint64 announcedLength = -1; // the final response's Content-Length; -1 when not sent
    QString error;               // why the transfer failed (not an HTTP status), a phrase
                                 // such as "the server refused the connection"; empty when
                                 // the body arrived whole
    QString refusedAddress;      // a redirect the address policy refused; the GET stopped there
};

// What a blocking GET brought back.
struct Response {
    QByteArray body;       // the whole body, also of an error response; empty on a failure
    int status = 0;        // the final response's HTTP status; 0 when none arrived
    QString error;         // why no whole response arrived, as in DownloadResult
    bool tooLarge = false; // the body grew beyond the limit and was cut off
};

class HTTPSocket : public QObject {
    Q_OBJECT
public:
    // Redirects a GET follows before it gives up with "too many redirects".
    static constexpr int kMaxRedirects = 10;
    // What the client holds of a body at a time before it stops reading from the network.
    static constexpr qint64 kReadBufferSize = 256 * 1024;
    // The longest status or header line, and all header lines of a response together.
    static constexpr qint64 kMaxHeaderLine = 8 * 1024;
    static constexpr qint64 kMaxHeaderTotal = 64 * 1024;
    // How long a GET waits for its next byte before it fails.
    static constexpr int kDefaultStallSeconds = 30;

    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    // Blocking GET: waits, handling no user input, until the response is complete or
    // timeoutSeconds have passed in all (a slow trickle of data does not extend it). The
    // body is cut off, and the GET failed, as soon as it grows beyond maxBytes. Redirects
    // that do not drop from https to http are followed, within the same time.
    Response Get(const QString& url, int timeoutSeconds, qint64 maxBytes);

    // Starts a GET that writes the response body into filePath and returns at once.
    // ReceiveProgress follows as data arrives, then one DownloadComplete. The file is
    // created new: when anything (a file, a link) already has that name, nothing starts.
    // The body goes to it as it arrives, through a buffer of kReadBufferSize, so memory
    // stays the same whatever its size. Redirects are followed one hop at a time, each only
    // when the redirect policy allows its address, up to kMaxRedirects. A GET that receives
    // nothing for the stall time fails. The file is kept only when the whole body of a
    // success status arrived; otherwise it is removed. Returns false (and signals nothing)
    // when a request is already running or the file cannot be created.
    bool Get(const QString& url, const QString& filePath);

    // Stops a running GET at once: no further signal follows and its partial file is removed.
    void Close();
    bool IsRunning() const { return mExchange != nullptr; }

    // Decides whether an asynchronous GET may follow a redirect to an address. Without a
    // policy only redirects that do not drop from https to http are followed.
    void SetRedirectPolicy(std::function<bool(const QUrl&)> allowed) {
        mRedirectAllowed = std::move(allowed);
    }
    // How many seconds a GET waits for its next byte; kDefaultStallSeconds unless changed.
    void SetStallSeconds(int seconds) { mStallSeconds = seconds; }

signals:
    // Bytes received so far and the total expected (-1 when the server sent no length).
    void ReceiveProgress(qint64 received, qint64 total);
    void DownloadComplete(const tq::update::DownloadResult& result);

private:
    void start(const QUrl& url);
    void onHead(int status, qint64 length, const QByteArray& location);
    void onData(const QByteArray& data);
    void onEnd(const QString& error);
    // Follows the current response's redirect, or ends the GET when it may not be followed.
    void followRedirect(const QByteArray& location);
    // Ends the GET: drops the exchange, keeps or removes the file, reports the result.
    void finish();
    void dropExchange();

    Exchange* mExchange = nullptr; // the running GET's current hop
    QUrl mCurrentUrl;
    std::unique_ptr<QFile> mFile;       // where an asynchronous GET's body goes
    QByteArray* mBody = nullptr;        // where a blocking GET's body goes
    qint64 mMaxBytes = 0;               // and its limit
    QPointer<QEventLoop> mBlockingLoop; // ended when a blocking GET finishes
    std::unique_ptr<QTimer> mStallTimer;
    int mStallSeconds = kDefaultStallSeconds;
    int mRedirects = 0;
    qint64 mReceived = 0;
    DownloadResult mResult;
    std::function<bool(const QUrl&)> mRedirectAllowed;
};

} // namespace tq::update
