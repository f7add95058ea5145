#include "HTTPSocket.h"

#include "shell/BuildInfo.h"

#include <QEventLoop>
#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace tq::update {

namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why a connection failed, as a phrase that completes "The download failed: ...".
QString socketFailure(const QAbstractSocket& socket) {
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("the server refused the connection");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the server's address could not be found");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("the server could not be reached");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the connection was closed before the whole answer arrived");
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("the secure connection failed (%1)").arg(socket.errorString());
    default:
        return socket.errorString();
    }
}

const QString kNotHttp = QStringLiteral("the server's answer is not HTTP");

} // namespace

// One GET of one address over a connection of its own ("Connection: close"): sends the
// request, reads the status line and the headers within their bounds, then the body as it
// arrives: up to its length, in chunks, or up to the end of the connection. It reports
// through three callbacks; after abort(), or once onEnd has been called, none follows.
class Exchange : public QObject {
public:
    // The final response's status line and headers are in. length: Content-Length, or -1.
    std::function<void(int status, qint64 length, const QByteArray& location)> onHead;
    std::function<void(const QByteArray& data)> onData; // body bytes as they arrive
    std::function<void(const QString& error)> onEnd;    // error empty: the whole body arrived

    Exchange(const QUrl& url, QObject* parent) : QObject(parent), mUrl(url) {}

    void start() {
        const bool secure = mUrl.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
        if (!secure && mUrl.scheme().compare(u"http", Qt::CaseInsensitive) != 0) {
            fail(QStringLiteral("the address is not an http or https address"));
            return;
        }
        mSocket = secure ? new QSslSocket(this) : new QTcpSocket(this);
        mSocket->setReadBufferSize(HTTPSocket::kReadBufferSize);
        connect(mSocket, &QAbstractSocket::readyRead, this, &Exchange::read);
        connect(mSocket, &QAbstractSocket::errorOccurred, this, &Exchange::onSocketError);
        connect(mSocket, &QAbstractSocket::disconnected, this, &Exchange::onClosed);
        if (auto* ssl = qobject_cast<QSslSocket*>(mSocket)) {
            connect(ssl, &QSslSocket::encrypted, this, &Exchange::sendRequest);
            ssl->connectToHostEncrypted(mUrl.host(), quint16(mUrl.port(443)));
        } else {
            connect(mSocket, &QAbstractSocket::connected, this, &Exchange::sendRequest);
            mSocket->connectToHost(mUrl.host(), quint16(mUrl.port(80)));
        }
    }

    // Closes the connection at once; no callback follows.
    void abort() {
        mStopped = true;
        if (mSocket) {
            mSocket->disconnect(this);
            mSocket->abort();
        }
    }

private:
    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };

    void sendRequest() {
        QByteArray target = mUrl.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (mUrl.hasQuery())
            target += '?' + mUrl.query(QUrl::FullyEncoded).toLatin1();
        const QByteArray host =
            mUrl.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
        const QByteArray agent = QStringLiteral("Tablequay/%1.%2.%3")
                                     .arg(tq::MajorVersion())
                                     .arg(tq::MinorVersion())
                                     .arg(tq::BugVersion())
                                     .toLatin1();
        mSocket->write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " + agent +
                       "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
    }

    void read() {
        if (mStopped)
            return;
        mBuffer += mSocket->readAll();
        while (!mStopped && !mBuffer.isEmpty()) {
            if (mState == State::Body || mState == State::ChunkData) {
                takeBody();
                continue;
            }
            QByteArray line;
            if (!takeLine(line))
                return;
            handleLine(line);
        }
    }

    // Takes one line (without its line end) off the buffer; false when it is not complete
    // yet, or when it is too long, which ends the exchange.
    bool takeLine(QByteArray& line) {
        const qsizetype end = mBuffer.indexOf('\n');
        const qsizetype length = end < 0 ? mBuffer.size() : end + 1;
        const bool header =
            mState == State::StatusLine || mState == State::Headers || mState == State::Trailers;
        if (length > HTTPSocket::kMaxHeaderLine) {
            fail(QStringLiteral("the server sent a header line longer than %1 KiB")
                     .arg(HTTPSocket::kMaxHeaderLine / 1024));
            return false;
        }
        if (header && mHeaderBytes + length > HTTPSocket::kMaxHeaderTotal) {
            fail(QStringLiteral("the server sent more than %1 KiB of headers")
                     .arg(HTTPSocket::kMaxHeaderTotal / 1024));
            return false;
        }
        if (end < 0)
            return false;
        if (header)
            mHeaderBytes += length;
        line = mBuffer.left(end);
        if (line.endsWith('\r'))
            line.chop(1);
        mBuffer.remove(0, end + 1);
        return true;
    }

    void handleLine(const QByteArray& line) {
        switch (mState) {
        case State::StatusLine:
            if (line.isEmpty())
                return; // tolerated before a status line
            if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ') {
                fail(kNotHttp);
                return;
            }
            mStatus = line.mid(9, 3).toInt();
            if (mStatus < 100 || mStatus > 999 || (line.size() > 12 && line[12] != ' ')) {
                fail(kNotHttp);
                return;
            }
            mLength = -1;
            mChunked = false;
            mLocation.clear();
            mState = State::Headers;
            return;
        case State::Headers:
            if (line.isEmpty()) {
                headersDone();
                return;
            }
            header(line);
            return;
        case State::ChunkSize: {
            bool ok = false;
            const qsizetype extension = line.indexOf(';');
            const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
            mRemaining = size.toLongLong(&ok, 16);
            if (!ok || size.isEmpty() || mRemaining < 0) {
                fail(kNotHttp);
                return;
            }
            mState = mRemaining == 0 ? State::Trailers : State::ChunkData;
            return;
        }
        case State::ChunkEnd:
            if (!line.isEmpty()) {
                fail(kNotHttp);
                return;
            }
            mState = State::ChunkSize;
            return;
        case State::Trailers:
            if (line.isEmpty())
                end(QString());
            return;
        case State::Body:
        case State::ChunkData:
            return;
        }
    }

    void header(const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return; // a folded or malformed line: nothing this client needs
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            mLength = value.toLongLong(&ok);
            if (!ok || mLength < 0)
                fail(kNotHttp);
        } else if (name == "transfer-encoding") {
            mChunked = value.toLower().contains("chunked");
        } else if (name == "location") {
            mLocation = value;
        }
    }

    void headersDone() {
        if (mStatus < 200 && mStatus != 101) { // an interim response: the real one follows
            mState = State::StatusLine;
            return;
        }
        if (mStatus == 101) {
            fail(kNotHttp);
            return;
        }
        onHead(mStatus, mChunked ? -1 : mLength, mLocation);
        if (mStopped)
            return;
        if (mStatus == 204 || mStatus == 304 || (!mChunked && mLength == 0)) {
            end(QString());
        } else if (mChunked) {
            mState = State::ChunkSize;
        } else {
            mRemaining = mLength; // -1: up to the end of the connection
            mState = State::Body;
        }
    }

    void takeBody() {
        QByteArray data;
        if (mRemaining < 0 || mRemaining >= mBuffer.size()) {
            data.swap(mBuffer);
        } else {
            data = mBuffer.left(mRemaining);
            mBuffer.remove(0, mRemaining);
        }
        if (mRemaining >= 0)
            mRemaining -= data.size();
        onData(data);
        if (mStopped || mRemaining != 0)
            return;
        if (mState == State::ChunkData)
            mState = State::ChunkEnd;
        else
            end(QString());
    }

    void onSocketError() {
        if (mStopped)
            return;
        if (mSocket->error() == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        fail(socketFailure(*mSocket));
    }

    void onClosed() {
        if (mStopped)
            return;
        read(); // what arrived before the end
        if (mStopped)
            return;
        if (mState == State::Body && mRemaining < 0)
            end(QString());
        else
            fail(QStringLiteral("the connection was closed before the whole answer arrived"));
    }

    void fail(const QString& error) { end(error); }

    void end(const QString& error) {
        if (mStopped)
            return;
        abort();
        onEnd(error);
    }

    QUrl mUrl;
    QTcpSocket* mSocket = nullptr;
    bool mStopped = false;
    State mState = State::StatusLine;
    QByteArray mBuffer;      // received, not yet taken
    qint64 mHeaderBytes = 0; // status and header lines so far, interim responses included
    int mStatus = 0;
    qint64 mLength = -1;
    bool mChunked = false;
    QByteArray mLocation;
    qint64 mRemaining = -1; // of the body or the current chunk; -1: up to the end
};

HTTPSocket::HTTPSocket(QObject* parent) : QObject(parent), mStallTimer(new QTimer) {
    mStallTimer->setSingleShot(true);
    connect(mStallTimer.get(), &QTimer::timeout, this,
            [this] { onEnd(QStringLiteral("no data arrived for %1 seconds").arg(mStallSeconds)); });
}

HTTPSocket::~HTTPSocket() {
    Close();
}

Response HTTPSocket::Get(const QString& url, int timeoutSeconds, qint64 maxBytes) {
    Q_ASSERT(!IsRunning());
    Response response;
    QByteArray body;
    mBody = &body;
    mMaxBytes = maxBytes;
    mRedirects = 0;
    mResult = DownloadResult{};
    mResult.url = url;
    // The deadline covers the whole request: a stall timer alone would let a server
    // trickling a byte now and then hold the caller for ever.
    QEventLoop loop;
    mBlockingLoop = &loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, this, [&] {
        onEnd(QStringLiteral("no complete answer arrived within %1 seconds").arg(timeoutSeconds));
    });
    deadline.start(timeoutSeconds * 1000);
    start(QUrl(url));
    if (IsRunning())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    mBlockingLoop = nullptr;
    mBody = nullptr;
    response.status = mResult.status;
    response.error = mResult.error;
    if (response.error.isEmpty() && !mResult.refusedAddress.isEmpty())
        response.error = QStringLiteral("the server redirected from https to http");
    response.tooLarge = body.size() > maxBytes;
    if (response.error.isEmpty())
        response.body = body;
    return response;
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
    mCurrentUrl = url;
    mReceived = 0;
    mExchange = new Exchange(url, this);
    mExchange->onHead = [this](int status, qint64 length, const QByteArray& location) {
        onHead(status, length, location);
    };
    mExchange->onData = [this](const QByteArray& data) { onData(data); };
    mExchange->onEnd = [this](const QString& error) { onEnd(error); };
    mStallTimer->start(mStallSeconds * 1000);
    mExchange->start();
}

void HTTPSocket::dropExchange() {
    mStallTimer->stop();
    if (Exchange* exchange = mExchange) {
        mExchange = nullptr;
        exchange->abort();
        // Possibly called from within one of its callbacks: it goes once that has returned.
        exchange->deleteLater();
    }
}

void HTTPSocket::Close() {
    dropExchange();
    if (mFile) {
        mFile->remove();
        mFile.reset();
    }
    if (mBlockingLoop)
        mBlockingLoop->quit();
}

void HTTPSocket::onHead(int status, qint64 length, const QByteArray& location) {
    mStallTimer->start(mStallSeconds * 1000);
    // Decided as soon as the headers are in: whatever body a redirect sends is not read.
    if (isRedirect(status) && !location.isEmpty()) {
        followRedirect(location);
        return;
    }
    mResult.status = status;
    mResult.announcedLength = length;
}

void HTTPSocket::onData(const QByteArray& data) {
    mStallTimer->start(mStallSeconds * 1000);
    mReceived += data.size();
    if (mBody) {
        *mBody += data;
        if (mBody->size() > mMaxBytes) {
            mResult.error = QStringLiteral("the answer is longer than %1 bytes").arg(mMaxBytes);
            finish();
        }
        return;
    }
    if (mFile->write(data) != data.size()) {
        mResult.error = mFile->errorString();
        finish();
        return;
    }
    emit ReceiveProgress(mReceived, mResult.announcedLength);
}

void HTTPSocket::onEnd(const QString& error) {
    if (!IsRunning())
        return;
    if (mResult.error.isEmpty())
        mResult.error = error;
    if (mResult.error.isEmpty() && mFile) {
        if (!mFile->flush())
            mResult.error = mFile->errorString();
        else if (mResult.status >= 200 && mResult.status <= 299)
            mResult.filePath = mFile->fileName();
    }
    finish();
}

void HTTPSocket::followRedirect(const QByteArray& location) {
    const QUrl target = mCurrentUrl.resolved(QUrl::fromEncoded(location));
    if (++mRedirects > kMaxRedirects) {
        mResult.error = QStringLiteral("too many redirects");
    } else if (mRedirectAllowed
                   ? !mRedirectAllowed(target)
                   : (mCurrentUrl.scheme() == u"https" && target.scheme() != u"https")) {
        mResult.refusedAddress = target.toString();
    } else {
        dropExchange();
        start(target);
        return;
    }
    finish();
}

void HTTPSocket::finish() {
    dropExchange();
    if (mBlockingLoop) {
        mBlockingLoop->quit();
        return;
    }
    if (mFile) {
        mFile->close();
        if (mResult.filePath.isEmpty())
            mFile->remove();
        mFile.reset();
    }
    emit DownloadComplete(mResult);
}

} // namespace tq::update
