#pragma once

#include "scformdata_net.h"

#include <QByteArray>
#include <QTcpSocket>

// The connection to the networking program. It lives on the link's own
// thread; every write happens there.
class ClsTcpSocket : public QTcpSocket {
    Q_OBJECT
public:
    using QTcpSocket::QTcpSocket;

public slots:
    // Writes one request. Called from another thread than the socket's, it
    // queues a copy of the record to the socket's thread and returns at
    // once.
    void SlotSendAction(SCFormData_NET formdata);
};

// The bytes of one request: "POST <path> HTTP/1.1", the identifier as
// "User-Agent", the body's length in UTF-8 bytes as "Content-Length", an
// empty line and the body in UTF-8.
QByteArray FormatNetRequest(const SCFormData_NET& formdata);
