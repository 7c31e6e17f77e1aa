/*
 * Turns a request record into HTTP bytes and writes them on the socket's own thread.
 */
#include "clstcpsocket.h"

#include <QThread>

QByteArray FormatNetRequest(const SCFormData_NET& formdata)
{
    // Encoded first, because the length counts bytes: "é" is one character but two bytes.
    const QByteArray body = formdata.body.toUtf8();
    QByteArray bytes;
    bytes += "POST " + formdata.path.toUtf8() + " HTTP/1.1\r\n";
    bytes += "User-Agent: " + formdata.id.toUtf8() + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "\r\n";
    bytes += body;
    return bytes;
}

void ClsTcpSocket::SlotSendAction(SCFormData_NET formdata)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, formdata] { SlotSendAction(formdata); }, Qt::QueuedConnection);
        return;
    }
    write(FormatNetRequest(formdata));
    // Holds up this thread's event loop for up to 1000 ms.
    waitForBytesWritten(1000);
}
