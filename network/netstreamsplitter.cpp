#include "netstreamsplitter.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace {

const QByteArray kHeadEnd("\r\n\r\n");

// The body length the head announces, or -1 when it gives none that is a
// plain decimal number.
qint64 ContentLength(const QByteArray& head)
{
    // Splitting at '\n' leaves a '\r' at the line's end, which trimming the value removes. The
    // first matching line decides.
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Eighteen digits always fit a qint64 and leave room for Feed to add the head's size
        // without overflow.
        if (value.isEmpty() || value.size() > 18)
            return -1;
        for (char c : value)
            if (c < '0' || c > '9')
                return -1;
        return value.toLongLong();
    }
    return -1;
}

// A message short of its announced length that reads whole as one read's
// message: one head, one empty line and a body that is a JSON document.
bool WholeByItself(const QByteArray& bytes, int headEnd)
{
    const QByteArray body = bytes.mid(headEnd + kHeadEnd.size());
    if (body.contains(kHeadEnd))
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError;
}

}  // namespace

QList<NetStreamSplitter::Message> NetStreamSplitter::Feed(const QByteArray& bytes, qint64 nowMs)
{
    QList<Message> messages;
    // What waited longer than a peer takes to send the rest of a message
    // will not be completed: it must not take the start of this read.
    if (!buffer_.isEmpty() && nowMs - bufferedSinceMs_ > kIncompleteMs)
        buffer_.clear();
    const bool continues = !buffer_.isEmpty();
    buffer_ += bytes;
    bool consumed = false;
    while (!buffer_.isEmpty()) {
        const int headEnd = buffer_.indexOf(kHeadEnd);
        if (headEnd < 0) {
            if (buffer_.size() > kMaxBufferedBytes)
                buffer_.clear();
            break;
        }
        const qint64 length = ContentLength(buffer_.left(headEnd));
        if (length < 0) {
            messages.append({buffer_, false});
            buffer_.clear();
            break;
        }
        if (length > kMaxBufferedBytes) {
            // No message of the networking program is that large: the
            // length is wrong, and where the body ends is unknown.
            buffer_.clear();
            break;
        }
        const qint64 total = headEnd + kHeadEnd.size() + length;
        if (buffer_.size() < total) {
            if (WholeByItself(buffer_, headEnd)) {
                messages.append({buffer_, false});
                buffer_.clear();
            }
            break;
        }
        messages.append({buffer_.left(static_cast<int>(total)), true});
        buffer_.remove(0, static_cast<int>(total));
        consumed = true;
    }
    if (!continues || consumed)
        bufferedSinceMs_ = nowMs;
    return messages;
}

bool ParseNetMessage(const NetStreamSplitter::Message& message, SCFormData_NET* record)
{
    const int nul = message.bytes.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? message.bytes : message.bytes.left(nul));
    const QString headEnd = QString::fromLatin1(kHeadEnd);
    QString head;
    QString body;
    if (message.sized) {
        const int end = text.indexOf(headEnd);
        // A NUL inside the head cuts the text before the empty line Feed found, so this can still
        // fail.
        if (end < 0)
            return false;
        head = text.left(end);
        body = text.mid(end + headEnd.size());
    } else {
        const QStringList parts = text.split(headEnd, Qt::KeepEmptyParts);
        if (parts.size() != 2)
            return false;
        head = parts[0];
        body = parts[1];
    }

    QString path;
    QString id;
    const QString http = QStringLiteral("HTTP/1.1");
    for (const QString& line : head.split(QStringLiteral("\r\n"))) {
        if (line.contains(http)) {
            // A request line names its path; a status line starts with the
            // protocol and names none.
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // "POST /a HTTP/1.1" gives three words and the path "/a".
            if (!line.startsWith(http) && words.size() > 2)
                path = words[1];
        }
        if (line.contains(QLatin1String("User-Agent"))) {
            QStringList parts = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
            if (parts.size() >= 2) {
                parts.removeFirst();
                // The value's own colons are put back: "User-Agent: a:b" gives "a:b".
                id = parts.join(QLatin1Char(':')).remove(QLatin1Char(' '));
            }
        }
    }
    record->code = 0;
    record->path = path;
    record->id = id;
    record->body = body;
    return true;
}
