#pragma once

#include "clstcpsocket.h"
#include "scformdata_net.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QThreadPool>

class QSemaphore;

#include <atomic>
#include <functional>

// The link to the local networking program: one TCP connection to
// 127.0.0.1:10431, owned by a task on a one-thread pool that runs its own
// event loop. Senders in any thread hand their records over; the write
// always happens on the link's thread. Answers are matched to the request
// they answer by its identifier and signalled with sigResponse.
//
// Locks: `mutex` guards pool and socket, pendingLock the pending requests;
// no code holds both at once.
class CLS_NETMN_Reactor : public QObject {
    Q_OBJECT
public:
    // Unanswered requests are kept this long, and no more than this many
    // (the oldest go first).
    static constexpr qint64 kPendingMaxAgeMs = 60000;
    static constexpr int kPendingMaxCount = 256;
    // Nothing heard for this long: the link is stale.
    static constexpr qint64 kFreshMs = 8000;

    CLS_NETMN_Reactor();
    ~CLS_NETMN_Reactor() override;

    // Starts the connection task, after stopping a running or failed one,
    // and returns whether the socket is connected once the task has made
    // its attempt (at most 100 ms). Only in the reactor's own thread;
    // elsewhere it does nothing and returns false.
    bool initialize();
    // false: stops the link and returns false. true: returns initialize().
    bool Restart(bool on);
    // Ends the connection task and waits for it (a write in progress may
    // hold it up to a second).
    void Stop();

    bool IsConnected() const;
    // Fewer than 8000 ms since the last sign of life.
    bool IsFresh() const;
    // A sign of life now (a restart of the networking program counts).
    void MarkActivity();
    qint64 LastActivityMs() const { return lastActivity.load(); }

    int PendingCount() const;

    // Test-only: the port connected to instead of 10431, and the clock
    // (microseconds since the epoch) that stamps identifiers and times the
    // freshness. A null clock restores the system clock.
    void SetPortForTest(quint16 port) { port_ = port; }
    void SetClockForTest(std::function<qint64()> nowMicros);

signals:
    void readyToClose();
    void sigResponse(bool isResponse, SCFormData_NET formdata);

public slots:
    // Sends one request from any thread: stamps its identifier (written
    // into the caller's record), keeps it as pending and queues the write.
    // Dropped without a trace while the link is not connected.
    void addSendQueue(SCFormData_NET& formdata);

private:
    struct Pending {
        SCFormData_NET form;
        qint64 sentMs = 0;
    };

    qint64 NowMicros() const;
    qint64 NowMs() const { return NowMicros() / 1000; }
    QString NewRequestId();
    void RunConnectionTask(QSemaphore* attempted);
    // Delivers one received message: matched against the pending requests.
    void Deliver(SCFormData_NET record);

    QSharedPointer<QThreadPool> pool;
    QSharedPointer<ClsTcpSocket> socket;
    mutable QMutex mutex;
    std::atomic<qint64> lastActivity{0};
    std::atomic<qint64> lastStampMicros{0};
    QList<Pending> pendingList;
    mutable QMutex pendingLock;

    quint16 port_ = 10431;
    std::function<qint64()> clock_;
};

// The one link, made by the networking client when none exists; never
// deleted.
extern CLS_NETMN_Reactor* gNetReactor;
