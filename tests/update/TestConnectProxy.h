#pragma once
// A small HTTP proxy on 127.0.0.1 for the update tests, on the test's own thread: it takes
// CONNECT requests, opens the tunnel each asks for and passes bytes both ways. It notes the
// request line of every request; any request but CONNECT is refused with 405, and with
// refusing set every request is refused with 403.
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class TestConnectProxy : public QObject {
    Q_OBJECT
public:
    explicit TestConnectProxy(bool refusing = false) : mRefusing(refusing) {
        connect(&mServer, &QTcpServer::newConnection, this, &TestConnectProxy::accept);
        mServer.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return mServer.isListening(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(mServer.serverPort()); }
    // The request lines received so far, such as "CONNECT 127.0.0.1:4711 HTTP/1.1".
    QStringList requests() const { return mRequests; }

private:
    void accept() {
        while (QTcpSocket* client = mServer.nextPendingConnection()) {
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        }
    }

    void read(QTcpSocket* client) {
        QByteArray& buffer = mBuffers[client];
        buffer += client->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
        mBuffers.remove(client);
        client->disconnect(this);
        mRequests << QString::fromLatin1(line);
        const QList<QByteArray> words = line.split(' ');
        const QList<QByteArray> target = words.value(1).split(':');
        if (mRefusing || words.value(0) != "CONNECT" || target.size() != 2) {
            client->write(mRefusing
                              ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"
                              : "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        auto* server = new QTcpSocket(client);
        connect(server, &QTcpSocket::connected, client,
                [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
        pipe(client, server);
        pipe(server, client);
        server->connectToHost(QString::fromLatin1(target[0]), target[1].toUShort());
    }

    // Passes what arrives on from to to, and its end.
    static void pipe(QTcpSocket* from, QTcpSocket* to) {
        connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
        connect(from, &QTcpSocket::disconnected, to, &QTcpSocket::disconnectFromHost);
    }

    const bool mRefusing;
    QTcpServer mServer;
    QHash<QTcpSocket*, QByteArray> mBuffers;
    QStringList mRequests;
};
