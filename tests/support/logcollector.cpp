/*
 * Registers itself as a glog sink and appends each message to a list that readers search under the
 * same mutex.
 */
#include "logcollector.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

LogCollector::LogCollector() { google::AddLogSink(this); }

LogCollector::~LogCollector() { google::RemoveLogSink(this); }

void LogCollector::send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
                        const char* message, size_t length)
{
    QMutexLocker locker(&mutex_);
    lines_ << QString::fromUtf8(message, static_cast<int>(length));
}

QStringList LogCollector::Lines() const
{
    QMutexLocker locker(&mutex_);
    return lines_;
}

int LogCollector::Count(const QString& part) const
{
    QMutexLocker locker(&mutex_);
    return lines_.filter(part).size();
}

bool LogCollector::WaitFor(const QString& part, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // The search comes before the deadline check, so a time-out of 0 still looks once. Sleeping
    // runs no event loop.
    while (Count(part) == 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}
