#include "cls_netmn_reactor.h"

#include "netstreamsplitter.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <glog/logging.h>

#include <chrono>

CLS_NETMN_Reactor* gNetReactor = nullptr;

CLS_NETMN_Reactor::CLS_NETMN_Reactor()
{
    qRegisterMetaType<SCFormData_NET>("SCFormData_NET");
}

CLS_NETMN_Reactor::~CLS_NETMN_Reactor()
{
    Stop();
}

void CLS_NETMN_Reactor::SetClockForTest(std::function<qint64()> nowMicros)
{
    clock_ = std::move(nowMicros);
}

qint64 CLS_NETMN_Reactor::NowMicros() const
{
    if (clock_)
        return clock_();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString CLS_NETMN_Reactor::NewRequestId()
{
    // Two requests stamped in the same microsecond would share an
    // identifier and could take each other's answer: a stamp that is not
    // after the previous one (by less than a second) moves on by one.
    qint64 micros = NowMicros();
    qint64 last = lastStampMicros.load();
    for (;;) {
        const qint64 stamp = micros <= last && last - micros < 1000000 ? last + 1 : micros;
        if (lastStampMicros.compare_exchange_weak(last, stamp)) {
            micros = stamp;
            break;
        }
    }
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return QStringLiteral("inline#") + local.toString(QStringLiteral("yyyyMMdd_hhmmss_"))
           + QString::number(micros % 1000000);
}

bool CLS_NETMN_Reactor::initialize()
{
    if (QThread::currentThread() != thread())
        return false;
    bool running;
    {
        QMutexLocker lock(&mutex);
        running = !pool.isNull();
    }
    // A previous pool is released only once its task has ended.
    if (running)
        Stop();
    QSharedPointer<QThreadPool> newPool(new QThreadPool);
    newPool->setMaxThreadCount(1);
    {
        QMutexLocker lock(&mutex);
        pool = newPool;
    }

    QSemaphore attempted(0);
    newPool->start([this, &attempted] { RunConnectionTask(&attempted); });
    attempted.acquire();
    return IsConnected();
}

void CLS_NETMN_Reactor::RunConnectionTask(QSemaphore* attempted)
{
    QEventLoop loop;
    // Queued: a quit that arrives before exec() has started still ends the
    // loop (a direct quit would be lost, and Stop would wait for ever).
    const QMetaObject::Connection quit =
        connect(this, &CLS_NETMN_Reactor::readyToClose, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    NetStreamSplitter splitter;  // outlives the socket whose reads it collects
    QSharedPointer<ClsTcpSocket> mine(new ClsTcpSocket);
    {
        QMutexLocker lock(&mutex);
        socket = mine;
    }
    auto holdsSocket = [this, raw = mine.data()] {
        QMutexLocker lock(&mutex);
        return socket.data() == raw ? 1 : 0;
    };
    ClsTcpSocket* raw = mine.data();
    connect(raw, &QTcpSocket::connected, raw, [this, holdsSocket] {
        lastActivity = NowMs();
        LOG(INFO) << "one client connected." << holdsSocket();
    }, Qt::DirectConnection);
    connect(raw, &QTcpSocket::disconnected, raw, [holdsSocket] {
        LOG(INFO) << "one client disconnected." << holdsSocket();
    }, Qt::DirectConnection);
    connect(raw, &QTcpSocket::readyRead, raw, [this, raw, &splitter] {
        const QByteArray bytes = raw->readAll();
        lastActivity = NowMs();
        for (const NetStreamSplitter::Message& message : splitter.Feed(bytes, NowMs())) {
            SCFormData_NET record;
            if (ParseNetMessage(message, &record))
                Deliver(record);
        }
    }, Qt::DirectConnection);

    raw->connectToHost(QHostAddress(QHostAddress::LocalHost), port_, QIODevice::ReadWrite);
    const bool connected = raw->waitForConnected(100);
    if (!connected) {
        {
            QMutexLocker lock(&mutex);
            if (socket == mine)
                socket.reset();
        }
        attempted->release();
        disconnect(quit);
        return;
    }
    attempted->release();
    loop.exec();

    disconnect(quit);
    if (raw->state() == QAbstractSocket::ConnectedState) {
        raw->disconnectFromHost();
        if (raw->state() != QAbstractSocket::UnconnectedState)
            raw->waitForDisconnected(100);
    }
    raw->close();
    {
        QMutexLocker lock(&mutex);
        if (socket == mine)
            socket.reset();
    }
    mine.reset();  // deleted here, on its own thread
    LOG(INFO) << "QtConcurrent::run finish.";
}

void CLS_NETMN_Reactor::Deliver(SCFormData_NET record)
{
    if (record.id.isEmpty())
        return;
    bool answered = false;
    {
        QMutexLocker lock(&pendingLock);
        for (int i = 0; i < pendingList.size(); ++i) {
            if (pendingList[i].form.id == record.id) {
                record.path = pendingList[i].form.path;
                pendingList.removeAt(i);
                answered = true;
                break;
            }
        }
    }
    emit sigResponse(answered, record);
}

bool CLS_NETMN_Reactor::Restart(bool on)
{
    if (!on) {
        Stop();
        return false;
    }
    return initialize();  // which stops a running or failed link first
}

void CLS_NETMN_Reactor::Stop()
{
    emit readyToClose();
    QSharedPointer<QThreadPool> ending;
    {
        QMutexLocker lock(&mutex);
        ending.swap(pool);
    }
    // Without the mutex: the ending task takes it to drop the socket.
    if (ending)
        ending->waitForDone();
}

bool CLS_NETMN_Reactor::IsConnected() const
{
    QMutexLocker lock(&mutex);
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

bool CLS_NETMN_Reactor::IsFresh() const
{
    return NowMs() - lastActivity.load() < kFreshMs;
}

void CLS_NETMN_Reactor::MarkActivity()
{
    lastActivity = NowMs();
}

int CLS_NETMN_Reactor::PendingCount() const
{
    QMutexLocker lock(&pendingLock);
    return pendingList.size();
}

void CLS_NETMN_Reactor::addSendQueue(SCFormData_NET& formdata)
{
    if (!IsConnected())
        return;
    formdata.id = NewRequestId();
    const qint64 now = NowMs();
    {
        QMutexLocker lock(&pendingLock);
        while (!pendingList.isEmpty()
               && (pendingList.size() >= kPendingMaxCount || now - pendingList.first().sentMs > kPendingMaxAgeMs))
            pendingList.removeFirst();
        pendingList.append({formdata, now});
    }
    // Under the mutex the socket cannot go away; the write itself is queued
    // to the socket's thread.
    QMutexLocker lock(&mutex);
    if (socket)
        QMetaObject::invokeMethod(socket.data(), "SlotSendAction", Qt::QueuedConnection,
                                  Q_ARG(SCFormData_NET, formdata));
}
