/*
 * Runs outside programs through QProcess, either waiting for their result or leaving them running.
 * The timed calls share one helper that turns the process outcome into an exit code or a negative
 * constant. Callers reach the runner through Instance, which prefers an installed replacement over
 * the built-in one.
 */
#include "commandrunner.h"

#include <QProcess>

namespace {

CommandRunner* gInstalled = nullptr;

// Runs the program for at most timeoutMs. With `output` its output and
// errors are merged and handed back, otherwise they go where ours go.
int RunWithin(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output)
{
    QProcess process;
    process.setProcessChannelMode(output ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return CommandRunner::kNotStarted;
    // The limit starts once the program is running; the wait for its start is not counted in it.
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        // Waits for the kill to take effect, so the process has ended before its remaining output
        // is read and the QProcess is destroyed.
        process.waitForFinished();
    }
    if (output)
        *output = process.readAll();
    // Tested before the exit status, because a killed program would otherwise be reported as
    // crashed.
    if (!finished)
        return CommandRunner::kTimedOut;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : CommandRunner::kCrashed;
}

// The runner that really starts processes.
class SystemCommandRunner : public CommandRunner {
public:
    int ExecuteWithin(const QString& program, const QStringList& arguments, int timeoutMs) override
    {
        return RunWithin(program, arguments, timeoutMs, nullptr);
    }
};

}  // namespace

CommandRunner::~CommandRunner() = default;

int CommandRunner::Execute(const QString& program, const QStringList& arguments)
{
    // The result of QProcess::execute is passed on unchanged, so the constants have to equal its
    // special values.
    static_assert(kNotStarted == -2 && kCrashed == -1, "what QProcess::execute answers");
    return QProcess::execute(program, arguments);
}

// Ignores the limit, so a runner that overrides only Execute also receives these calls; Capture
// does not pass through Execute and needs its own override.
int CommandRunner::ExecuteWithin(const QString& program, const QStringList& arguments, int)
{
    return Execute(program, arguments);
}

int CommandRunner::Capture(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output)
{
    // Collected locally because `output` may be null; RunWithin needs a buffer to merge the
    // channels. A program that did not start leaves an empty result.
    QByteArray printed;
    const int code = RunWithin(program, arguments, timeoutMs, &printed);
    if (output)
        *output = printed;
    return code;
}

bool CommandRunner::StartDetached(const QString& program, const QStringList& arguments,
                                  const QString& workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // Nobody reads a detached program's output.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

QIODevice* CommandRunner::StartWatched(const QString& program, const QStringList& arguments, int startTimeoutMs,
                                       QObject* parent)
{
    auto* process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted(startTimeoutMs)) {
        // Deleted here, as the parent would otherwise keep the failed process until its own
        // destruction.
        delete process;
        return nullptr;
    }
    return process;
}

CommandRunner& CommandRunner::Instance()
{
    static SystemCommandRunner real;
    return gInstalled ? *gInstalled : real;
}

void CommandRunner::SetInstanceForTest(CommandRunner* runner)
{
    gInstalled = runner;
}
