#include "HTTPSocket.h"

#include "shell/BuildInfo.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <climits>
#include <thread>
#include <unistd.h>

namespace tq::update {

namespace {

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a redirect's location leads to from base, resolved as libcurl reads
// addresses; empty when it is not a valid address.
QByteArray resolved(const QByteArray& base, const QByteArray& location) {
    QByteArray address;
    CURLU* url = curl_url();
    char* text = nullptr;
    if (url && curl_url_set(url, CURLUPART_URL, base.constData(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.constData(), CURLU_NON_SUPPORT_SCHEME) ==
            CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK)
        address = text;
    curl_free(text);
    curl_url_cleanup(url);
    return address;
}

// Whether the final response announced more than one length, and not all the same: its
// body could be read in more than one way.
bool hasConflictingLengths(CURL* easy) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, "Content-Length", 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return false;
    const QByteArray first = header->value;
    const size_t amount = header->amount;
    for (size_t index = 1; index < amount; ++index) {
        if (curl_easy_header(easy, "Content-Length", index, CURLH_HEADER, -1, &header) ==
                CURLHE_OK &&
            first != header->value)
            return true;
    }
    return false;
}

QByteArray userAgent() {
    return QStringLiteral("Tablequay/%1.%2.%3")
        .arg(tq::MajorVersion())
        .arg(tq::MinorVersion())
        .arg(tq::BugVersion())
        .toLatin1();
}

const QString kNotHttp = QStringLiteral("the server's answer is not HTTP");

// Removes a partial download. Freeing gigabytes of a file takes the system up to seconds,
// longer than the event loop may wait: the name and the QFile go at once, while a second
// descriptor keeps the data, which goes with that descriptor's close on a thread of its own.
void discard(std::unique_ptr<QFile> file) {
    const int data = ::dup(file->handle());
    file->close();
    QFile::remove(file->fileName());
    if (data >= 0)
        std::thread([data] { ::close(data); }).detach();
}

} // namespace

HTTPSocket::HTTPSocket(QObject* parent)
    : QObject(parent), mMulti(curl_multi_init()), mCurlTimer(new QTimer),
      mProgressTimer(new QTimer) {
    curl_multi_setopt(mMulti.get(), CURLMOPT_SOCKETFUNCTION, &HTTPSocket::onSocket);
    curl_multi_setopt(mMulti.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(mMulti.get(), CURLMOPT_TIMERFUNCTION, &HTTPSocket::onTimer);
    curl_multi_setopt(mMulti.get(), CURLMOPT_TIMERDATA, this);
    mCurlTimer->setSingleShot(true);
    connect(mCurlTimer.get(), &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    mProgressTimer->setInterval(kProgressInterval);
    connect(mProgressTimer.get(), &QTimer::timeout, this, &HTTPSocket::reportProgress);
}

HTTPSocket::~HTTPSocket() {
    Close();
}

Response HTTPSocket::Get(const QString& url, int timeoutSeconds, qint64 maxBytes) {
    Q_ASSERT(!IsRunning());
    QByteArray body;
    mBody = &body;
    mMaxBytes = maxBytes;
    // The deadline covers the whole request, redirects included: a stall limit alone would
    // let a server trickling a byte now and then hold the caller for ever.
    mDeadlineMs = qint64(timeoutSeconds) * 1000;
    mDeadlineClock.start();
    QEventLoop loop;
    mBlockingLoop = &loop;
    startGet(url);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (IsRunning()) { // the loop was ended from outside: the application is quitting
        Close();
        mResult.error = QStringLiteral("the request was stopped");
    }
    mBlockingLoop = nullptr;
    mBody = nullptr;
    mDeadlineMs = -1;
    Response response;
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
    startGet(url);
    mProgressTimer->start();
    return true;
}

void HTTPSocket::startGet(const QString& url) {
    mRedirects = 0;
    mResult = DownloadResult{};
    mResult.url = url;
    mReportedReceived = 0;
    mReportedTotal = -1;
    startHop(QUrl(url).toEncoded());
}

void HTTPSocket::startHop(const QByteArray& url) {
    dropTransfer();
    mCurrentUrl = url;
    mHeadSeen = false;
    mRedirecting = false;
    mHeaderBytes = 0;
    mReceived = 0;
    mErrorText[0] = '\0';
    mSinceData.start();
    mEasy.reset(curl_easy_init());
    setOptions(mEasy.get(), url);
    // Only sets libcurl's timer: the transfer starts once the event loop runs it.
    curl_multi_add_handle(mMulti.get(), mEasy.get());
}

void HTTPSocket::setOptions(CURL* easy, const QByteArray& url) {
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent().constData());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, mErrorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HTTPSocket::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HTTPSocket::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // Redirects are followed here, one hop at a time, each address judged by the policy.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!mTrustedCertificates.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, QFile::encodeName(mTrustedCertificates).constData());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(mStallSeconds));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(mStallSeconds));
    if (mDeadlineMs >= 0) {
        const qint64 left = std::max<qint64>(1, mDeadlineMs - mDeadlineClock.elapsed());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(left));
    }
    // No proxy is set: libcurl takes http_proxy, https_proxy, all_proxy and no_proxy from
    // the environment, as users set them.
}

int HTTPSocket::onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    static_cast<HTTPSocket*>(self)->watchSocket(fd, what);
    return 0;
}

int HTTPSocket::onTimer(CURLM*, long timeoutMs, void* self) {
    QTimer& timer = *static_cast<HTTPSocket*>(self)->mCurlTimer;
    if (timeoutMs < 0)
        timer.stop();
    else // 0: at once, though not from within libcurl, which this call is
        timer.start(int(std::min<long>(timeoutMs, INT_MAX)));
    return 0;
}

void HTTPSocket::watchSocket(curl_socket_t fd, int what) {
    if (what == CURL_POLL_REMOVE) {
        const auto found = mNotifiers.find(fd);
        if (found == mNotifiers.end())
            return;
        // Possibly called while one of them is being handled: they go once that is done.
        for (QSocketNotifier* notifier : {found->second.read, found->second.write}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        mNotifiers.erase(found);
        return;
    }
    Notifiers& notifiers = mNotifiers[fd];
    if (!notifiers.read) {
        notifiers.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        notifiers.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(notifiers.read, &QSocketNotifier::activated, this, &HTTPSocket::onActivated);
        connect(notifiers.write, &QSocketNotifier::activated, this, &HTTPSocket::onActivated);
    }
    notifiers.read->setEnabled(what & CURL_POLL_IN);
    notifiers.write->setEnabled(what & CURL_POLL_OUT);
}

void HTTPSocket::onActivated(QSocketDescriptor fd, QSocketNotifier::Type type) {
    act(curl_socket_t(qintptr(fd)),
        type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
}

void HTTPSocket::act(curl_socket_t fd, int events) {
    int running = 0;
    curl_multi_socket_action(mMulti.get(), fd, events, &running);
    collect();
}

void HTTPSocket::collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(mMulti.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == mEasy.get()) {
            // The transfer is replaced or gone afterwards, and with it anything else
            // libcurl had to say about it.
            onHopDone(message->data.result);
            return;
        }
    }
}

size_t HTTPSocket::onHeader(char*, size_t size, size_t count, void* self) {
    auto* socket = static_cast<HTTPSocket*>(self);
    socket->mSinceData.restart();
    socket->mHeaderBytes += qint64(size * count);
    return size * count;
}

size_t HTTPSocket::onBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<HTTPSocket*>(self)->keep(data, size * count) ? size * count
                                                                    : CURL_WRITEFUNC_ERROR;
}

bool HTTPSocket::onHead() {
    mHeadSeen = true;
    long status = 0;
    curl_easy_getinfo(mEasy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_header* location = nullptr;
    if (isRedirect(status) &&
        curl_easy_header(mEasy.get(), "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
        // Decided now: whatever body a redirect sends is not read.
        mRedirecting = true;
        mRedirectTarget = resolved(mCurrentUrl, location->value);
        return false;
    }
    mResult.status = int(status);
    curl_off_t length = -1;
    curl_easy_getinfo(mEasy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    mResult.announcedLength = length;
    if (hasConflictingLengths(mEasy.get())) {
        mResult.error = kNotHttp;
        return false;
    }
    return true;
}

bool HTTPSocket::keep(const char* data, size_t size) {
    mSinceData.restart();
    if (!mHeadSeen && !onHead())
        return false;
    mReceived += qint64(size);
    if (mBody) {
        mBody->append(data, qsizetype(size));
        if (mBody->size() <= mMaxBytes)
            return true;
        mResult.error = QStringLiteral("the answer is longer than %1 bytes").arg(mMaxBytes);
        return false;
    }
    const qint64 limit = mResult.announcedLength >= 0 ? mResult.announcedLength : mBodyLimit;
    if (mReceived > limit) {
        mResult.error = QStringLiteral("the answer is longer than %1 bytes").arg(limit);
        return false;
    }
    if (mFile->write(data, qint64(size)) != qint64(size)) {
        mResult.error = mFile->errorString();
        return false;
    }
    return true;
}

void HTTPSocket::onHopDone(CURLcode code) {
    // A response without a body never reached the body callback: its head is judged now.
    if (code == CURLE_OK && !mHeadSeen)
        onHead();
    if (mRedirecting) {
        followRedirect();
        return;
    }
    if (mResult.error.isEmpty() && code != CURLE_OK)
        mResult.error = failure(code);
    if (mResult.error.isEmpty() && mFile) {
        if (!mFile->flush())
            mResult.error = mFile->errorString();
        else if (mResult.status >= 200 && mResult.status <= 299)
            mResult.filePath = mFile->fileName();
    }
    finish();
}

void HTTPSocket::followRedirect() {
    const QByteArray address = mRedirectTarget;
    const QUrl url = QUrl::fromEncoded(address);
    const bool secureToPlain = QUrl::fromEncoded(mCurrentUrl).scheme() == u"https" &&
                               url.scheme().compare(u"https", Qt::CaseInsensitive) != 0;
    if (address.isEmpty() || !url.isValid()) {
        mResult.error = QStringLiteral("the server redirected to an address that is not valid");
    } else if (++mRedirects > kMaxRedirects) {
        mResult.error = QStringLiteral("too many redirects");
    } else if (mRedirectAllowed ? !mRedirectAllowed(url) : secureToPlain) {
        mResult.refusedAddress = url.toString();
    } else {
        startHop(address);
        return;
    }
    finish();
}

// Why a transfer failed, from libcurl's code, as a phrase that completes "The download
// failed: ...".
QString HTTPSocket::failure(CURLcode code) const {
    const QString detail = QString::fromUtf8(mErrorText[0] ? mErrorText : curl_easy_strerror(code));
    const QString seconds = QString::number(mStallSeconds);
    long proxyStatus = 0; // the proxy's answer to a request for a tunnel
    curl_easy_getinfo(mEasy.get(), CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    if (proxyStatus != 0 && (proxyStatus < 200 || proxyStatus > 299))
        return QStringLiteral("the proxy refused the connection (status %1)").arg(proxyStatus);
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("the server refused the connection");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("the server's address could not be found");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("the proxy's address could not be found");
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("the connection was closed before the whole answer arrived");
    case CURLE_OPERATION_TIMEDOUT:
        if (mDeadlineMs >= 0 && mDeadlineClock.elapsed() >= mDeadlineMs - 100)
            return QStringLiteral("no complete answer arrived within %1 seconds")
                .arg(mDeadlineMs / 1000);
        if (mSinceData.elapsed() >= mStallSeconds * 1000 / 2)
            return QStringLiteral("no data arrived for %1 seconds").arg(seconds);
        return QStringLiteral("too little data arrived in %1 seconds").arg(seconds);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return QStringLiteral("the secure connection failed (%1)").arg(detail);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return kNotHttp;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("the address is not an http or https address");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("the address is not valid");
    case CURLE_OUT_OF_MEMORY: // what libcurl reports of a header line beyond its bound
        if (mReceived == 0)
            return QStringLiteral("the server sent a header line longer than %1 KiB")
                .arg(CURL_MAX_HTTP_HEADER / 1024);
        return QStringLiteral("there was not enough memory");
    case CURLE_RECV_ERROR: // also what libcurl reports of headers beyond its bound
        if (mReceived == 0 && mHeaderBytes >= CURL_MAX_HTTP_HEADER)
            return QStringLiteral("the server sent too many headers");
        return QStringLiteral("the connection failed while the answer arrived");
    case CURLE_SEND_ERROR:
        return QStringLiteral("the connection failed while the request was sent");
    default:
        return QStringLiteral("the transfer failed (%1)").arg(detail);
    }
}

void HTTPSocket::reportProgress() {
    if (!mFile || (mReceived == mReportedReceived && mResult.announcedLength == mReportedTotal))
        return;
    mReportedReceived = mReceived;
    mReportedTotal = mResult.announcedLength;
    emit ReceiveProgress(mReceived, mResult.announcedLength);
}

void HTTPSocket::dropTransfer() {
    if (!mEasy)
        return;
    // Closes the transfer's connection; libcurl says which sockets it no longer watches.
    curl_multi_remove_handle(mMulti.get(), mEasy.get());
    mEasy.reset();
}

void HTTPSocket::Close() {
    dropTransfer();
    mProgressTimer->stop();
    if (mFile)
        discard(std::move(mFile));
    if (mBlockingLoop)
        mBlockingLoop->quit();
}

void HTTPSocket::finish() {
    dropTransfer();
    mProgressTimer->stop();
    if (mBlockingLoop) {
        mBlockingLoop->quit();
        return;
    }
    reportProgress(); // the last word on progress, once the transfer has ended
    if (!mFile)
        return; // stopped by a progress handler
    if (mResult.filePath.isEmpty())
        discard(std::move(mFile));
    else
        mFile.reset(); // closes it
    emit DownloadComplete(mResult);
}

} // namespace tq::update
