#include "commandshims.h"
#include "tempworkdir.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

// The real program, started in a fresh copy of the working folder with the
// machine commands replaced by recording stand-ins.
TEST(ProgramTest, StartsWithoutPanelDeviceAndStopsTheOutsideProgramsWhenNetworkingIsOff)
{
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    CommandShims shims;
    QProcess monitor;
    monitor.setWorkingDirectory(work.path());
    monitor.setProcessEnvironment(shims.Environment());
    monitor.start(QStringLiteral(MOULDMONITOR), QStringList());
    ASSERT_TRUE(monitor.waitForStarted(10000));

    const QStringList expected = {"killall -9 pynet_monitor", "killall -9 hls_avmn"};
    QDeadlineTimer deadline(20000);
    while (shims.Recorded().size() < expected.size() && !deadline.hasExpired()
           && monitor.state() == QProcess::Running)
        QThread::msleep(50);
    EXPECT_EQ(shims.Recorded(), expected);

    // Still up and showing its window a moment later.
    EXPECT_FALSE(monitor.waitForFinished(1500)) << monitor.readAllStandardError().toStdString();
    EXPECT_EQ(monitor.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(work.filePath("cnt_net/workspace/LOG/log.txt")));

    monitor.kill();
    monitor.waitForFinished(5000);
}

}  // namespace
