// The helper with which run.sh starts Xvfb when there is no display.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

struct Started {
    int display = -1;
    pid_t pid = 0;
};

Started StartXvfb()
{
    QProcess script;
    script.start("bash", {MOULD_SOURCE_DIR "/scripts/start-xvfb.sh", "320x240x24"});
    Started started;
    if (!script.waitForFinished(30000) || script.exitCode() != 0)
        return started;
    const QStringList words = QString::fromLocal8Bit(script.readAllStandardOutput()).split(' ');
    if (words.size() == 2) {
        started.display = words[0].toInt();
        started.pid = static_cast<pid_t>(words[1].trimmed().toLongLong());
    }
    return started;
}

bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

void Stop(const Started& started)
{
    if (started.pid <= 0)
        return;
    ::kill(started.pid, SIGTERM);
    QDeadlineTimer deadline(5000);
    while (Alive(started.pid) && !deadline.hasExpired())
        QThread::msleep(20);
}

// A display already taken (here by the first start) is passed over: each
// start gets a display of its own and says which.
TEST(StartXvfbTest, EachStartTakesAFreeDisplayAndNamesIt)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const Started first = StartXvfb();
    const Started second = StartXvfb();
    EXPECT_GE(first.display, 77);
    EXPECT_GE(second.display, 77);
    EXPECT_NE(first.display, second.display);
    for (const Started& s : {first, second}) {
        EXPECT_TRUE(Alive(s.pid)) << ":" << s.display;
        EXPECT_TRUE(QFileInfo(QStringLiteral("/tmp/.X11-unix/X%1").arg(s.display)).exists()) << ":" << s.display;
    }
    Stop(first);
    Stop(second);
}

}  // namespace
