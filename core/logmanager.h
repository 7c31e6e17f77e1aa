#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// Prepares the log directory, moves the previous run's logs aside, prunes
// old files, configures glog and installs the Qt message handler and the
// crash handler. All of it happens in the constructor; main makes one.
class LogManager : public QObject {
    Q_OBJECT
public:
    explicit LogManager(QObject* parent = nullptr);
    ~LogManager() override;
};

namespace LogFiles {

// Paths relative to the working directory.
QString LogDir();       // "./cnt_net/workspace/LOG/"
QString TextLogPath();  // "./cnt_net/workspace/LOG/log.txt"
QString StdoutDir();    // "./cnt_net/workspace/log_stdout/"

constexpr int kLogDirKeep = 50;
constexpr int kStdoutDirKeep = 10;

// Moves the previous run's "log.txt" and glog "*.log" files aside under
// time-stamped names; names made in the same second never replace one
// another.
void MoveAsidePreviousLogs();

// Deletes the oldest non-hidden files of a directory until at most `keep`
// remain. A missing directory counts as empty.
void PruneDirectory(const QString& dir, int keep);

// Moves `source` into `dir` as stem + ".txt", or stem + "_N.txt" when that
// name is taken. Returns the path used, or an empty text on failure.
QString MoveToFreeName(const QString& source, const QString& dir, const QString& stem);

}  // namespace LogFiles

// The Qt message handler: keeps critical and fatal messages in "log.txt".
void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
