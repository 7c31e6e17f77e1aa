#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <glog/logging.h>

// Collects what is logged through glog while it lives, from any thread.
class LogCollector : public google::LogSink {
public:
    LogCollector();
    ~LogCollector() override;
    void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
              const char* message, size_t length) override;

    QStringList Lines() const;
    // How many lines hold `part`.
    int Count(const QString& part) const;
    // Waits until a line holds `part`; false when `timeoutMs` ran out first.
    bool WaitFor(const QString& part, int timeoutMs) const;

private:
    mutable QMutex mutex_;
    QStringList lines_;
};
