#pragma once

#include "scformdata_net.h"

#include <QByteArray>
#include <QList>

// Cuts the byte stream read from the networking program into messages. A
// message ends after its head (the first empty line) and, where the head
// gives a "Content-Length", after that many body bytes; a message whose
// head gives none takes everything received so far, as one read would.
//
// The length is the peer's word and may be wrong; no wrong length may hold
// back the messages after it:
// - a length beyond kMaxBufferedBytes drops its message and what came with
//   it at once;
// - a message still short of its length whose body is whole by itself (it
//   parses as a JSON document) is taken as one read's message;
// - bytes of a message not completed within kIncompleteMs are dropped when
//   the next read comes, which then starts clean.
class NetStreamSplitter {
public:
    static constexpr int kMaxBufferedBytes = 1 << 20;
    static constexpr qint64 kIncompleteMs = 300;

    struct Message {
        QByteArray bytes;   // head, empty line and body
        bool sized = false; // the head gave its body's length
    };

    // Adds what one read delivered at nowMs (milliseconds on any steady
    // count); returns the messages it completed.
    QList<Message> Feed(const QByteArray& bytes, qint64 nowMs = 0);

    int BufferedBytes() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    qint64 bufferedSinceMs_ = 0;  // when the first byte of buffer_ came
};

// Turns one message into a record: the path of a request-shaped first line,
// the identifier of its "User-Agent" line and the body. Returns false for a
// message that does not split into one head and one body. Text ends at the
// first NUL byte. A sized message splits at its first empty line only, so
// its body may hold empty lines of its own; an unsized one must hold
// exactly one empty line.
bool ParseNetMessage(const NetStreamSplitter::Message& message, SCFormData_NET* record);
