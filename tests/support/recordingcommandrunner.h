#pragma once

#include "commandrunner.h"

#include <QList>
#include <QStringList>

// Records the commands the code under test would run and runs none of
// them. Installed for its lifetime.
class RecordingCommandRunner : public CommandRunner {
public:
    RecordingCommandRunner();
    ~RecordingCommandRunner() override;

    int Execute(const QString& program, const QStringList& arguments) override;
    bool StartDetached(const QString& program, const QStringList& arguments) override;

    // Each command as one text: program and arguments joined by blanks.
    QStringList commands;
    // Exit code returned by Execute.
    int exitCode = 0;
};
