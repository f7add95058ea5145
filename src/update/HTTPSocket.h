#pragma once
// The HTTP client of the update check: a blocking GET into memory with a total deadline and
// a size limit, and an asynchronous GET into a file with progress and completion signals.
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QFile;
class QNetworkReply;

namespace tq::update {

// What a finished file download leaves behind.
struct DownloadResult {
    QString url;                 // the address the GET was started with
    int status = 0;              // the final response's HTTP status; 0 when none arrived
    QString filePath;            // the written file; empty when nothing was kept
    qint64 announcedLength = -1; // the final response's Content-Length; -1 when not sent
    QString error;               // why the transfer failed (not an HTTP status); empty when
                                 // the body arrived whole
    QString refusedAddress;      // a redirect the address policy refused; the GET stopped there
};

class HTTPSocket : public QObject {
    Q_OBJECT
public:
    // Redirects an asynchronous GET follows before it gives up with "too many redirects".
    static constexpr int kMaxRedirects = 10;
    // What the client holds of a body at a time before it stops reading from the network.
    static constexpr qint64 kReadBufferSize = 256 * 1024;

    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    // Blocking GET: waits, handling no user input, until the response is complete or
    // timeoutSeconds have passed in all (a slow trickle of data does not extend it), and
    // returns the body, also of an error response. Empty on a failure, on a time-out, and
    // as soon as the body grows beyond maxBytes.
    QByteArray Get(const QString& url, int timeoutSeconds, qint64 maxBytes);

    // Starts a GET that writes the response body into filePath and returns at once.
    // ReceiveProgress follows as data arrives, then one DownloadComplete. The file is
    // created new: when anything (a file, a link) already has that name, nothing starts.
    // The body goes to it as it arrives, through a buffer of kReadBufferSize, so memory
    // stays the same whatever its size. Redirects are followed one hop at a time, each only
    // when the redirect policy allows its address, up to kMaxRedirects. The file is kept
    // only when the whole body arrived without a transfer error; otherwise it is removed.
    // Returns false (and signals nothing) when a request is already running or the file
    // cannot be created.
    bool Get(const QString& url, const QString& filePath);

    // Stops a running GET: no further signal follows and its partial file is removed.
    void Close();
    bool IsRunning() const { return !mReply.isNull(); }

    // Decides whether an asynchronous GET may follow a redirect to an address. Without a
    // policy only redirects that do not drop from https to http are followed.
    void SetRedirectPolicy(std::function<bool(const QUrl&)> allowed) {
        mRedirectAllowed = std::move(allowed);
    }

signals:
    // Bytes received so far and the total expected (-1 when the server sent no length).
    void ReceiveProgress(qint64 received, qint64 total);
    void DownloadComplete(const tq::update::DownloadResult& result);

private:
    void start(const QUrl& url);
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    // Follows the current reply's redirect, or ends the GET when it may not be followed.
    void followRedirect();
    // Ends the GET: drops the reply, keeps or removes the file, signals the result.
    void finish();
    void dropReply();

    QNetworkAccessManager mManager;
    QPointer<QNetworkReply> mReply; // the running asynchronous GET's current hop
    std::unique_ptr<QFile> mFile;   // where its body goes
    int mRedirects = 0;
    DownloadResult mResult;
    std::function<bool(const QUrl&)> mRedirectAllowed;
};

} // namespace tq::update
