// The real program at a simulated machine: one simulated camera looking at a
// picture file, the simulated IO board bound over "/dev/ttyS0" in a private
// mount namespace, the machine commands replaced by stand-ins. Whole machine
// cycles of the standard type, with a foreign object that raises the alarm
// and the safety door that clears it.
#include "commandshims.h"
#include "ioboardsimulator.h"
#include "recordremarks.h"
#include "roistore.h"
#include "systemparam.h"
#include "tempworkdir.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The mould as the camera sees it: a smooth plate with a few edges; with
// `object` a bright part left lying in the middle.
QImage MouldPicture(bool object)
{
    QImage image(kWidth, kHeight, QImage::Format_Indexed8);
    QVector<QRgb> gray(256);
    for (int i = 0; i < 256; ++i)
        gray[i] = qRgb(i, i, i);
    image.setColorTable(gray);
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            int v = 60 + (x + y) / 16;
            if ((x / 80 + y / 80) % 3 == 0)
                v += 25;
            if (object && x >= 280 && x < 360 && y >= 200 && y < 280)
                v = 235;
            row[x] = static_cast<uchar>(v);
        }
    }
    return image;
}

// Writes the picture the camera shows next, whole or not at all.
bool ShowPicture(const TempWorkDir& work, bool object)
{
    const QString partial = work.filePath("sim/next.bmp");
    return MouldPicture(object).save(partial) && std::rename(partial.toLocal8Bit().constData(),
                                                             work.filePath("sim/live.bmp").toLocal8Bit().constData()) == 0;
}

// Factory settings of the working folder, changed for a quick standard
// cycle: product step 0.2 s and mould step 0.3 s after it, no positioning,
// registration, re-checks, pre-cut or password; one defect ROI in the middle
// of both steps.
void PrepareSettings(const TempWorkDir& work)
{
    {
        QSqlDatabase param = QSqlDatabase::addDatabase("QSQLITE", "dbIn");
        param.setDatabaseName(work.filePath("PARAM.db"));
        ASSERT_TRUE(param.open());
        QSqlDatabase sn = QSqlDatabase::addDatabase("QSQLITE", "dbT");
        sn.setDatabaseName(work.filePath("SN.db"));
        ASSERT_TRUE(sn.open());

        SystemParam p;
        p.Load();
        p.machineType = p.nextMachineType = 0;
        p.prodDetectEnabled = 1;
        p.semiAuto = 0;
        for (int& delay : p.trigInDelay)
            delay = 0;
        p.trigInDelay[0] = 2;
        p.trigInDelay[1] = 3;
        p.debounceTime = 0;
        p.reCheckCount = 0;
        p.preCut = 0;
        p.cutClampOnMoldAlarm = 0;
        p.cutClampAfterMoldOk = 0;
        p.cutEjectorOnClamp = 0;
        p.cutEjectorOnProdAlarm = 0;
        p.cutEjectorAfterProdOk = 0;
        p.noEjectorCtrlInProd = 0;
        p.ejectorPulseOnNg = 0;
        p.okNgPulse = 0;
        p.noClampWhenStopped = 0;
        p.motionCorrect = -1;
        p.angleCorrection = 0;
        p.doorTriggersDetect = 0;
        p.openDoorClearsAlarm = 0;
        p.inputTimeout = 0;
        p.screenOffTime = 0;
        p.autoLogoutTime = 0;
        p.isPswUsed = 0;
        p.autoArea = 0;
        p.externalTrigger = 0;
        p.serialPort = 0;
        p.input4Use = 0;
        p.output4Use = 0;
        for (int i = 0; i < 4; ++i)
            p.outputInitState[i] = 0;
        ASSERT_TRUE(p.Save());

        // ROIs are kept in screen coordinates: the middle of the screen.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        RoiStore store(0);
        for (int step = 0; step < 2; ++step) {
            store.roiCount[step] = 1;
            store.shapeType[step][0] = RoiShapeRect;
            store.algorithm[step][0] = AlgoDefect;
            store.rects[step][0].rect =
                QRect(screen.width() / 5, screen.height() / 5, screen.width() * 3 / 5, screen.height() * 3 / 5);
        }
        ASSERT_TRUE(store.SaveToDb());
        param.close();
        sn.close();
    }
    QSqlDatabase::removeDatabase("dbIn");
    QSqlDatabase::removeDatabase("dbT");

    for (const char* folder : {"cammer11", "cammer12"}) {
        ASSERT_TRUE(QDir(work.path()).mkpath(folder));
        ASSERT_TRUE(MouldPicture(false).save(work.filePath(QString("%1/template0.bmp").arg(folder))));
    }
    ASSERT_TRUE(QDir(work.path()).mkpath("sim"));
    ASSERT_TRUE(ShowPicture(work, false));
    work.write("camera-simulation.json", R"({
  "mindvision": [ { "serial": "E2ECAMERA0001", "monoSensor": true, "maxWidth": 640, "maxHeight": 480,
                    "frames": { "images": ["sim/live.bmp"], "intervalMs": 40 } } ]
})");
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

bool Bit(const IoBoardSimulator& board, int bit)
{
    return (board.DrivenOutputs() >> bit) & 1;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists("/dev/ttyS0"))
            GTEST_SKIP() << "no /dev/ttyS0 to bind the simulated IO board over";
        QProcess probe;
        probe.start("unshare", {"-m", "--propagation", "private", "true"});
        if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "private mount namespaces are not allowed here (unshare -m)";
        ASSERT_TRUE(board.IsOpen());
    }
    void TearDown() override
    {
        if (monitor.state() != QProcess::NotRunning) {
            monitor.kill();
            monitor.waitForFinished(5000);
        }
    }
    void Start()
    {
        monitor.setWorkingDirectory(work.path());
        monitor.setProcessEnvironment(shims.Environment());
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        // The serial port's lock files live in /run/lock: a private one, so
        // that a program of another test holding the real port's lock does
        // not keep this one from the board.
        monitor.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                                  "/bin/mount -t tmpfs tmpfs /run/lock && /bin/mount --bind \"$0\" /dev/ttyS0 && "
                                  "exec \"$1\"",
                                  board.DevicePath(), QStringLiteral(MOULDMONITOR)});
        ASSERT_TRUE(monitor.waitForStarted(10000));
    }
    QString Output() { return QString::fromLocal8Bit(monitor.readAll()); }
    // The program with the settings of a detection run and the safety door
    // closed, started until its record says it is ready.
    void StartReadyWithTheDoorClosed()
    {
        PrepareSettings(work);
        if (HasFatalFailure())
            return;
        board.SetInput(1, true);
        Start();
        if (HasFatalFailure())
            return;
        const QString record = work.filePath("RECORD.db");
        ASSERT_TRUE(
            WaitFor([&] { return RecordRemarks(record).contains("The system is ready, there is 1 cameras"); }, 20000))
            << Output().toStdString() << RecordRemarks(record).join('|').toStdString();
    }

    WidgetApplicationFirst app;
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    CommandShims shims;
    IoBoardSimulator board;
    QProcess monitor;
};

TEST_F(EndToEndTest, CyclesHoldAndReleaseTheMachineAndAForeignObjectStopsItUntilTheDoorClears)
{
    StartReadyWithTheDoorClosed();
    if (HasFatalFailure())
        return;
    const QString record = work.filePath("RECORD.db");
    // The program polls the board.
    ASSERT_TRUE(WaitFor([&] { return !board.Commands().isEmpty(); })) << "the IO link never reached the board";
    // Detection runs: clamp and ejector free between cycles. A cycle that
    // came before the camera's first pictures would be judged on an empty
    // frame (and stop the machine): give the camera a moment.
    ASSERT_TRUE(WaitFor([&] { return !Bit(board, 0) && !Bit(board, 1) && !Bit(board, 2); }));
    QThread::msleep(1500);

    // A good cycle: mould open holds both, the product step frees the
    // ejector, the mould step the clamp.
    board.SetInput(0, true);
    EXPECT_TRUE(WaitFor([&] { return Bit(board, 0) && Bit(board, 1); }, 2000));
    EXPECT_TRUE(WaitFor([&] { return Bit(board, 0) && !Bit(board, 1); }, 3000)) << RecordRemarks(record).join('|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return !Bit(board, 0) && !Bit(board, 1); }, 3000));
    EXPECT_FALSE(Bit(board, 2));
    board.SetInput(0, false);

    // Something is left in the mould: the next cycle stops with the alarm
    // and the machine held.
    ASSERT_TRUE(ShowPicture(work, true));
    QThread::msleep(300);
    board.SetInput(0, true);
    EXPECT_TRUE(WaitFor([&] { return Bit(board, 2) && Bit(board, 0); }, 3000));
    EXPECT_TRUE(WaitFor([&] { return RecordRemarks(record).contains("Camera 1 Alarm"); }, 3000))
        << RecordRemarks(record).join('|').toStdString();
    QThread::msleep(500);
    EXPECT_TRUE(Bit(board, 0)) << "the clamp must stay held while the alarm stands";
    EXPECT_TRUE(Bit(board, 2));

    // The operator opens the door (the alarm output goes), takes the part
    // out and closes it: the re-check passes and the cycle completes.
    board.SetInput(1, false);
    EXPECT_TRUE(WaitFor([&] { return !Bit(board, 2); }, 2000));
    EXPECT_TRUE(Bit(board, 0));
    ASSERT_TRUE(ShowPicture(work, false));
    QThread::msleep(300);
    board.SetInput(1, true);
    EXPECT_TRUE(WaitFor([&] { return !Bit(board, 0) && !Bit(board, 1) && !Bit(board, 2); }, 4000));

    EXPECT_EQ(monitor.state(), QProcess::Running) << Output().toStdString();
    EXPECT_TRUE(shims.Recorded().filter("reboot").isEmpty());
}

// A parameter file cut short (a power cut while it was written): its restore
// message waits for the operator, and all that time the board is polled
// and told to hold the clamp; nothing is restarted before the answer.
TEST_F(EndToEndTest, ADamagedParameterFileHoldsTheClampWhileItsRestoreMessageWaits)
{
    const QByteArray sound = work.read("PARAM.db");
    work.write("PARAM.db", sound.left(sound.size() / 2));
    Start();
    ASSERT_TRUE(WaitFor([&] { return !board.Commands().isEmpty(); }, 20000))
        << "the IO link never reached the board " << Output().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Bit(board, 0); }, 5000)) << "the clamp is not held";
    QThread::msleep(2000);
    EXPECT_TRUE(Bit(board, 0));
    // From the first command on, no output word the board was given let the
    // clamp free.
    int polls = 0;
    int outputWords = 0;
    for (const IoBoardSimulator::Command& c : board.Commands()) {
        polls += c.command == 2 ? 1 : 0;
        if (c.command == 1) {
            ++outputWords;
            EXPECT_TRUE(c.value & 1) << "output word " << c.value << " frees the clamp";
        }
    }
    EXPECT_GT(outputWords, 0);
    EXPECT_GT(polls, 20) << "the board is not polled while the message waits";
    EXPECT_TRUE(shims.Recorded().filter("reboot").isEmpty());
    EXPECT_EQ(monitor.state(), QProcess::Running) << Output().toStdString();
}

// The camera's stream stalls while the camera stays present (its picture
// file turned into a FIFO that a writer holds open and silent). The next
// cycle cannot be judged on a picture of its own: the clamp stays held, the
// camera is named, and after a second the camera is taken as lost. Once
// pictures come again the camera is back, and the door clears the alarm
// with a re-check on a new picture.
TEST_F(EndToEndTest, AStalledCameraHoldsTheMachineUntilItDeliversAgainAndTheDoorClears)
{
    StartReadyWithTheDoorClosed();
    if (HasFatalFailure())
        return;
    const QString record = work.filePath("RECORD.db");
    ASSERT_TRUE(WaitFor([&] { return !Bit(board, 0) && !Bit(board, 1) && !Bit(board, 2); }));
    QThread::msleep(1500);

    const QByteArray live = work.filePath("sim/live.bmp").toLocal8Bit();
    const QByteArray fifo = work.filePath("sim/live.fifo").toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    ASSERT_EQ(std::rename(fifo.constData(), live.constData()), 0);
    int writer = -1;
    QDeadlineTimer held(5000);
    while (writer < 0 && !held.hasExpired()) {
        writer = open(live.constData(), O_WRONLY | O_NONBLOCK);
        if (writer < 0)
            QThread::msleep(1);
    }
    ASSERT_GE(writer, 0) << "the camera never read its picture file";
    QThread::msleep(200);

    board.SetInput(0, true);
    EXPECT_TRUE(WaitFor([&] { return RecordRemarks(record).contains("Camera 1 No Frame"); }, 3000))
        << RecordRemarks(record).join('|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return RecordRemarks(record).contains("The 1th Camera Lost, 1"); }, 3000))
        << RecordRemarks(record).join('|').toStdString();
    QThread::msleep(1000);
    EXPECT_TRUE(Bit(board, 0)) << "the clamp must stay held while the camera is silent";
    EXPECT_EQ(RecordRemarks(record).filter("Camera Lost").size(), 1);

    ASSERT_TRUE(ShowPicture(work, false));
    close(writer);
    EXPECT_TRUE(WaitFor([&] { return RecordRemarks(record).contains("Camera Restart"); }, 5000))
        << RecordRemarks(record).join('|').toStdString();
    EXPECT_TRUE(Bit(board, 0)) << "the alarm of the cycle without a picture stands";

    board.SetInput(0, false);
    board.SetInput(1, false);
    EXPECT_TRUE(WaitFor([&] { return !Bit(board, 2); }, 2000));
    QThread::msleep(300);
    board.SetInput(1, true);
    EXPECT_TRUE(WaitFor([&] { return !Bit(board, 0) && !Bit(board, 1) && !Bit(board, 2); }, 4000))
        << RecordRemarks(record).join('|').toStdString();
    EXPECT_EQ(monitor.state(), QProcess::Running) << Output().toStdString();
}

}  // namespace
