#pragma once

// State shared by the message handler and the crash handler.

#include <QAtomicInt>
#include <QMutex>

namespace LogState {

// Running number of the error and fatal lines written this run.
extern QAtomicInt lineNumber;
// Serialises every write to "log.txt".
extern QMutex lock;
// Offset of local time from UTC in seconds, kept fresh by the message
// handler so that the crash handler can stamp its lines without the
// time-zone machinery.
extern QAtomicInt utcOffsetSeconds;

constexpr const char kTextLogPath[] = "./cnt_net/workspace/LOG/log.txt";
constexpr const char kLogDir[] = "./cnt_net/workspace/LOG/";
constexpr const char kHeaderVersion[] = "17.0.2.15";
constexpr int kHeaderStars = 57;
constexpr int kReportStars = 105;

}  // namespace LogState
