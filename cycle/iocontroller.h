#pragma once

#include <QString>
#include <QThread>
#include <QtGlobal>

#include <atomic>

class QSerialPort;
class IOThread;

// The IO board link. The board reports its inputs and the outputs it
// drives every poll; the monitor's wanted output word reaches the board as
// a "set outputs" command whenever that echo differs from it.
//
// Output bits: 0 allow clamp, 1 allow ejector, 2 alarm, 3 reserve, 4-7 the
// NG outputs, 8 a further output. All operations run in the GUI thread.
class IOController {
public:
    // Opens the port, resets and publishes the outputs and starts the poll
    // thread. Called once.
    void Start();

    // Sets output `index` (0..8) active (value non-zero) or inactive, with
    // that output's polarity and the reserve-output remap applied. Takes
    // effect on the board only after SendOutputs.
    void SetOutput(int index, int value);
    void ResetOutputs();
    // From now on output 0 stays active whatever is asked of it: a restart
    // has been started and nothing is judged any more until it comes.
    void KeepClampHeld();
    // Publishes the output word to the IO thread.
    void SendOutputs();

    // Kind 1: bit `index` of the driven output word; kind 0: bit `index` of
    // the input snapshot of the last InputEdge call.
    int GetBit(int kind, int index) const;

    // True when input `index` has just become active. Keeps the input
    // snapshot current and withdraws the alarm when the safety door opens.
    bool InputEdge(int index);

    // Stops and joins the poll thread. The program never stops it; tests do.
    void StopForTest();

    bool prevInput[16] = {};
    quint32 outputs = 0;
    quint32 inputs = 0;
    IOThread* ioThread = nullptr;
    bool clampKeptHeld = false;
};

// The poll loop: one pass every 5 ms for as long as the process runs.
class IOThread : public QThread {
    Q_OBJECT
public:
    std::atomic<bool> stopRequested{false};
    QString portPath;  // set before the thread starts

protected:
    void run() override;
};

// 8-bit wrapping sum of the first n bytes.
quint8 CheckSum8(const quint8* data, int n);

// Builds a command frame and writes it to the port (IO thread only).
void SendIOCommand(int command, int value);

// Path of the board's serial port: "/dev/ttyS%1" with gSerialPortNo,
// unless a test pointed it elsewhere.
QString IOSerialPortPath();
void SetIOSerialPortPathForTest(const QString& path);

extern IOController* gIoController;
// Shared with the IO thread under gIoMutex.
extern quint32 gIoInputs;
extern quint32 gIoOutputs;
// Receive state of the IO thread.
extern quint8 gRxChunk[1024];
extern quint8 gRxBuf[1024];
extern int gRxFill;
extern int gPollCounter;
extern QSerialPort* gSerialPort;
