#pragma once

#include <QString>

#include <functional>

// Finds a USB stick partition (vfat, ntfs or exfat, not on the system
// disk that holds the ext4 partitions) and mounts it on "/mnt". Returns
// "/mnt" when the stick is mounted there afterwards, else an empty text.
// Callers unmount "/mnt" themselves when done.
QString MountUsbDisk();
// MountUsbDisk, tried again for as long as `tryAgain` (the user asked to
// insert a stick) answers true after a try that found none. Empty when it
// gives up.
QString MountUsbDiskOrGiveUp(const std::function<bool()>& tryAgain);

// "/proc/mounts" unless a test points it elsewhere.
void SetProcMountsPathForTest(const QString& path);
// "/mnt" unless a test mounts its stick on a folder of its own (an empty
// path gives "/mnt" back).
void SetUsbMountPointForTest(const QString& path);
