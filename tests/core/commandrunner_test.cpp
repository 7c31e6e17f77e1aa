// The real command runner's watched programs, with harmless programs of
// this machine.
#include "commandrunner.h"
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

}  // namespace
