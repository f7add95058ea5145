#include "HTTPSocket.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace tq::update {

HTTPSocket::HTTPSocket(QObject* parent) : QObject(parent) {}

HTTPSocket::~HTTPSocket() {
    Close();
}

QByteArray HTTPSocket::Get(const QString& url, int timeoutSeconds) {
    QNetworkReply* reply = mManager.get(QNetworkRequest(QUrl(url)));
    // setTransferTimeout would only end a request that stalls; a server trickling a byte
    // now and then would hold the caller forever. This deadline covers the whole request.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutSeconds * 1000);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const QByteArray body = timedOut ? QByteArray() : reply->readAll();
    delete reply;
    return body;
}

bool HTTPSocket::Get(const QString& url, const QString& filePath) {
    if (IsRunning())
        return false;
    auto file = std::make_unique<QSaveFile>(filePath);
    if (!file->open(QIODevice::WriteOnly))
        return false;
    mFile = std::move(file);
    mFilePath = filePath;
    mResult = DownloadResult{};
    mResult.url = url;

    QNetworkRequest request{QUrl(url)};
    if (mRedirectAllowed)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
    mReply = mManager.get(request);
    connect(mReply, &QNetworkReply::readyRead, this, &HTTPSocket::onReadyRead);
    connect(mReply, &QNetworkReply::redirected, this, &HTTPSocket::onRedirected);
    connect(mReply, &QNetworkReply::downloadProgress, this, &HTTPSocket::ReceiveProgress);
    connect(mReply, &QNetworkReply::finished, this, &HTTPSocket::onFinished);
    return true;
}

void HTTPSocket::Close() {
    if (mReply) {
        QNetworkReply* reply = mReply;
        mReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    mFile.reset(); // a QSaveFile that is not committed removes its temporary file
}

void HTTPSocket::onReadyRead() {
    if (mReply && mFile)
        mFile->write(mReply->readAll());
}

void HTTPSocket::onRedirected(const QUrl& url) {
    if (!mReply)
        return;
    if (mRedirectAllowed && !mRedirectAllowed(url)) {
        mResult.refusedAddress = url.toString();
        mReply->abort(); // finishes the reply: onFinished reports the refusal
        return;
    }
    // Whatever body came with the redirect response is not the file's.
    mFile = std::make_unique<QSaveFile>(mFilePath);
    if (!mFile->open(QIODevice::WriteOnly)) {
        mResult.error = mFile->errorString();
        mReply->abort();
        return;
    }
    emit mReply->redirectAllowed();
}

void HTTPSocket::onFinished() {
    QNetworkReply* reply = mReply;
    if (!reply)
        return;
    mReply = nullptr;
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    mResult.status = status.isValid() ? status.toInt() : 0;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    mResult.announcedLength = length.isValid() ? length.toLongLong() : -1;

    std::unique_ptr<QSaveFile> file = std::move(mFile);
    if (reply->error() == QNetworkReply::NoError && mResult.error.isEmpty() && file) {
        file->write(reply->readAll());
        if (file->commit())
            mResult.filePath = mFilePath;
        else
            mResult.error = file->errorString();
    } else if (mResult.error.isEmpty() && mResult.refusedAddress.isEmpty()) {
        mResult.error = reply->errorString();
    }
    file.reset();
    emit DownloadComplete(mResult);
}

} // namespace tq::update
