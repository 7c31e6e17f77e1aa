#pragma once

#include <QString>

#include <functional>

// Access to what the panel computer has and a development machine lacks:
// the IO privilege level and the lamp/backlight device. On a machine
// without them both calls fail quietly and the monitor runs on.
namespace PanelDevice {

// Raises the process's IO privilege level to 3 where the platform offers it.
// Returns the system call's result (0 on success); callers ignore it.
int RaiseIoPrivilegeLevel();

// Opens the panel device read-write; returns the descriptor or a negative
// value when there is no such device.
int Open();

// Sends one command word to the device (the whole request is in the word).
void SendCommand(int fd, unsigned long word);

// Path of the panel device, "/dev/led" unless a test points it elsewhere.
QString DevicePath();
void SetDevicePathForTest(const QString& path);

// A test can turn the privilege call into a no-op.
void SetIoPrivilegeCallEnabledForTest(bool enabled);

// A test can watch the command words instead of a device receiving them.
void SetCommandRecorderForTest(std::function<void(unsigned long)> recorder);

}  // namespace PanelDevice
