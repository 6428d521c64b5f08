/*
 * Serves fixed HTTP replies on a loopback port that the system picks. Each accepted socket feeds
 * onData, which collects bytes in m_buffers until a header ends. It then records the path and
 * User-Agent in the public lists and looks up the reply by path, using fallback when the path is
 * absent. send gets that reply at once, after delayMs through a timer, or never; it writes a
 * PNG-typed response and closes the connection, and the buffer is dropped when the socket
 * disconnects.
 */
#include "LocalTileServer.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

LocalTileServer::LocalTileServer()
{
    // Port 0 lets the system choose a free port; baseUrl reads it back, and ok() tells whether
    // listening worked.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalTileServer::onConnection);
}

LocalTileServer::~LocalTileServer() { m_server.close(); }

QString LocalTileServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

QByteArray LocalTileServer::png(const QColor& c, int size)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

void LocalTileServer::onConnection()
{
    // Takes every pending connection, because one signal can stand for several.
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            // Drops the socket's buffer so m_buffers keeps no key for a deleted socket.
            m_buffers.remove(s);
            s->deleteLater();
        });
    }
}

void LocalTileServer::onData(QTcpSocket* s)
{
    QByteArray& buf = m_buffers[s];
    buf += s->readAll();
    // Nothing is handled until the header's empty line has arrived; a partial read just waits for
    // more bytes.
    const int end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    // Removes the consumed header so that later bytes start a new request.
    buf.remove(0, end + 4);
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromLatin1(request.value(1));
    QString agent;
    for (const QByteArray& l : lines)
        if (l.toLower().startsWith("user-agent:"))
            agent = QString::fromLatin1(l.mid(11).trimmed());
    // Recorded before the reply is chosen, so requests that are held or never answered are counted
    // too.
    paths << path;
    userAgents << agent;
    const TileReply r = replies.value(path, fallback);
    if (r.never)
        return;
    if (r.delayMs <= 0) {
        send(s, r);
        return;
    }
    // The QPointer becomes null if the socket is deleted before the timer fires, and the delayed
    // send is then skipped.
    QPointer<QTcpSocket> guard(s);
    QTimer::singleShot(r.delayMs, this, [this, guard, r] {
        if (guard)
            send(guard, r);
    });
}

void LocalTileServer::send(QTcpSocket* s, const TileReply& r)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Not Found") +
                      "\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(r.body.size()) +
                      "\r\nConnection: close\r\n\r\n";
    s->write(head + r.body);
    // Closing after the write matches the Connection: close header.
    s->disconnectFromHost();
}
