#pragma once
// The HTTP client of the update check: a blocking GET into memory with a total deadline,
// and an asynchronous GET into a file with progress and completion signals.
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkReply;
class QSaveFile;

namespace tq::update {

// What a finished file download leaves behind.
struct DownloadResult {
    QString url;                 // the address the GET was started with
    int status = 0;              // the final response's HTTP status; 0 when none arrived
    QString filePath;            // the written file; empty when nothing was kept
    qint64 announcedLength = -1; // the final response's Content-Length; -1 when not sent
    QString error;               // the transfer's failure, empty when the body arrived whole
    QString refusedAddress;      // a redirect the address policy refused; the GET stopped there
};

class HTTPSocket : public QObject {
    Q_OBJECT
public:
    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    // Blocking GET: waits, handling no user input, until the response is complete or
    // timeoutSeconds have passed in all (a slow trickle of data does not extend it), and
    // returns the body, also of an error response; empty on a failure or time-out.
    QByteArray Get(const QString& url, int timeoutSeconds);

    // Starts a GET that writes the response body into filePath and returns at once.
    // ReceiveProgress follows as data arrives, then one DownloadComplete. The file appears
    // under its name only once the whole body has arrived without a transfer error; a
    // partial body is never left behind. Returns false (and signals nothing) when a request
    // is already running or the file cannot be written.
    bool Get(const QString& url, const QString& filePath);

    // Stops a running GET: no further signal follows and its partial file is discarded.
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
    void onReadyRead();
    void onRedirected(const QUrl& url);
    void onFinished();

    QNetworkAccessManager mManager;
    QPointer<QNetworkReply> mReply;   // the running asynchronous GET
    std::unique_ptr<QSaveFile> mFile; // where its body goes
    QString mFilePath;
    DownloadResult mResult;
    std::function<bool(const QUrl&)> mRedirectAllowed;
};

} // namespace tq::update
