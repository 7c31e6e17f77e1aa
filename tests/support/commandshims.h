#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// A folder of stand-ins for the machine commands (reboot, init, date,
// hwclock, killall, mount, umount, ipcrm, ...) that only record how they
// were called. Put first on PATH of a real program under test, so that it
// runs none of the real ones.
class CommandShims {
public:
    CommandShims();

    // The environment for the program under test: PATH with the shims first,
    // the offscreen platform.
    QProcessEnvironment Environment() const;

    // One entry per call: the command name and its arguments, blank-separated.
    QStringList Recorded() const;

private:
    QTemporaryDir dir_;
};
