#pragma once
// The HTTP client of the update check: a blocking GET into memory with a total deadline and
// a size limit, and an asynchronous GET into a file with progress and completion signals.
//
// libcurl speaks HTTP (status line, headers and their bounds, chunked framing, proxies from
// the environment, TLS verified against the system's trust store); its multi interface runs
// on this object's event loop through socket notifiers and a timer, so every request can be
// stopped at once and the loop never waits on the network. What is decided here is policy:
// which redirects are followed (one hop at a time), how long a GET may take, how much it may
// bring, and when progress is reported. The process must have called curl_global_init
// before the first request.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <unordered_map>

class QEventLoop;
class QFile;
class QTimer;

namespace tq::update {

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
    // A GET fails when fewer than kLowSpeedBytes a second arrive, on average, over the
    // stall time: a server that has gone silent, or sends a byte now and then.
    static constexpr int kDefaultStallSeconds = 30;
    static constexpr long kLowSpeedBytes = 100;
    // The largest body a file download takes when the server announced no length.
    static constexpr qint64 kDefaultBodyLimit = qint64(4) << 30;
    // How often progress is reported at most, in milliseconds.
    static constexpr int kProgressInterval = 100;

    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    // Blocking GET: waits, handling no user input, until the response is complete or
    // timeoutSeconds have passed in all (a slow trickle of data does not extend it). The
    // body is cut off, and the GET failed, as soon as it grows beyond maxBytes. Redirects
    // that do not drop from https to http are followed, within the same time.
    Response Get(const QString& url, int timeoutSeconds, qint64 maxBytes);

    // Starts a GET that writes the response body into filePath and returns at once.
    // ReceiveProgress follows at most every kProgressInterval ms while data arrives, and
    // once more at the end, then one DownloadComplete. The file is created new: when
    // anything (a file, a link) already has that name, nothing starts. The body goes to it
    // as it arrives, so memory stays the same whatever its size; it may grow up to the
    // announced length, or the body limit when none was announced. Redirects are followed
    // one hop at a time, each only when the redirect policy allows its address, up to
    // kMaxRedirects. The file is kept only when the whole body of a success status
    // arrived; otherwise it is removed. Returns false (and signals nothing) when a request
    // is already running or the file cannot be created.
    bool Get(const QString& url, const QString& filePath);

    // Stops a running GET at once: no further signal follows and its partial file is removed.
    void Close();
    bool IsRunning() const { return mEasy != nullptr; }

    // Decides whether a GET may follow a redirect to an address. Without a policy only
    // redirects that do not drop from https to http are followed.
    void SetRedirectPolicy(std::function<bool(const QUrl&)> allowed) {
        mRedirectAllowed = std::move(allowed);
    }
    // The stall time in seconds; kDefaultStallSeconds unless changed.
    void SetStallSeconds(int seconds) { mStallSeconds = seconds; }
    // The body limit of a download without an announced length; kDefaultBodyLimit unless
    // changed.
    void SetBodyLimit(qint64 bytes) { mBodyLimit = bytes; }
    // A file of certificates to trust instead of the system's trust store.
    void SetTrustedCertificates(const QString& file) { mTrustedCertificates = file; }

signals:
    // Bytes received so far and the total expected (-1 when the server sent no length).
    void ReceiveProgress(qint64 received, qint64 total);
    void DownloadComplete(const tq::update::DownloadResult& result);

private:
    struct EasyCleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    // The read and write notifiers of one socket libcurl watches.
    struct Notifiers {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    // libcurl's callbacks, handed on to the object in userdata.
    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* self, void*);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);

    void startGet(const QString& url);
    void startHop(const QByteArray& url);
    void setOptions(CURL* easy, const QByteArray& url);
    void watchSocket(curl_socket_t fd, int what);
    void onActivated(QSocketDescriptor fd, QSocketNotifier::Type type);
    // Lets libcurl act on a socket that is ready, or on its timer (fd CURL_SOCKET_TIMEOUT).
    void act(curl_socket_t fd, int events);
    // Handles the transfers libcurl has finished.
    void collect();
    void onHopDone(CURLcode code);
    // The response's status and headers are in: false when its body is not to be read.
    bool onHead();
    bool keep(const char* data, size_t size);
    void followRedirect();
    QString failure(CURLcode code) const;
    void reportProgress();
    // Ends the GET: drops the transfer, keeps or removes the file, reports the result.
    void finish();
    void dropTransfer();

    std::unique_ptr<CURLM, MultiCleanup> mMulti;
    std::unique_ptr<CURL, EasyCleanup> mEasy; // the running GET's current hop
    std::unordered_map<curl_socket_t, Notifiers> mNotifiers;
    std::unique_ptr<QTimer> mCurlTimer;     // when libcurl next wants to act
    std::unique_ptr<QTimer> mProgressTimer; // reports progress while a download runs
    char mErrorText[CURL_ERROR_SIZE] = {};  // libcurl's details of the last failure
    QByteArray mCurrentUrl;
    std::unique_ptr<QFile> mFile;       // where an asynchronous GET's body goes
    QByteArray* mBody = nullptr;        // where a blocking GET's body goes
    qint64 mMaxBytes = 0;               // and its limit
    QPointer<QEventLoop> mBlockingLoop; // ended when a blocking GET finishes
    QElapsedTimer mDeadlineClock;       // a blocking GET's time so far
    qint64 mDeadlineMs = -1;            // and all it may take; -1: no deadline
    int mStallSeconds = kDefaultStallSeconds;
    qint64 mBodyLimit = kDefaultBodyLimit;
    QString mTrustedCertificates;
    int mRedirects = 0;
    bool mHeadSeen = false;     // the current hop's status and headers are in
    bool mRedirecting = false;  // and they are a redirect to follow
    QByteArray mRedirectTarget; // to this address; empty when it is not valid
    qint64 mHeaderBytes = 0;    // header bytes of the current hop
    QElapsedTimer mSinceData;   // since the last byte arrived, header or body
    qint64 mReceived = 0;
    qint64 mReportedReceived = -1; // what the last progress report said
    qint64 mReportedTotal = -1;
    DownloadResult mResult;
    std::function<bool(const QUrl&)> mRedirectAllowed;
};

} // namespace tq::update
