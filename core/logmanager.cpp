/*
 * Keeps the program's text log and sets up glog beside it. At start the constructor moves what the
 * last run left to time-stamped names, prunes both log directories, configures glog and only then
 * installs the message handler. From then on each critical or fatal Qt message becomes one line in
 * the text log, written under LogState::lock, and a fatal one also closes the file and renames it.
 * The file object behind gTextLog is made by the first such message and reused.
 */
#include "logmanager.h"

#include "crashhandler.h"
#include "logstate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <glog/logging.h>
#include <unistd.h>

namespace LogState {
QAtomicInt lineNumber(0);
QMutex lock;
QAtomicInt utcOffsetSeconds(0);
}  // namespace LogState

namespace LogFiles {

QString LogDir() { return QString::fromLatin1(LogState::kLogDir); }
QString TextLogPath() { return QString::fromLatin1(LogState::kTextLogPath); }
QString StdoutDir() { return QStringLiteral("./cnt_net/workspace/log_stdout/"); }

QString MoveToFreeName(const QString& source, const QString& dir, const QString& stem)
{
    // QFile::rename never replaces an existing file, so a taken name fails
    // and the next suffix is tried.
    for (int n = 0; n < 10000; ++n) {
        // With stem "a" the names tried are a.txt, a_1.txt, a_2.txt and so on.
        const QString target = dir + stem + (n == 0 ? QString() : QStringLiteral("_%1").arg(n))
                               + QStringLiteral(".txt");
        if (QFileInfo::exists(target))
            continue;
        if (QFile::rename(source, target))
            return target;
        // A vanished source can never be moved, so the search ends here. Any other failure, such
        // as a name taken since the check above, goes on to the next suffix.
        if (!QFileInfo::exists(source))
            return QString();
    }
    return QString();
}

void MoveAsidePreviousLogs()
{
    const QString dir = LogDir();
    auto stamp = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")); };

    if (QFileInfo::exists(TextLogPath())) {
        MoveToFreeName(QFileInfo(TextLogPath()).absoluteFilePath(), dir, stamp());
        ::sync();
    }

    // The moved files end in ".txt", so this pattern does not pick them up again at the next
    // start.
    const QFileInfoList glogFiles = QDir(dir).entryInfoList(
        {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo& file : glogFiles) {
        // The list was read before the moves. An entry may be a link whose target has moved
        // meanwhile, and exists() follows links, so such an entry is skipped.
        if (QFileInfo::exists(file.absoluteFilePath()))
            MoveToFreeName(file.absoluteFilePath(), dir, QStringLiteral("glog_") + stamp());
        ::sync();
    }
}

void PruneDirectory(const QString& dir, int keep)
{
    QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Time);  // newest first
    // With 53 files and a limit of 50 the three oldest go. The entry leaves the list even when the
    // removal fails, so the loop always ends.
    while (files.size() > keep) {
        QFile::remove(files.last().absoluteFilePath());
        files.removeLast();
    }
}

}  // namespace LogFiles

namespace {

QFile* gTextLog = nullptr;

QString TimeStamp(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyyMMdd-HHmmss.zzz"));
}

void WriteHeader(QTextStream& out, const QString& stamp)
{
    out << QString(LogState::kHeaderStars, QLatin1Char('*')) << '\n'
        << "create newlog version " << LogState::kHeaderVersion << ' ' << stamp << '\n';
}

void MoveFatalLog()
{
    const QString stem = QStringLiteral("logFatal")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    LogFiles::MoveToFreeName(LogFiles::TextLogPath(), LogFiles::LogDir(), stem);
}

}  // namespace

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    char letter;
    switch (type) {
    case QtWarningMsg: letter = 'W'; break;
    case QtCriticalMsg: letter = 'E'; break;
    case QtFatalMsg: letter = 'F'; break;
    case QtInfoMsg: letter = 'I'; break;
    default: letter = 'D'; break;
    }
    // Lesser messages leave before the counter is touched, so they make no gaps in the line
    // numbers.
    if (letter != 'E' && letter != 'F')
        return;

    const QDateTime now = QDateTime::currentDateTime();
    LogState::utcOffsetSeconds.storeRelaxed(now.offsetFromUtc());
    // Drawn before the lock is taken, so lines of two threads may stand in the file in another
    // order than their numbers.
    const int number = LogState::lineNumber.fetchAndAddOrdered(1);
    const QString stamp = TimeStamp(now);
    QString file;
    if (context.file) {
        file = QString::fromUtf8(context.file);
        // Keeps the part after the last slash. Without a slash lastIndexOf gives -1, and mid(0)
        // keeps the whole name.
        file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // The message text is filled in last, so a "%1" inside it is not taken for a place marker. A
    // result looks like "[E0 stamp a.cpp:40] text".
    const QString line = QStringLiteral("[%1%2 %3 %4:%5] %6")
                             .arg(QLatin1Char(letter))
                             .arg(number)
                             .arg(stamp, file)
                             .arg(context.line)
                             .arg(text);

    {
        QMutexLocker locker(&LogState::lock);
        if (!gTextLog)
            gTextLog = new QFile(LogFiles::TextLogPath());
        bool fresh = false;
        // An open file can be renamed or deleted under its handle, and writes would then follow
        // the old file. Checking the path for each line starts a new file with a header instead.
        if (QFileInfo::exists(gTextLog->fileName())) {
            if (!gTextLog->isOpen() && !gTextLog->open(QIODevice::WriteOnly | QIODevice::Append))
                return;
        } else {
            if (gTextLog->isOpen())
                gTextLog->close();
            if (!gTextLog->open(QIODevice::WriteOnly | QIODevice::Append))
                return;
            fresh = true;
        }
        QTextStream out(gTextLog);
        out.setCodec("UTF-8");
        if (fresh)
            WriteHeader(out, stamp);
        out << line << '\n';
        out.flush();
        gTextLog->flush();
    }

    if (type == QtFatalMsg) {
        {
            // Closing makes the next message open the path again. The inner scope frees the lock
            // before the rename.
            QMutexLocker locker(&LogState::lock);
            gTextLog->close();
        }
        MoveFatalLog();
    }
}

LogManager::LogManager(QObject* parent) : QObject(parent)
{
    QDir().mkpath(LogFiles::LogDir());
    // Moving comes before pruning so that the files just renamed count towards the limit.
    LogFiles::MoveAsidePreviousLogs();
    LogFiles::PruneDirectory(LogFiles::LogDir(), LogFiles::kLogDirKeep);
    LogFiles::PruneDirectory(LogFiles::StdoutDir(), LogFiles::kStdoutDirKeep);

    // glog reads these flags when it creates its files, so they are set before it starts. Zero
    // buffer seconds writes lines out at once, and the size limit is in megabytes.
    FLAGS_log_dir = LogState::kLogDir;
    FLAGS_logbufsecs = 0;
    FLAGS_max_log_size = 100;
    FLAGS_stop_logging_if_full_disk = true;
    FLAGS_logtostderr = false;
    google::SetLogFilenameExtension(".log");
    if (!google::IsGoogleLoggingInitialized()) {
        // glog keeps the pointer, so the text lives as long as the process.
        static const QByteArray program = QCoreApplication::applicationFilePath().toLatin1();
        google::InitGoogleLogging(program.constData());
    }

    LogState::utcOffsetSeconds.storeRelaxed(QDateTime::currentDateTime().offsetFromUtc());
    qInstallMessageHandler(LogMessageHandler);
    CrashHandler::Install();
}

LogManager::~LogManager() = default;
