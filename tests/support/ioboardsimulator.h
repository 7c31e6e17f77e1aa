#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A simulated IO board on a pseudo-terminal. The program under test opens
// DevicePath() as its serial port. The board answers every poll (command 2)
// with an input report carrying its input bits and the outputs it drives
// (the value of the last "set outputs" command 1), answers commands 3 and
// 4 with value reports, and records every command it receives.
class IoBoardSimulator {
public:
    struct Command {
        std::chrono::steady_clock::time_point time;
        int command;
        int value;
    };

    IoBoardSimulator();
    ~IoBoardSimulator();

    bool IsOpen() const { return master_ >= 0; }
    // The pseudo-terminal's slave path, e.g. "/dev/pts/7".
    QString DevicePath() const { return path_; }

    // Input bits 0..9 reported from the next report on.
    void SetInputs(quint16 bits);
    void SetInput(int index, bool active);
    // The outputs the board drives (its echo).
    quint16 DrivenOutputs() const;
    // Makes the board report `echo` instead of what it drives, for the next
    // `count` reports (negative: until cleared with count 0).
    void OverrideEcho(quint16 echo, int count);

    // Fault injection on the next reports: not sent, sent with a wrong
    // checksum, or sent in two writes of `firstBytes` and the rest with a
    // pause between them long enough to fall into separate reads.
    void DropReports(int count);
    void CorruptReports(int count);
    void SplitNextReport(int firstBytes);
    // Writes raw bytes to the program as they are.
    void SendRaw(const QByteArray& bytes);
    // Builds a report frame of any type with a correct checksum.
    static QByteArray ReportFrame(int type, quint16 inputs, quint16 echo);
    static QByteArray ValueFrame(int type, quint32 value);
    // Sends the reply of a poll command right now (as the board would).
    void SendReport();
    // Stops answering polls (the commands are still recorded).
    void SetAnswering(bool answering);

    QList<Command> Commands() const;
    void ClearCommands();
    // Waits until a recorded command satisfies `match`; returns it, or a
    // command of -1 on time-out.
    Command WaitForCommand(const std::function<bool(const Command&)>& match, int timeoutMs);
    // Frames from the program that were not valid command frames.
    int InvalidFrames() const { return invalidFrames_; }

private:
    void Loop();
    void Handle(const quint8* frame);
    void Write(const QByteArray& bytes);

    int master_ = -1;
    int slave_ = -1;  // kept open so the line stays up between program opens
    QString path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QList<Command> commands_;
    quint16 inputs_ = 0;
    quint16 driven_ = 0;
    quint16 echoOverride_ = 0;
    int echoOverrideCount_ = 0;
    int drop_ = 0;
    int corrupt_ = 0;
    int split_ = 0;
    bool answering_ = true;
    std::atomic<int> invalidFrames_{0};
};
