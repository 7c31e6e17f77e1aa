/*
 * Acts as the device end of a serial line over a pseudo-terminal pair. A background thread reads
 * the master end, cuts the byte stream into 6-byte command frames, records them and writes 8-byte
 * reports back. Meanwhile the test's thread sets inputs and faults and looks at the recorded
 * commands. The state both threads touch is guarded by mutex_, which is released before a report
 * is written.
 */
#include "ioboardsimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The checksum is the byte sum modulo 256: 0xF0 and 0x20 give 0x10.
quint8 Sum(const quint8* data, int n)
{
    quint8 s = 0;
    for (int i = 0; i < n; ++i)
        s = static_cast<quint8>(s + data[i]);
    return s;
}

}  // namespace

IoBoardSimulator::IoBoardSimulator()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave end can be opened only after grantpt and unlockpt. On failure master_ goes back to
    // -1 and no thread is started, which is what IsOpen and the destructor rely on.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
        return;
    }
    path_ = QString::fromLocal8Bit(::ptsname(master_));
    slave_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ >= 0) {
        // Raw mode passes bytes through unchanged. With the default terminal settings, reports
        // would be echoed back to the master and held until a newline.
        termios tio{};
        ::tcgetattr(slave_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    thread_ = std::thread([this] { Loop(); });
}

IoBoardSimulator::~IoBoardSimulator()
{
    // The thread must have ended before the descriptors are closed, because Loop still polls and
    // reads master_.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

void IoBoardSimulator::SetInputs(quint16 bits)
{
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_ = bits & 0x3FF;
}

void IoBoardSimulator::SetInput(int index, bool active)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (active)
        inputs_ |= static_cast<quint16>(1u << index);
    else
        inputs_ &= static_cast<quint16>(~(1u << index));
}

quint16 IoBoardSimulator::DrivenOutputs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return driven_;
}

void IoBoardSimulator::OverrideEcho(quint16 echo, int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    echoOverride_ = echo;
    echoOverrideCount_ = count;
}

void IoBoardSimulator::DropReports(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    drop_ = count;
}

void IoBoardSimulator::CorruptReports(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    corrupt_ = count;
}

void IoBoardSimulator::SplitNextReport(int firstBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    split_ = firstBytes;
}

void IoBoardSimulator::SetAnswering(bool answering)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answering_ = answering;
}

QByteArray IoBoardSimulator::ReportFrame(int type, quint16 inputs, quint16 echo)
{
    // Low bytes come first, and only bits 0 to 9 of each value are kept. Type 2 with inputs 0x201
    // and echo 0x003 gives 5F 02 01 02 03 00 67 F5, where 67 is the sum of the six bytes before
    // it.
    quint8 f[8] = {0x5F, static_cast<quint8>(type), static_cast<quint8>(inputs & 0xFF),
                   static_cast<quint8>((inputs >> 8) & 0x03), static_cast<quint8>(echo & 0xFF),
                   static_cast<quint8>((echo >> 8) & 0x03), 0, 0xF5};
    f[6] = Sum(f, 6);
    return QByteArray(reinterpret_cast<const char*>(f), 8);
}

QByteArray IoBoardSimulator::ValueFrame(int type, quint32 value)
{
    quint8 f[8] = {0x5F, static_cast<quint8>(type), static_cast<quint8>(value), static_cast<quint8>(value >> 8),
                   static_cast<quint8>(value >> 16), static_cast<quint8>(value >> 24), 0, 0xF5};
    f[6] = Sum(f, 6);
    return QByteArray(reinterpret_cast<const char*>(f), 8);
}

void IoBoardSimulator::SendRaw(const QByteArray& bytes)
{
    Write(bytes);
}

void IoBoardSimulator::Write(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && master_ >= 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped. An
        // interrupted call is repeated; any other failure leaves the rest unsent.
        const ssize_t n = ::write(master_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

void IoBoardSimulator::SendReport()
{
    QByteArray frame;
    int split = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A dropped report returns before the echo override, corruption and split are looked at,
        // so these stay pending for the next report that is sent.
        if (drop_ > 0) {
            --drop_;
            return;
        }
        quint16 echo = driven_;
        if (echoOverrideCount_ != 0) {
            echo = echoOverride_;
            if (echoOverrideCount_ > 0)
                --echoOverrideCount_;
        }
        frame = ReportFrame(2, inputs_, echo);
        if (corrupt_ > 0) {
            --corrupt_;
            frame[6] = static_cast<char>(frame[6] + 1);
        }
        split = split_;
        split_ = 0;
    }
    // A split of 3 sends 3 bytes, pauses, then sends the other 5. A split of 0, or of 8 and more,
    // sends the frame whole. The pause runs without the lock, so other threads are not held up.
    if (split > 0 && split < frame.size()) {
        Write(frame.left(split));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Write(frame.mid(split));
    } else {
        Write(frame);
    }
}

QList<IoBoardSimulator::Command> IoBoardSimulator::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void IoBoardSimulator::ClearCommands()
{
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
}

IoBoardSimulator::Command IoBoardSimulator::WaitForCommand(const std::function<bool(const Command&)>& match,
                                                           int timeoutMs)
{
    // Commands recorded before the call count too. The lock is held while match runs, so match
    // must not call methods of this object that take mutex_.
    std::unique_lock<std::mutex> lock(mutex_);
    int seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (; seen < commands_.size(); ++seen)
            if (match(commands_[seen]))
                return commands_[seen];
        // After the time-out the list is searched once more, since a command may have been added
        // just before the lock was taken again.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; seen < commands_.size(); ++seen)
                if (match(commands_[seen]))
                    return commands_[seen];
            return Command{std::chrono::steady_clock::now(), -1, 0};
        }
    }
}

void IoBoardSimulator::Handle(const quint8* frame)
{
    const int command = frame[1];
    const int value = frame[2] | (frame[3] << 8);
    bool answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.append(Command{std::chrono::steady_clock::now(), command, value});
        if (command == 1)
            driven_ = static_cast<quint16>(value & 0x3FF);
        answer = answering_;
    }
    // The lock is released by now because SendReport takes mutex_ itself and the mutex is not
    // recursive. Command 1 gets no reply; its effect shows in the echo of the next report.
    changed_.notify_all();
    if (!answer)
        return;
    if (command == 2)
        SendReport();
    else if (command == 3 || command == 4)
        Write(ValueFrame(command, 0x01020304u));
}

void IoBoardSimulator::Loop()
{
    quint8 buf[4096];
    int fill = 0;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The 10 ms limit lets the loop notice stop_ when no data comes.
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = ::read(master_, buf + fill, sizeof buf - static_cast<size_t>(fill));
        if (n <= 0)
            continue;
        fill += static_cast<int>(n);
        int pos = 0;
        while (fill - pos >= 6) {
            const quint8* f = buf + pos;
            // A command frame is 0x5F, command, value low byte, value high byte, sum of those
            // four, 0xF5. On a mismatch the search moves on by one byte to find the next frame, so
            // invalidFrames_ counts skipped positions: three stray bytes before a good frame
            // normally add three.
            if (f[0] == 0x5F && f[4] == Sum(f, 4) && f[5] == 0xF5) {
                Handle(f);
                pos += 6;
            } else {
                ++invalidFrames_;
                ++pos;
            }
        }
        // At most five bytes are left over. Moving them to the front keeps a partial frame for the
        // next read and leaves room in the buffer.
        for (int i = pos; i < fill; ++i)
            buf[i - pos] = buf[i];
        fill -= pos;
    }
}
