/*
 * Cuts a stream of bytes into messages and turns one message into a record. Feed keeps unfinished
 * bytes in buffer_ from one call to the next; while skipBytes_ is above zero between calls,
 * buffer_ is empty, because the rest of an oversized body is being thrown away. The sized flag
 * Feed sets from the head's length tells ParseNetMessage how to separate head and body. Reads must
 * be fed in the order they arrived.
 */
#include "netstreamsplitter.h"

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

}  // namespace

QList<NetStreamSplitter::Message> NetStreamSplitter::Feed(const QByteArray& bytes)
{
    QList<Message> messages;
    if (skipBytes_ > 0) {
        // One read can end the skipped body and begin the next message: with 100 bytes left to
        // skip and 130 delivered, the last 30 are buffered.
        const qint64 skipped = qMin<qint64>(skipBytes_, bytes.size());
        skipBytes_ -= skipped;
        buffer_ += bytes.mid(static_cast<int>(skipped));
    } else {
        buffer_ += bytes;
    }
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
        // A head end at 40 and a length of 10 give 40 + 4 + 10 = 54 bytes.
        const qint64 total = headEnd + kHeadEnd.size() + length;
        if (length > kMaxBufferedBytes) {
            // Too large to keep: dropped, and so are its bytes still to come.
            if (buffer_.size() >= total) {
                buffer_.remove(0, static_cast<int>(total));
                continue;
            }
            skipBytes_ = total - buffer_.size();
            buffer_.clear();
            break;
        }
        if (buffer_.size() < total)
            break;
        messages.append({buffer_.left(static_cast<int>(total)), true});
        buffer_.remove(0, static_cast<int>(total));
    }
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
