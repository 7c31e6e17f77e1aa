#pragma once

#include "commandrunner.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>

// Records the commands the code under test would run and runs none of
// them. Installed for its lifetime.
class RecordingCommandRunner : public CommandRunner {
public:
    RecordingCommandRunner();
    ~RecordingCommandRunner() override;

    // Records the command and answers ExitCodeOf(program). ExecuteWithin
    // comes here too.
    int Execute(const QString& program, const QStringList& arguments) override;
    // Records the command with " &" appended, and its working directory in
    // detachedDirectories. False for a program that does not start. A
    // program named in startForReal (a test's stand-in) is also started.
    bool StartDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = QString()) override;
    // Records the command and hands back outputs[program] (empty when unset).
    int Capture(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output) override;

    // Records the command and hands back a device that holds
    // outputs[program], owned by `parent`; null for a program that does not
    // start.
    QIODevice* StartWatched(const QString& program, const QStringList& arguments, int startTimeoutMs,
                            QObject* parent) override;

    // The exit code the program answers: exitCodes[program] when set, else
    // exitCode. One answered with kNotStarted starts in no way at all.
    int ExitCodeOf(const QString& program) const;

    // Each command as one text: program and arguments joined by blanks.
    QStringList commands;
    QStringList detachedDirectories;
    QStringList startForReal;
    int exitCode = 0;
    QMap<QString, int> exitCodes;
    // What Capture prints, by program name.
    QMap<QString, QByteArray> outputs;
};
