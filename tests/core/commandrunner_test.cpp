// The real command runner, with harmless programs of this machine, and the
// recording runner that stands in for it.
#include "commandrunner.h"
#include "recordingcommandrunner.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QIODevice>
#include <QObject>
#include <QProcess>

namespace {

TEST(CommandRunnerTest, AWatchedProgramDeliversItsOutputWithItsErrorsAndEndsWhenClosed)
{
    EnsureCoreApplication();
    QObject owner;
    CommandRunner& run = CommandRunner::Instance();

    QIODevice* echo = run.StartWatched("sh", {"-c", "echo out; echo err >&2", "--"}, 5000, &owner);
    ASSERT_TRUE(echo);
    auto* process = qobject_cast<QProcess*>(echo);
    ASSERT_TRUE(process);
    ASSERT_TRUE(process->waitForFinished(5000));
    EXPECT_EQ(echo->readAll(), "out\nerr\n");
    EXPECT_EQ(echo->parent(), &owner);

    QIODevice* sleeper = run.StartWatched("sleep", {"30"}, 5000, &owner);
    ASSERT_TRUE(sleeper);
    ASSERT_EQ(qobject_cast<QProcess*>(sleeper)->state(), QProcess::Running);
    sleeper->close();
    EXPECT_EQ(qobject_cast<QProcess*>(sleeper)->state(), QProcess::NotRunning);

    EXPECT_FALSE(run.StartWatched("/nonexistent/program", {}, 5000, &owner));
}

// A program that could not start, one that crashed and one that ended are
// told apart alike by every way of running and waiting for it.
TEST(CommandRunnerTest, EveryWaitingRunAnswersAMissingACrashedAndAnEndedProgramAlike)
{
    EnsureCoreApplication();
    CommandRunner& run = CommandRunner::Instance();
    const struct {
        const char* what;
        QString program;
        QStringList arguments;
        int code;
    } cases[] = {
        {"missing", "/nonexistent/program", {}, CommandRunner::kNotStarted},
        {"crashed", "sh", {"-c", "kill -SEGV $$"}, CommandRunner::kCrashed},
        {"failed", "sh", {"-c", "exit 3"}, 3},
        {"succeeded", "true", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run.Execute(c.program, c.arguments), c.code);
        EXPECT_EQ(run.ExecuteWithin(c.program, c.arguments, 10000), c.code);
        QByteArray output = "stale";
        EXPECT_EQ(run.Capture(c.program, c.arguments, 10000, &output), c.code);
        EXPECT_TRUE(output.isEmpty());
    }
    // One killed at its time limit hands back what it had printed.
    QByteArray output;
    EXPECT_EQ(run.Capture("sh", {"-c", "echo started; exec sleep 30"}, 500, &output), CommandRunner::kTimedOut);
    EXPECT_EQ(output, "started\n");
}

TEST(CommandRunnerTest, TheRecordingRunnerStartsAProgramAnsweredAsNotStartedInNoWay)
{
    EnsureCoreApplication();
    QObject owner;
    RecordingCommandRunner runner;
    runner.exitCodes["ping"] = CommandRunner::kNotStarted;
    runner.outputs["ping"] = "64 bytes from 10.0.0.1";
    CommandRunner& run = CommandRunner::Instance();
    QByteArray output;
    EXPECT_EQ(run.Capture("ping", {"10.0.0.1"}, 100, &output), CommandRunner::kNotStarted);
    EXPECT_TRUE(output.isEmpty());
    EXPECT_EQ(run.ExecuteWithin("ping", {}, 100), CommandRunner::kNotStarted);
    EXPECT_FALSE(run.StartDetached("ping", {}));
    EXPECT_FALSE(run.StartWatched("ping", {}, 100, &owner));
    // Every other program starts and answers exitCode.
    EXPECT_TRUE(run.StartDetached("true", {}));
    EXPECT_TRUE(run.StartWatched("true", {}, 100, &owner));
    EXPECT_EQ(run.Execute("true", {}), 0);
    EXPECT_EQ(runner.commands.size(), 7);
}

}  // namespace
