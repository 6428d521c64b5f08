#pragma once
// A small HTTP tile server on loopback for the map and plan view tests: answers GET
// requests from a table the test fills (status, body, delay), records every
// request with its User-Agent, and can hold a request without answering.

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

struct TileReply {
    int status = 200;
    QByteArray body;
    int delayMs = 0;      // answer after this long
    bool never = false;   // never answer
};

class LocalTileServer : public QObject {
    Q_OBJECT
public:
    LocalTileServer();
    ~LocalTileServer() override;
    bool ok() const { return m_server.isListening(); }
    QString baseUrl() const;

    // Path -> reply; paths not in the table get `fallback`.
    QMap<QString, TileReply> replies;
    TileReply fallback{404, "not found", 0, false};

    QStringList paths;       // every path asked for, in order
    QStringList userAgents;

    // A 256 x 256 PNG of one colour.
    static QByteArray png(const QColor& c, int size = 256);

private:
    void onConnection();
    void onData(QTcpSocket* s);
    void send(QTcpSocket* s, const TileReply& r);

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};
