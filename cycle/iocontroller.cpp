#include "iocontroller.h"

#include "globals.h"
#include "machinetype.h"
#include "systemparam.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSerialPort>

#include <glog/logging.h>

IOController* gIoController = nullptr;
quint32 gIoInputs = 0;
quint32 gIoOutputs = 0;
quint8 gRxChunk[1024];
quint8 gRxBuf[1024];
// After a scan at most seven bytes remain, possibly the beginning of a report whose rest is still
// to come.
int gRxFill = 0;
int gPollCounter = 0;
QSerialPort* gSerialPort = nullptr;

namespace {

constexpr quint8 kFrameStart = 0x5F;
constexpr quint8 kFrameEnd = 0xF5;
constexpr int kReportSize = 8;
constexpr int kPollPeriodMs = 5;
constexpr quint32 kTenBits = 0x3FF;

QString gPortPathOverride;

// Creates and opens the port in the thread that will drive it: a serial
// port object moves data only in the thread that owns it.
void OpenIOSerialPort(const QString& path)
{
    gSerialPort = new QSerialPort;
    gSerialPort->setPortName(path);
    if (!gSerialPort->open(QIODevice::ReadWrite)) {
        LOG(INFO) << "IO board port " << path.toStdString() << " not opened: "
                  << gSerialPort->errorString().toStdString();
        return;
    }
    gSerialPort->setBaudRate(QSerialPort::Baud115200);
    gSerialPort->setDataBits(QSerialPort::Data8);
    gSerialPort->setParity(QSerialPort::NoParity);
    gSerialPort->setStopBits(QSerialPort::OneStop);
    gSerialPort->setFlowControl(QSerialPort::NoFlowControl);
}

bool PortOpen() { return gSerialPort && gSerialPort->isOpen(); }

// Appends what the port holds (at most one chunk) to the frame buffer;
// what does not fit is dropped.
void Receive()
{
    if (!PortOpen())
        return;
    // The thread runs no event loop, so this call, with no waiting time, is what lets Qt fetch the
    // bytes that have arrived.
    gSerialPort->waitForReadyRead(0);
    const qint64 waiting = gSerialPort->bytesAvailable();
    if (waiting <= 0)
        return;
    const qint64 n = gSerialPort->read(reinterpret_cast<char*>(gRxChunk),
                                       qMin<qint64>(waiting, sizeof gRxChunk));
    for (qint64 i = 0; i < n && gRxFill < static_cast<int>(sizeof gRxBuf); ++i)
        gRxBuf[gRxFill++] = gRxChunk[i];
}

struct ScanResult {
    bool mismatch = false;     // a report's output echo differed from the wanted word
    bool inputReport = false;  // at least one valid input report was handled
};

// Scans the frame buffer for report frames.
ScanResult ScanReports(quint32 wanted)
{
    ScanResult result;
    int pos = 0;
    while (gRxFill - pos >= kReportSize) {
        const quint8* f = gRxBuf + pos;
        if (f[0] != kFrameStart || f[6] != CheckSum8(f, 6) || f[7] != kFrameEnd) {
            // Just one byte is given up, so a report that begins inside a false start is still
            // found: with 5F 5F 02 the first position fails and the second can match.
            ++pos;
            continue;
        }
        if (f[1] == 2) {
            // The low eight bits come from one byte and the high two from the next: 0x05 and 0x02
            // give 0x205, so inputs 0, 2 and 9 are on.
            const quint32 in = f[2] | (quint32(f[3] & 0x03) << 8);
            const quint32 echo = f[4] | (quint32(f[5] & 0x03) << 8);
            {
                QMutexLocker locker(gIoMutex);
                gIoInputs = in;
            }
            // Bits above the ten that the echo carries are masked off; set in the wanted word,
            // they would count as a difference in each report.
            if (echo != (wanted & kTenBits))
                result.mismatch = true;
            result.inputReport = true;
        }
        pos += kReportSize;
    }
    const int rest = gRxFill - pos;
    for (int i = 0; i < rest; ++i)
        gRxBuf[i] = gRxBuf[pos + i];
    gRxFill = rest;
    return result;
}

// Notes once when the board stops sending input reports and once when it
// sends them again: while it is silent the inputs keep their last level and
// no output change reaches it.
class SilenceWatch {
public:
    explicit SilenceWatch(const QString& path) : path_(path.toStdString()) { sinceReport_.start(); }
    void Pass(bool inputReport)
    {
        if (inputReport) {
            if (silent_)
                LOG(WARNING) << "IO board answers again on " << path_;
            silent_ = false;
            sinceReport_.restart();
        } else if (!silent_ && sinceReport_.hasExpired(kSilentMs)) {
            LOG(WARNING) << "IO board silent: no input report for " << kSilentMs << " ms on "
                         << path_;
            silent_ = true;
        }
    }

private:
    static constexpr qint64 kSilentMs = 1000;
    std::string path_;
    QElapsedTimer sinceReport_;
    bool silent_ = false;
};

}  // namespace

quint8 CheckSum8(const quint8* data, int n)
{
    quint8 sum = 0;
    for (int i = 0; i < n; ++i)
        sum = static_cast<quint8>(sum + data[i]);
    return sum;
}

void SendIOCommand(int command, int value)
{
    // The value goes low byte first: command 1 with value 0x105 becomes 5F 01 05 01 66 F5, where
    // 66 is the sum of the first four bytes.
    quint8 frame[6] = {kFrameStart, static_cast<quint8>(command), static_cast<quint8>(value & 0xFF),
                       static_cast<quint8>((value >> 8) & 0xFF), 0, kFrameEnd};
    frame[4] = CheckSum8(frame, 4);
    if (!PortOpen())
        return;
    gSerialPort->write(reinterpret_cast<const char*>(frame), sizeof frame);
    // write() may only queue the bytes; with no event loop in this thread, waiting here gets them
    // sent.
    gSerialPort->waitForBytesWritten(kPollPeriodMs);
}

QString IOSerialPortPath()
{
    if (!gPortPathOverride.isEmpty())
        return gPortPathOverride;
    return QStringLiteral("/dev/ttyS%1").arg(gSerialPortNo);
}

void SetIOSerialPortPathForTest(const QString& path)
{
    gPortPathOverride = path;
}

void IOThread::run()
{
    OpenIOSerialPort(portPath);
    SilenceWatch silence(portPath);
    while (!stopRequested.load()) {
        quint32 wanted;
        {
            QMutexLocker locker(gIoMutex);
            wanted = gIoOutputs;
        }
        Receive();
        ScanResult scan;
        if (gRxFill >= kReportSize)
            scan = ScanReports(wanted);
        if (scan.mismatch)
            SendIOCommand(1, static_cast<int>(wanted));
        silence.Pass(scan.inputReport);

        ++gPollCounter;
        if (gPollCounter == 200) {
            SendIOCommand(3, 0);
        } else if (gPollCounter == 210) {
            SendIOCommand(4, 0);
            gPollCounter = 0;
        } else {
            SendIOCommand(2, 0);
        }
        msleep(kPollPeriodMs);
    }
    delete gSerialPort;
    gSerialPort = nullptr;
}

void IOController::Start()
{
    ioThread = new IOThread;
    // Taken here: the start-up copies of the settings follow while the
    // thread opens the port.
    ioThread->portPath = IOSerialPortPath();
    inputs = 0;
    gRxFill = 0;
    gPollCounter = 0;
    ResetOutputs();
    SendOutputs();
    // The port is opened first thing in the thread, before its first pass.
    ioThread->start(QThread::InheritPriority);
}

void IOController::SetOutput(int index, int value)
{
    if (index < 0 || index > 8)
        return;
    int level = value || (index == 0 && clampKeptHeld) ? 1 : 0;
    if (gSystemParam->outputInitState[index] == 1)
        level ^= 1;
    const int remap = gSystemParam->output4Use;
    const int bit = (remap != 0 && remap == index + 1) ? 3 : index;
    if (level)
        outputs |= 1u << bit;
    else
        outputs &= ~(1u << bit);
}

void IOController::KeepClampHeld()
{
    clampKeptHeld = true;
    SetOutput(0, 1);
    SendOutputs();
}

void IOController::ResetOutputs()
{
    for (int i = 0; i <= 8; ++i)
        SetOutput(i, 0);
}

void IOController::SendOutputs()
{
    QMutexLocker locker(gIoMutex);
    gIoOutputs = outputs;
}

int IOController::GetBit(int kind, int index) const
{
    if (index < 0 || index > 31)
        return 0;
    const quint32 word = kind == 1 ? outputs : inputs;
    return (word >> index) & 1u;
}

bool IOController::InputEdge(int index)
{
    quint32 in;
    {
        QMutexLocker locker(gIoMutex);
        in = gIoInputs;
    }
    // A non-zero input4Use puts input 3 in the place of input 0, 1 or 2: with 2, bit 3 is copied
    // over bit 1, so the door test below sees the level of input 3.
    const int use = gSystemParam->input4Use;
    if (use != 0) {
        const int target = use == 1 ? 0 : use == 2 ? 1 : 2;
        in = (in & ~(1u << target)) | (((in >> 3) & 1u) << target);
    }
    inputs = in;

    const bool valid = index >= 0 && index < 16;
    const int level = valid ? static_cast<int>((in >> index) & 1u) : 0;
    const bool edge = valid && !prevInput[index] && level;

    // prevInput[1] is refreshed by a call with index 1, after this test. Until such a call comes,
    // an open door withdraws the alarm again on each call, whatever index was asked for.
    if (!TwoMoulds(gSystemParam->machineType) && prevInput[1] && !((in >> 1) & 1u)) {
        // The door has been opened: the alarm output is withdrawn, whatever
        // its polarity or remap.
        SetOutput(2, 0);
        SendOutputs();
        gSafetyDoorOpened = true;
    }
    if (valid)
        prevInput[index] = level;
    return edge;
}

void IOController::StopForTest()
{
    if (!ioThread)
        return;
    ioThread->stopRequested = true;
    ioThread->wait();
    delete ioThread;
    ioThread = nullptr;
}
