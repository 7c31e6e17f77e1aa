/*
 * Picks a partition from blkid's listing that is not on the system disk, mounts it and returns the
 * mount point, or an empty text. MountUsbDisk chooses the device, clears the mount point, mounts,
 * then rereads the mounts table to judge the result; MountUsbDiskOrGiveUp repeats that while its
 * callback agrees. The table's path and the mount point are file-wide variables that the two test
 * setters replace, so a setter must run before the call it is meant for.
 */
#include "usbdisk.h"

#include "commandrunner.h"

#include <QFile>
#include <QStringList>

namespace {

constexpr int kCommandTimeoutMs = 1000;
QString gProcMounts = QStringLiteral("/proc/mounts");
QString gMountPoint = QStringLiteral("/mnt");

bool ReadMounts(QString* text)
{
    QFile file(gProcMounts);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromLocal8Bit(file.readAll());
    return true;
}

QString DevicePathOf(const QString& line)
{
    return line.section(QLatin1Char(':'), 0, 0);
}

}  // namespace

void SetProcMountsPathForTest(const QString& path)
{
    gProcMounts = path;
}

void SetUsbMountPointForTest(const QString& path)
{
    gMountPoint = path.isEmpty() ? QStringLiteral("/mnt") : path;
}

QString MountUsbDisk()
{
    CommandRunner& run = CommandRunner::Instance();
    QByteArray output;
    run.Capture(QStringLiteral("blkid"), {}, kCommandTimeoutMs, &output);
    const int nul = output.indexOf('\0');
    if (nul >= 0)
        output.truncate(nul);
    if (output.isEmpty())
        return QString();

    QString systemDisk;
    QStringList candidates;
    for (const QString& line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(QLatin1String("TYPE=\"ext4\""))) {
            // Trailing digits are cut to get the disk: /dev/sda2 gives /dev/sda, so a vfat
            // /dev/sda1 is passed over and /dev/sdb1 is kept.
            QString prefix = DevicePathOf(line);
            while (!prefix.isEmpty() && prefix.back().isDigit())
                prefix.chop(1);
            systemDisk = prefix;
        } else if (line.contains(QLatin1String("TYPE=\"vfat\"")) || line.contains(QLatin1String("TYPE=\"ntfs\""))
                   || line.contains(QLatin1String("TYPE=\"exfat\""))) {
            const QString device = DevicePathOf(line);
            if (!systemDisk.isEmpty() && !device.contains(systemDisk))
                candidates << device;
        }
    }
    if (candidates.isEmpty())
        return QString();
    const QString device = candidates.first();

    QString mounts;
    if (!ReadMounts(&mounts))
        return QString();
    // Mounts can stack on one folder and a umount takes off one of them, so it runs once per table
    // line that contains the mount point.
    const int mountedThere = mounts.split(QLatin1Char('\n')).filter(gMountPoint).size();
    for (int i = 0; i < mountedThere; ++i)
        run.ExecuteWithin(QStringLiteral("umount"), {gMountPoint}, kCommandTimeoutMs);

    // The device path goes to mount as an argument, never through a shell.
    run.ExecuteWithin(QStringLiteral("mount"), {device, gMountPoint}, kCommandTimeoutMs);

    if (!ReadMounts(&mounts))
        return QString();
    // A table line starts with device, space and mount point; finding that pair, not the mount
    // command's result, decides success.
    return mounts.contains(device + QLatin1Char(' ') + gMountPoint) ? gMountPoint : QString();
}

QString MountUsbDiskOrGiveUp(const std::function<bool()>& tryAgain)
{
    for (;;) {
        const QString mountPoint = MountUsbDisk();
        if (!mountPoint.isEmpty() || !tryAgain())
            return mountPoint;
    }
}
