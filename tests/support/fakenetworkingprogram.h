#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// Stands in for the local networking program: a TCP server on 127.0.0.1 on
// a free port (the client is pointed at it by its test-only port setter).
// It collects the monitor's requests and answers heartbeats as the test
// chooses. It runs in the test's thread, so it accepts, reads and answers
// while the test waits in WaitForRequests or QTest::qWaitFor.
class FakeNetworkingProgram {
public:
    struct Request {
        QByteArray raw;   // the whole request as received
        QString path;     // from "POST <path> HTTP/1.1"
        QString id;       // the "User-Agent" value
        QByteArray body;  // Content-Length bytes after the empty line
        QJsonObject json; // the body parsed
    };

    // A heartbeat answer with both flags set: the link is fully up.
    static const QByteArray kLinkUp;

    FakeNetworkingProgram();
    ~FakeNetworkingProgram();

    quint16 port() const { return port_; }

    // Stops listening: new connections are refused. Listen() takes the same
    // port again.
    void StopListening();
    bool Listen();
    // Closes every accepted connection.
    void DropConnections();

    // Heartbeats are answered with this body while answerHeartbeats is set.
    bool answerHeartbeats = true;
    QByteArray heartbeatAnswer = kLinkUp;
    // Added to the "Content-Length" heartbeat answers announce: a peer that
    // counts its bodies wrong.
    int heartbeatLengthError = 0;

    // An answer as the networking program gives it: status line, the
    // identifier as "User-Agent", "Content-Length" and the body.
    static QByteArray Answer(const QString& id, const QByteArray& body, int lengthError = 0);
    // Writes bytes as they are to the newest connection.
    void SendRaw(const QByteArray& bytes);

    QList<Request> requests;
    int connectionsAccepted = 0;
    // Requests received on this path, in order.
    QList<Request> On(const QString& path) const;

    // Runs the event loop until `count` requests have arrived in all;
    // false when they do not within five seconds.
    bool WaitForRequests(int count);

private:
    void Accept();
    void Read(QTcpSocket* connection);

    QTcpServer* server_;
    quint16 port_ = 0;
    QList<QTcpSocket*> connections_;
    QList<QByteArray> buffers_;
};
