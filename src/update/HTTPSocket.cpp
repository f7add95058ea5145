#include "HTTPSocket.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tq::update {

namespace {

int statusOf(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

// A response that sends the client on to another address.
bool isRedirect(const QNetworkReply* reply) {
    switch (statusOf(reply)) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return reply->hasRawHeader("Location");
    default:
        return false;
    }
}

} // namespace

HTTPSocket::HTTPSocket(QObject* parent) : QObject(parent) {}

HTTPSocket::~HTTPSocket() {
    Close();
}

QByteArray HTTPSocket::Get(const QString& url, int timeoutSeconds, qint64 maxBytes) {
    QNetworkReply* reply = mManager.get(QNetworkRequest(QUrl(url)));
    reply->setReadBufferSize(kReadBufferSize);
    // setTransferTimeout would only end a request that stalls; a server trickling a byte
    // now and then would hold the caller forever. This deadline covers the whole request.
    bool failed = false;
    QByteArray body;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        failed = true;
        reply->abort();
    });
    // The body is taken as it arrives, so a server that sends without end is cut off at
    // maxBytes instead of filling memory until the deadline.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        if (body.size() > maxBytes) {
            failed = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutSeconds * 1000);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!failed) {
        body += reply->readAll();
        failed = body.size() > maxBytes;
    }
    delete reply;
    return failed ? QByteArray() : body;
}

bool HTTPSocket::Get(const QString& url, const QString& filePath) {
    if (IsRunning())
        return false;
    // Created new, never through an existing name: a link planted under the name would
    // otherwise make the download overwrite whatever it points at.
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    mFile = std::move(file);
    mRedirects = 0;
    mResult = DownloadResult{};
    mResult.url = url;
    start(QUrl(url));
    return true;
}

void HTTPSocket::start(const QUrl& url) {
    QNetworkRequest request{url};
    // Redirects are followed here, one hop at a time: Qt 6.4's own following fails most
    // chains of two or more hops when each must be approved.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = mManager.get(request);
    reply->setReadBufferSize(kReadBufferSize);
    mReply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &HTTPSocket::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &HTTPSocket::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) {
                if (!isRedirect(reply))
                    emit ReceiveProgress(received, total);
            });
    connect(reply, &QNetworkReply::finished, this, &HTTPSocket::onFinished);
}

void HTTPSocket::dropReply() {
    if (QNetworkReply* reply = mReply) {
        mReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HTTPSocket::Close() {
    dropReply();
    if (mFile) {
        mFile->remove();
        mFile.reset();
    }
}

void HTTPSocket::onMetaDataChanged() {
    // Decided as soon as the headers are in: whatever body a redirect sends is not read.
    if (mReply && isRedirect(mReply))
        followRedirect();
}

void HTTPSocket::onReadyRead() {
    if (!mReply || isRedirect(mReply))
        return;
    const QByteArray data = mReply->readAll();
    if (mFile->write(data) != data.size()) {
        mResult.error = mFile->errorString();
        finish();
    }
}

void HTTPSocket::followRedirect() {
    const QUrl target = mReply->url().resolved(QUrl::fromEncoded(mReply->rawHeader("Location")));
    if (++mRedirects > kMaxRedirects) {
        mResult.error = QStringLiteral("too many redirects");
    } else if (mRedirectAllowed
                   ? !mRedirectAllowed(target)
                   : (mReply->url().scheme() == u"https" && target.scheme() != u"https")) {
        mResult.refusedAddress = target.toString();
    } else {
        dropReply();
        start(target);
        return;
    }
    finish();
}

void HTTPSocket::onFinished() {
    if (!mReply)
        return;
    if (isRedirect(mReply)) {
        followRedirect();
        return;
    }
    onReadyRead(); // whatever arrived with the end
    if (!mReply)
        return; // the file could not be written: already finished
    mResult.status = statusOf(mReply);
    const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
    mResult.announcedLength = length.isValid() ? length.toLongLong() : -1;
    // A response with an error status is named by its status; any other failure (the
    // connection refused or cut short, a time-out) by the transfer's own message.
    const bool statusSaysIt = mResult.status != 0 && (mResult.status < 200 || mResult.status > 299);
    if (mReply->error() != QNetworkReply::NoError && !statusSaysIt)
        mResult.error = mReply->errorString();
    if (mReply->error() == QNetworkReply::NoError && !mFile->flush())
        mResult.error = mFile->errorString();
    const bool keep = mReply->error() == QNetworkReply::NoError && mResult.error.isEmpty();
    if (keep)
        mResult.filePath = mFile->fileName();
    finish();
}

void HTTPSocket::finish() {
    dropReply();
    if (mFile) {
        mFile->close();
        if (mResult.filePath.isEmpty())
            mFile->remove();
        mFile.reset();
    }
    emit DownloadComplete(mResult);
}

} // namespace tq::update
