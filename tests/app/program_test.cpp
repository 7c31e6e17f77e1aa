#include "commandshims.h"
#include "systemparam.h"
#include "tempworkdir.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QThread>

namespace {

// The highest IO board port number the settings allow whose device does not
// exist on this machine, or -1.
int AbsentSerialPort()
{
    for (int n = 100; n >= 0; --n)
        if (!QFileInfo::exists(QStringLiteral("/dev/ttyS%1").arg(n)))
            return n;
    return -1;
}

// Points the IO board of the working folder at serial port `port`.
bool SetSerialPort(const TempWorkDir& work, int port)
{
    bool saved = false;
    {
        QSqlDatabase param = QSqlDatabase::addDatabase("QSQLITE", "dbIn");
        param.setDatabaseName(work.filePath("PARAM.db"));
        QSqlDatabase sn = QSqlDatabase::addDatabase("QSQLITE", "dbT");
        sn.setDatabaseName(work.filePath("SN.db"));
        if (param.open() && sn.open()) {
            SystemParam p;
            p.Load();
            p.serialPort = port;
            saved = p.Save();
        }
        param.close();
        sn.close();
    }
    QSqlDatabase::removeDatabase("dbIn");
    QSqlDatabase::removeDatabase("dbT");
    return saved;
}

// Whether one of glog's files in the working folder holds `text`.
bool GlogHolds(const TempWorkDir& work, const QByteArray& text)
{
    QDirIterator it(work.filePath("cnt_net/workspace/LOG"), {"*.log*"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

// The real program, started in a fresh copy of the working folder with the
// machine commands replaced by recording stand-ins and its IO board on a
// serial port that does not exist here, so that it opens no real device.
TEST(ProgramTest, StartsWithoutPanelDeviceAndStopsTheOutsideProgramsWhenNetworkingIsOff)
{
    const int port = AbsentSerialPort();
    if (port < 0)
        GTEST_SKIP() << "every serial port /dev/ttyS0 .. /dev/ttyS100 exists here";
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    ASSERT_TRUE(SetSerialPort(work, port));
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

    // The board link took the port of the settings.
    const QByteArray portNote = QStringLiteral("IO board port /dev/ttyS%1 not opened").arg(port).toLatin1();
    QDeadlineTimer logged(20000);
    while (!GlogHolds(work, portNote) && !logged.hasExpired() && monitor.state() == QProcess::Running)
        QThread::msleep(50);
    EXPECT_TRUE(GlogHolds(work, portNote)) << portNote.toStdString();

    // Still up and showing its window a moment later.
    EXPECT_FALSE(monitor.waitForFinished(1500)) << monitor.readAllStandardError().toStdString();
    EXPECT_EQ(monitor.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(work.filePath("cnt_net/workspace/LOG/log.txt")));

    monitor.kill();
    monitor.waitForFinished(5000);
}

}  // namespace
