#pragma once

#include "scformdata_net.h"

#include <QByteArray>
#include <QList>

// Cuts the byte stream read from the networking program into messages. A
// message ends after its head (the first empty line) and, where the head
// gives a "Content-Length", after that many body bytes; a message whose
// head gives none takes everything received so far, as one read would.
// Bytes that never complete a message are bounded: past kMaxBufferedBytes
// they are thrown away, and a body announced larger than that is skipped.
class NetStreamSplitter {
public:
    static constexpr int kMaxBufferedBytes = 1 << 20;

    struct Message {
        QByteArray bytes;   // head, empty line and body
        bool sized = false; // the head gave its body's length
    };

    // Adds what one read delivered; returns the messages it completed.
    QList<Message> Feed(const QByteArray& bytes);

    int BufferedBytes() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    qint64 skipBytes_ = 0;
};

// Turns one message into a record: the path of a request-shaped first line,
// the identifier of its "User-Agent" line and the body. Returns false for a
// message that does not split into one head and one body. Text ends at the
// first NUL byte. A sized message splits at its first empty line only, so
// its body may hold empty lines of its own; an unsized one must hold
// exactly one empty line.
bool ParseNetMessage(const NetStreamSplitter::Message& message, SCFormData_NET* record);
