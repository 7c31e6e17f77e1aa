/*
 * Drives the panel hardware with iopl, open and ioctl, and keeps file-level state through which a
 * test can swap the path, switch off the privilege call or capture command words.
 */
#include "paneldevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define MOULD_HAVE_IOPL 1
#endif

namespace {
// The static local is built on first use, so the path is ready even for a caller that runs during
// static initialisation.
QString& devicePath()
{
    static QString path = QStringLiteral("/dev/led");
    return path;
}
bool gIoplEnabled = true;
std::function<void(unsigned long)> gRecorder;
}  // namespace

namespace PanelDevice {

int RaiseIoPrivilegeLevel()
{
    if (!gIoplEnabled)
        return -1;
#ifdef MOULD_HAVE_IOPL
    return iopl(3);
#else
    return -1;
#endif
}

int Open()
{
    const QByteArray path = devicePath().toLocal8Bit();
    return ::open(path.constData(), O_RDWR | O_CLOEXEC);
}

void SendCommand(int fd, unsigned long word)
{
    // With a recorder set, fd is not looked at, so a test may pass any value.
    if (gRecorder) {
        gRecorder(word);
        return;
    }
    ::ioctl(fd, word);
}

QString DevicePath() { return devicePath(); }

void SetDevicePathForTest(const QString& path) { devicePath() = path; }

void SetIoPrivilegeCallEnabledForTest(bool enabled) { gIoplEnabled = enabled; }

void SetCommandRecorderForTest(std::function<void(unsigned long)> recorder) { gRecorder = std::move(recorder); }

}  // namespace PanelDevice
