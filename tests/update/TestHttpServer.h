#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests. It runs on the test's own thread:
// the code under test waits in event loops, which serve it. Each path answers as its Route
// says; an unknown path gets 404.
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <curl/curl.h>
#include <memory>

// Forgets every proxy the environment names, so that requests go to 127.0.0.1 directly.
inline void clearProxyEnvironment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

// The process-wide set-up of a test that speaks HTTP, first thing in its main(), before any
// thread exists: libcurl's global state (its TLS library among it), and no proxy from the
// environment (a test of proxies names its own).
inline void prepareHttpTests() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    clearProxyEnvironment();
}

struct Route {
    enum Mode {
        Normal,         // status, headers, Content-Length and the whole body
        Truncate,       // announces the whole body, sends half of it, then closes
        NoLength,       // no Content-Length: the body ends when the connection closes
        Silent,         // reads the request and never answers
        Trickle,        // announces the body and sends one byte of it every 200 ms
        Hold,           // announces the body (or not, with announce false), sends its first half
                        // within 300 ms, and sends the rest only when release() is called
        Drop,           // reads the request and closes the connection without a word
        Generate,       // announces size bytes (unless announce is false) and makes them up as the
                        // client takes them, so a body of any size costs the server no memory
        EndlessHeaders, // sends the status line, then body over and over as the client takes
                        // it, for ever: header lines without end, or one endless line
        Chunked,        // the body in chunks of 1,000 bytes, each size with an extension
        Flood,          // size chunks of one byte each, sent at once; the last chunk never comes
        Raw,            // body is the whole answer, status line and headers included
    };
    Mode mode = Normal;
    int status = 200;
    QByteArray body;
    QByteArray location; // sent as Location when not empty
    bool announce = true;
    qint64 size = 0; // Generate: the length of the body
};

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    TestHttpServer() : mServer(new QTcpServer) { listen(); }
    // Speaks https with this certificate and key, both PEM files.
    TestHttpServer(const QString& certificate, const QString& key) {
        auto* server = new QSslServer;
        mServer.reset(server);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(certificate).value(0));
        QFile keyFile(key);
        if (keyFile.open(QIODevice::ReadOnly))
            tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        server->setSslConfiguration(tls);
        // A connection is pending only once its handshake is done.
        connect(server, &QSslServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
        mScheme = QStringLiteral("https");
        listen();
    }

    bool isListening() const { return mServer->isListening(); }
    quint16 port() const { return mServer->serverPort(); }
    QString url(const QString& path = QString()) const {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(mScheme).arg(port()).arg(path);
    }
    void setRoute(const QByteArray& path, const Route& route) { mRoutes[path] = route; }
    int hits(const QByteArray& path) const { return mHits.value(path); }
    // Sends the held second half on every held connection, then closes them.
    void release() {
        for (const auto& held : std::as_const(mHeld)) {
            if (held.socket) {
                held.socket->write(*held.second + held.rest);
                held.second->clear();
                held.socket->disconnectFromHost();
            }
        }
        mHeld.clear();
    }

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        std::shared_ptr<QByteArray> second; // the part of the first half not sent yet
        QByteArray rest;
    };

    void listen() {
        connect(mServer.get(), &QTcpServer::newConnection, this, &TestHttpServer::accept);
        mServer->listen(QHostAddress::LocalHost, 0);
    }

    void accept() {
        while (QTcpSocket* socket = mServer->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket* socket) {
        QByteArray& buffer = mBuffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        mBuffers.remove(socket);
        const QByteArray path = requestLine.value(1);
        ++mHits[path];
        Route route;
        if (mRoutes.contains(path)) {
            route = mRoutes.value(path);
        } else {
            route.status = 404;
            route.body = "<html><body>Not Found</body></html>";
        }
        answer(socket, route);
    }

    static QByteArray head(const Route& route, bool withLength) {
        QByteArray h = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\n";
        if (!route.location.isEmpty())
            h += "Location: " + route.location + "\r\n";
        if (withLength)
            h +=
                "Content-Length: " +
                QByteArray::number(route.mode == Route::Generate ? route.size : route.body.size()) +
                "\r\n";
        h += "Connection: close\r\n\r\n";
        return h;
    }

    void answer(QTcpSocket* socket, const Route& route) {
        const QByteArray& body = route.body;
        switch (route.mode) {
        case Route::Normal:
            socket->write(head(route, true) + body);
            socket->disconnectFromHost();
            break;
        case Route::Truncate:
            socket->write(head(route, true) + body.left(body.size() / 2));
            socket->disconnectFromHost();
            break;
        case Route::NoLength:
            socket->write(head(route, false) + body);
            socket->disconnectFromHost();
            break;
        case Route::Silent:
            break;
        case Route::Drop:
            socket->disconnectFromHost();
            break;
        case Route::Generate: {
            socket->write(head(route, route.announce));
            auto sent = std::make_shared<qint64>(0);
            const qint64 size = route.size;
            auto more = [socket, sent, size] {
                static const QByteArray chunk(256 * 1024, 'g');
                while (*sent < size && socket->bytesToWrite() < 1024 * 1024) {
                    const qint64 n = std::min<qint64>(chunk.size(), size - *sent);
                    socket->write(chunk.constData(), n);
                    *sent += n;
                }
                if (*sent == size && socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            break;
        }
        case Route::EndlessHeaders: {
            socket->write("HTTP/1.1 200 OK\r\n");
            const QByteArray line = body;
            auto more = [socket, line] {
                while (socket->bytesToWrite() < 256 * 1024)
                    socket->write(line.repeated(std::max<qsizetype>(1, 4096 / line.size())));
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            break;
        }
        case Route::Chunked: {
            QByteArray h = "HTTP/1.1 " + QByteArray::number(route.status) +
                           " Status\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            for (qsizetype at = 0; at < body.size(); at += 1000) {
                const QByteArray chunk = body.mid(at, 1000);
                h += QByteArray::number(chunk.size(), 16) + ";ext=1\r\n" + chunk + "\r\n";
            }
            socket->write(h + "0\r\nTrailer: x\r\n\r\n");
            socket->disconnectFromHost();
            break;
        }
        case Route::Flood: {
            QByteArray h = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            socket->write(h + QByteArray("1\r\nf\r\n").repeated(route.size));
            break;
        }
        case Route::Raw:
            socket->write(body);
            socket->disconnectFromHost();
            break;
        case Route::Trickle: {
            socket->write(head(route, true));
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, socket, [socket, body, sent] {
                if (*sent < body.size())
                    socket->write(body.mid((*sent)++, 1));
            });
            timer->start(200);
            break;
        }
        case Route::Hold: {
            // The first half goes in two writes 300 ms apart: the client reports progress at
            // most every 150 ms, so a single early write would show none until the end.
            const qsizetype half = body.size() / 2;
            socket->write(head(route, route.announce) + body.left(half / 2));
            auto second = std::make_shared<QByteArray>(body.mid(half / 2, half - half / 2));
            QTimer::singleShot(300, socket, [socket, second] {
                socket->write(*second);
                second->clear();
            });
            mHeld.append({socket, second, body.mid(half)});
            break;
        }
        }
    }

    std::unique_ptr<QTcpServer> mServer;
    QString mScheme = QStringLiteral("http");
    QHash<QByteArray, Route> mRoutes;
    QHash<QByteArray, int> mHits;
    QHash<QTcpSocket*, QByteArray> mBuffers;
    QList<Held> mHeld;
};
