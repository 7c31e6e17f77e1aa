/*
 * Takes the place of the command runner and turns each call into a line in `commands`, then
 * answers from the planned exit codes and outputs. The line is added before the outcome is
 * decided, so a program that does not start is recorded too.
 */
#include "recordingcommandrunner.h"

#include <QBuffer>

RecordingCommandRunner::RecordingCommandRunner()
{
    CommandRunner::SetInstanceForTest(this);
}

RecordingCommandRunner::~RecordingCommandRunner()
{
    CommandRunner::SetInstanceForTest(nullptr);
}

int RecordingCommandRunner::ExitCodeOf(const QString& program) const
{
    return exitCodes.value(program, exitCode);
}

int RecordingCommandRunner::Execute(const QString& program, const QStringList& arguments)
{
    commands << (QStringList{program} + arguments).join(QLatin1Char(' '));
    return ExitCodeOf(program);
}

bool RecordingCommandRunner::StartDetached(const QString& program, const QStringList& arguments,
                                           const QString& workingDirectory)
{
    commands << (QStringList{program} + arguments).join(QLatin1Char(' ')) + QStringLiteral(" &");
    // Grows only here, so its indexes follow the detached calls and not `commands`.
    detachedDirectories << workingDirectory;
    // The result is then that of the real start, whatever exit code is planned.
    if (startForReal.contains(program))
        return CommandRunner::StartDetached(program, arguments, workingDirectory);
    return ExitCodeOf(program) != kNotStarted;
}

int RecordingCommandRunner::Capture(const QString& program, const QStringList& arguments, int, QByteArray* output)
{
    commands << (QStringList{program} + arguments).join(QLatin1Char(' '));
    const int code = ExitCodeOf(program);
    if (output)
        *output = code == kNotStarted ? QByteArray() : outputs.value(program);
    return code;
}

QIODevice* RecordingCommandRunner::StartWatched(const QString& program, const QStringList& arguments, int,
                                               QObject* parent)
{
    commands << (QStringList{program} + arguments).join(QLatin1Char(' '));
    if (ExitCodeOf(program) == kNotStarted)
        return nullptr;
    // A program without planned output still gets an open, empty device, which callers can tell
    // from the null above.
    auto* output = new QBuffer(parent);
    output->setData(outputs.value(program));
    output->open(QIODevice::ReadOnly);
    return output;
}
