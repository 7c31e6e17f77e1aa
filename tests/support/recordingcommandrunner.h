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

    int Execute(const QString& program, const QStringList& arguments) override;
    // Records the command with " &" appended, and its working directory in
    // detachedDirectories.
    bool StartDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = QString()) override;
    // Records the command and hands back outputs[program] (empty when unset).
    int Capture(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output) override;

    // Records the command and hands back a device that holds
    // outputs[program], owned by `parent`.
    QIODevice* StartWatched(const QString& program, const QStringList& arguments, int startTimeoutMs,
                            QObject* parent) override;

    // Each command as one text: program and arguments joined by blanks.
    QStringList commands;
    QStringList detachedDirectories;
    // Exit code returned by Execute and Capture.
    int exitCode = 0;
    // What Capture prints, by program name.
    QMap<QString, QByteArray> outputs;
};
