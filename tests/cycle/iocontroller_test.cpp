#include "globals.h"
#include "iocontroller.h"
#include "ioboardsimulator.h"
#include "logcollector.h"
#include "systemparam.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <glog/logging.h>

#include <memory>

namespace {

using Command = IoBoardSimulator::Command;

class IoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        if (!gIoMutex)
            CreateProcessLocks();
        gSystemParam = &param;
        gIoInputs = 0;
        gIoOutputs = 0;
        gSafetyDoorOpened = false;
    }
    void TearDown() override
    {
        io.StopForTest();
        gSystemParam = nullptr;
    }
    void SetBoardInputs(quint32 bits)
    {
        QMutexLocker locker(gIoMutex);
        gIoInputs = bits;
    }
    // Calls InputEdge until it reports the edge or the time is up.
    bool WaitForEdge(int index, int timeoutMs = 3000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (io.InputEdge(index))
                return true;
            QThread::msleep(1);
        }
        return false;
    }
    int CountOf(int command) const
    {
        int n = 0;
        for (const Command& c : board->Commands())
            n += c.command == command;
        return n;
    }
    void StartOnBoard()
    {
        board = std::make_unique<IoBoardSimulator>();
        ASSERT_TRUE(board->IsOpen());
        SetIOSerialPortPathForTest(board->DevicePath());
        io.Start();
    }

    SystemParam param;
    IOController io;
    std::unique_ptr<IoBoardSimulator> board;
};

// ---- the controller's own logic --------------------------------------

TEST_F(IoTest, PolarityInvertsTheDrivenLevel)
{
    param.outputInitState[0] = 1;
    io.SetOutput(0, 1);
    EXPECT_EQ(io.GetBit(1, 0), 0);
    io.SetOutput(0, 0);
    EXPECT_EQ(io.GetBit(1, 0), 1);
    io.SetOutput(1, 5);  // any non-zero value is active
    EXPECT_EQ(io.GetBit(1, 1), 1);
}

TEST_F(IoTest, ReserveOutputTakesOverTheSignalOfTheOutputItStandsFor)
{
    param.output4Use = 3;  // output 3 repeats output 2
    io.SetOutput(2, 1);
    EXPECT_EQ(io.GetBit(1, 3), 1);
    EXPECT_EQ(io.GetBit(1, 2), 0);
    io.SetOutput(3, 0);  // output 3 itself is still driven directly
    EXPECT_EQ(io.GetBit(1, 3), 0);
    param.outputInitState[2] = 1;
    io.SetOutput(2, 1);  // polarity of the named output applies
    EXPECT_EQ(io.GetBit(1, 3), 0);
    EXPECT_EQ(io.GetBit(1, 2), 0);
}

TEST_F(IoTest, OutputsReachTheSharedWordOnlyThroughSendOutputs)
{
    io.SetOutput(4, 1);
    EXPECT_EQ(gIoOutputs, 0u);
    io.SendOutputs();
    EXPECT_EQ(gIoOutputs, 1u << 4);
    io.ResetOutputs();
    EXPECT_EQ(io.outputs, 0u);
}

TEST_F(IoTest, SpareInputStandsInForTheInputItReplaces)
{
    const struct {
        int use;
        int target;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}};
    for (const auto& c : cases) {
        IOController fresh;
        param.input4Use = c.use;
        SetBoardInputs(1u << 3);
        EXPECT_TRUE(fresh.InputEdge(c.target)) << c.use;
        EXPECT_EQ(fresh.GetBit(0, c.target), 1) << c.use;
        SetBoardInputs(1u << c.target);  // the replaced input's own level no longer counts
        fresh.InputEdge(c.target);
        EXPECT_EQ(fresh.GetBit(0, c.target), 0) << c.use;
    }
}

TEST_F(IoTest, AnEdgeCountsOnceAndAnInputActiveAtStartCountsAtTheFirstCall)
{
    SetBoardInputs(1u << 0);
    EXPECT_TRUE(io.InputEdge(0));
    EXPECT_FALSE(io.InputEdge(0));
    SetBoardInputs(0);
    EXPECT_FALSE(io.InputEdge(0));
    SetBoardInputs(1u << 0);
    EXPECT_TRUE(io.InputEdge(0));
}

TEST_F(IoTest, OpeningTheDoorWithdrawsTheAlarmExceptOnTwoMouldMachines)
{
    const struct {
        int machineType;
        bool acts;
    } cases[] = {{0, true}, {3, true}, {4, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        IOController fresh;
        param.machineType = c.machineType;
        gSafetyDoorOpened = false;
        fresh.SetOutput(2, 1);
        fresh.SendOutputs();
        SetBoardInputs(1u << 1);
        fresh.InputEdge(1);  // door closed
        SetBoardInputs(0);
        fresh.InputEdge(0);  // a lower input's call sees the opening too
        EXPECT_EQ(gSafetyDoorOpened, c.acts) << c.machineType;
        EXPECT_EQ(fresh.GetBit(1, 2), c.acts ? 0 : 1) << c.machineType;
        EXPECT_EQ(gIoOutputs & (1u << 2), c.acts ? 0u : 1u << 2) << c.machineType;
    }
}

TEST_F(IoTest, OpeningTheDoorWithdrawsAnInvertedOrRemappedAlarmToo)
{
    param.outputInitState[2] = 1;  // the alarm idles high
    io.SetOutput(2, 1);           // alarm on: bit 2 low
    ASSERT_EQ(io.GetBit(1, 2), 0);
    SetBoardInputs(1u << 1);
    io.InputEdge(1);
    SetBoardInputs(0);
    io.InputEdge(1);
    EXPECT_EQ(io.GetBit(1, 2), 1);  // back to idle

    IOController remapped;
    param.outputInitState[2] = 0;
    param.output4Use = 3;
    remapped.SetOutput(2, 1);
    ASSERT_EQ(remapped.GetBit(1, 3), 1);
    SetBoardInputs(1u << 1);
    remapped.InputEdge(1);
    SetBoardInputs(0);
    remapped.InputEdge(1);
    EXPECT_EQ(remapped.GetBit(1, 3), 0);
}

TEST(CheckSumTest, IsTheWrappingSumOfTheFirstBytes)
{
    const quint8 bytes[] = {0x5F, 0x01, 0xFF, 0x01, 0x60};
    EXPECT_EQ(CheckSum8(bytes, 0), 0);
    EXPECT_EQ(CheckSum8(bytes, 1), 0x5F);
    EXPECT_EQ(CheckSum8(bytes, 4), static_cast<quint8>(0x5F + 0x01 + 0xFF + 0x01));
}

// ---- the real thread on a pseudo-terminal ----------------------------

TEST_F(IoTest, InputsArriveAndOutputsReachTheBoardThroughTheEcho)
{
    StartOnBoard();
    board->SetInput(0, true);
    EXPECT_TRUE(WaitForEdge(0));

    io.SetOutput(0, 1);
    io.SetOutput(5, 1);
    io.SendOutputs();
    const Command set = board->WaitForCommand([](const Command& c) { return c.command == 1; }, 3000);
    ASSERT_EQ(set.command, 1);
    EXPECT_EQ(set.value, (1 << 0) | (1 << 5));
    EXPECT_EQ(board->DrivenOutputs(), (1 << 0) | (1 << 5));

    // Once the echo matches, the board gets polls only (a report already on
    // its way with the old echo may still draw one repeat).
    QThread::msleep(100);
    const int settled = CountOf(1);
    EXPECT_LE(settled, 2);
    QThread::msleep(200);
    EXPECT_EQ(CountOf(1), settled);
    EXPECT_EQ(board->InvalidFrames(), 0);
}

TEST_F(IoTest, ALostSetCommandIsRepeatedWhileTheEchoDiffers)
{
    StartOnBoard();
    io.SetOutput(2, 1);
    io.SendOutputs();
    board->WaitForCommand([](const Command& c) { return c.command == 1; }, 3000);
    board->ClearCommands();
    // The board keeps reporting the old outputs. Reports that arrive in the
    // same pass share one repeat, so the count of repeats is not fixed.
    board->OverrideEcho(0, -1);
    const Command third = board->WaitForCommand(
        [n = 0](const Command& c) mutable { return c.command == 1 && ++n == 3; }, 5000);
    EXPECT_EQ(third.value, 1 << 2);
    board->OverrideEcho(0, 0);  // then the echo is right again: no more
    QThread::msleep(100);
    const int settled = CountOf(1);
    QThread::msleep(200);
    EXPECT_EQ(CountOf(1), settled);
    EXPECT_EQ(board->DrivenOutputs(), 1 << 2);
}

// Outputs 8 and 9 lie in the echo's second byte: a difference there alone
// must still send the wanted word.
TEST_F(IoTest, TheEchoIsComparedOnAllTenBits)
{
    StartOnBoard();
    io.SetOutput(8, 1);
    io.SendOutputs();
    const Command set = board->WaitForCommand([](const Command& c) { return c.command == 1; }, 3000);
    EXPECT_EQ(set.command, 1);
    EXPECT_EQ(set.value, 1 << 8);
    EXPECT_EQ(board->DrivenOutputs(), 1 << 8);

    // The board reports bit 9 on, which nothing wants.
    board->ClearCommands();
    board->OverrideEcho((1 << 8) | (1 << 9), -1);
    const Command repeat = board->WaitForCommand([](const Command& c) { return c.command == 1; }, 3000);
    EXPECT_EQ(repeat.command, 1);
    EXPECT_EQ(repeat.value, 1 << 8);
    board->OverrideEcho(0, 0);
}

// A board that stops answering is noted once, however long it stays
// silent, and once when it answers again; an output change made meanwhile
// reaches it then through the echo.
TEST_F(IoTest, ASilentBoardIsLoggedOnceAndAgainWhenItAnswers)
{
    const QString silent = QStringLiteral("IO board silent");
    const QString again = QStringLiteral("IO board answers again");
    LogCollector log;
    StartOnBoard();
    board->SetInput(0, true);
    ASSERT_TRUE(WaitForEdge(0));
    EXPECT_EQ(log.Count(silent), 0);

    board->SetAnswering(false);
    ASSERT_TRUE(log.WaitFor(silent, 5000));
    QThread::msleep(1500);  // silent for well over another second
    EXPECT_EQ(log.Count(silent), 1);
    EXPECT_EQ(log.Count(again), 0);
    io.SetOutput(0, 1);
    io.SendOutputs();

    board->SetAnswering(true);
    ASSERT_TRUE(log.WaitFor(again, 5000));
    const Command set = board->WaitForCommand([](const Command& c) { return c.command == 1; }, 3000);
    EXPECT_EQ(set.value, 1 << 0);
    EXPECT_EQ(board->DrivenOutputs(), 1 << 0);
    QThread::msleep(300);
    EXPECT_EQ(log.Count(silent), 1);
    EXPECT_EQ(log.Count(again), 1);
}

TEST_F(IoTest, AReportSplitOverTwoReadsIsRecognised)
{
    StartOnBoard();
    board->SetInput(1, true);
    board->SplitNextReport(5);
    EXPECT_TRUE(WaitForEdge(1));
}

TEST_F(IoTest, DamagedFramesAndGarbageNeverSetAnInput)
{
    StartOnBoard();
    board->SetAnswering(false);
    QThread::msleep(30);
    QByteArray wrongSum = IoBoardSimulator::ReportFrame(2, 0x3FF, 0);
    wrongSum[6] = static_cast<char>(wrongSum[6] ^ 0x40);
    QByteArray wrongEnd = IoBoardSimulator::ReportFrame(2, 0x3FF, 0);
    wrongEnd[7] = 0x00;
    const QByteArray foreign = IoBoardSimulator::ReportFrame(7, 0x3FF, 0x3FF);  // valid, unknown type
    const QByteArray values = IoBoardSimulator::ValueFrame(3, 0xFFFFFFFF);
    board->SendRaw(wrongSum + wrongEnd + foreign + values + QByteArray(1500, '\x5F'));
    QThread::msleep(100);
    {
        QMutexLocker locker(gIoMutex);
        EXPECT_EQ(gIoInputs, 0u);
    }
    EXPECT_EQ(CountOf(1), 0);

    // The scanner finds the next valid frame, behind a garbage byte.
    board->SendRaw(QByteArray(1, '\x17') + IoBoardSimulator::ReportFrame(2, 1u << 4, 0));
    EXPECT_TRUE(WaitForEdge(4));
    EXPECT_EQ(io.GetBit(0, 0), 0);
}

TEST_F(IoTest, TwoReportsWithOnlyTheFirstEchoWrongGiveOneSetCommand)
{
    StartOnBoard();
    board->SetAnswering(false);
    QThread::msleep(30);
    board->ClearCommands();
    board->SendRaw(IoBoardSimulator::ReportFrame(2, 0, 0x1) + IoBoardSimulator::ReportFrame(2, 0, 0));
    board->WaitForCommand([](const Command& c) { return c.command == 1; }, 1000);
    QThread::msleep(100);
    EXPECT_EQ(CountOf(1), 1);
}

TEST_F(IoTest, EveryPassSendsOnePollWithCommandsThreeAndFourOnSchedule)
{
    StartOnBoard();
    // The board's answers are not needed for the schedule.
    board->SetAnswering(false);
    const Command again = board->WaitForCommand(
        [n = 0](const Command& c) mutable { return c.command == 3 && ++n == 2; }, 10000);
    ASSERT_EQ(again.command, 3);
    QList<int> polls;
    for (const Command& c : board->Commands())
        if (c.command != 1)
            polls << c.command;
    ASSERT_GE(polls.size(), 410);
    EXPECT_EQ(polls[198], 2);
    EXPECT_EQ(polls[199], 3);  // pass 200
    EXPECT_EQ(polls[209], 4);  // pass 210
    EXPECT_EQ(polls[210], 2);  // pass 211
    EXPECT_EQ(polls[409], 3);  // pass 410
    // Passes 1..210 carry 208 plain polls; 211..410 another 199 before the next command 3.
    EXPECT_EQ(polls.mid(0, 210).count(2), 208);
    EXPECT_EQ(polls.mid(0, 410).count(2), 407);
}

TEST_F(IoTest, APortThatCannotBeOpenedLeavesTheScheduleRunningAndTheInputsZero)
{
    SetIOSerialPortPathForTest("/nonexistent/ttyS9");
    io.Start();
    QDeadlineTimer deadline(3000);
    while (gPollCounter < 20 && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_GE(gPollCounter, 20);
    EXPECT_FALSE(io.InputEdge(0));
    EXPECT_EQ(gIoInputs, 0u);
}

}  // namespace
