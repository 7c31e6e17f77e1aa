/*
 * Runs a small HTTP peer on the Qt event loop. Accept gives a new socket a slot in connections_
 * and one at the same index in buffers_; Read gathers bytes there, cuts complete requests into
 * `requests` and answers heartbeats. The two lists must grow and be cleared together, since the
 * index is what links a socket to its partial data.
 */
#include "fakenetworkingprogram.h"

#include "testapp.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

const QByteArray FakeNetworkingProgram::kLinkUp = R"({"result": {"cntserver": true, "register": true}})";

// The comma expression makes the application before the server, because the server needs Qt's
// event machinery.
FakeNetworkingProgram::FakeNetworkingProgram() : server_((EnsureCoreApplication(), new QTcpServer))
{
    QObject::connect(server_, &QTcpServer::newConnection, server_, [this] { Accept(); });
    server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
    port_ = server_->serverPort();
}

FakeNetworkingProgram::~FakeNetworkingProgram()
{
    DropConnections();
    delete server_;
}

void FakeNetworkingProgram::StopListening()
{
    server_->close();
}

bool FakeNetworkingProgram::Listen()
{
    return server_->isListening() || server_->listen(QHostAddress(QHostAddress::LocalHost), port_);
}

void FakeNetworkingProgram::DropConnections()
{
    for (QTcpSocket* connection : qAsConst(connections_)) {
        // Signals are cut first, so abort cannot call back into Read while the lists still hold
        // this socket.
        connection->disconnect();
        connection->abort();
        connection->deleteLater();
    }
    connections_.clear();
    buffers_.clear();
}

QByteArray FakeNetworkingProgram::Answer(const QString& id, const QByteArray& body, int lengthError)
{
    return "HTTP/1.1 200 OK\r\nUser-Agent: " + id.toUtf8() + "\r\nContent-Length: "
           + QByteArray::number(body.size() + lengthError)
           + "\r\n\r\n" + body;
}

void FakeNetworkingProgram::SendRaw(const QByteArray& bytes)
{
    if (connections_.isEmpty())
        return;
    connections_.last()->write(bytes);
    connections_.last()->flush();
}

QList<FakeNetworkingProgram::Request> FakeNetworkingProgram::On(const QString& path) const
{
    QList<Request> found;
    for (const Request& request : requests)
        if (request.path == path)
            found << request;
    return found;
}

bool FakeNetworkingProgram::WaitForRequests(int count)
{
    // Counts everything in `requests`, not new arrivals: with two there, waiting for one more
    // takes count 3.
    return QTest::qWaitFor([&] { return requests.size() >= count; }, 5000);
}

void FakeNetworkingProgram::Accept()
{
    while (QTcpSocket* connection = server_->nextPendingConnection()) {
        ++connectionsAccepted;
        connections_ << connection;
        buffers_ << QByteArray();
        QObject::connect(connection, &QTcpSocket::readyRead, connection, [this, connection] { Read(connection); });
    }
}

void FakeNetworkingProgram::Read(QTcpSocket* connection)
{
    const int index = connections_.indexOf(connection);
    if (index < 0)
        return;
    QByteArray& buffer = buffers_[index];
    buffer += connection->readAll();
    for (;;) {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        // Stays 0 without a Content-Length or with one that is no number, so the request then ends
        // at its empty line.
        int length = 0;
        for (const QByteArray& rawLine : lines) {
            const QByteArray line = rawLine.trimmed();
            if (line.startsWith("POST "))
                request.path = QString::fromUtf8(line.split(' ').value(1));
            else if (line.startsWith("User-Agent: "))
                request.id = QString::fromUtf8(line.mid(12));
            else if (line.startsWith("Content-Length: "))
                length = line.mid(16).toInt();
        }
        // With headEnd 60 and a length of 5, total is 69; at 66 buffered bytes nothing is taken
        // and the next readyRead continues.
        const int total = headEnd + 4 + length;
        if (buffer.size() < total)
            return;
        request.raw = buffer.left(total);
        request.body = buffer.mid(headEnd + 4, length);
        request.json = QJsonDocument::fromJson(request.body).object();
        // Bytes past this request stay for the next pass, so two requests arriving in one read are
        // both found.
        buffer.remove(0, total);
        requests << request;
        if (request.path == QLatin1String("/inline/bymain/heartbeat") && answerHeartbeats) {
            connection->write(Answer(request.id, heartbeatAnswer, heartbeatLengthError));
            connection->flush();
        }
    }
}
