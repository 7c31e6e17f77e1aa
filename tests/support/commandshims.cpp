/*
 * Fills a temporary folder with small executable scripts, one per command name, and puts it first
 * on the PATH it hands out, so that each call adds a line to calls.log there for reading back.
 */
#include "commandshims.h"

#include <QFile>

namespace {
const char* const kCommands[] = {"reboot", "init", "date", "hwclock", "killall", "mount",
                                 "umount", "ipcrm", "shutdown", "poweroff", "sync"};
}

CommandShims::CommandShims()
{
    for (const char* name : kCommands) {
        QFile shim(dir_.filePath(QString::fromLatin1(name)));
        if (!shim.open(QIODevice::WriteOnly))
            continue;
        // A call of "mount -o ro" logs the line "mount -o ro". The closing exit 0 makes the caller
        // see success.
        shim.write(QByteArray("#!/bin/sh\necho \"") + name + " $*\" >> \"" + dir_.filePath("calls.log").toUtf8()
                   + "\"\nexit 0\n");
        shim.close();
        shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

QProcessEnvironment CommandShims::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), dir_.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QStringList CommandShims::Recorded() const
{
    QFile log(dir_.filePath(QStringLiteral("calls.log")));
    // The log is created by the first shim call, so before that the list is empty.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
