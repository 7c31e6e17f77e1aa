#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class QObject;

// Every outside program the monitor runs goes through this one runner, as
// a program and an argument list: no command line is ever built from data
// and handed to a shell. Tests install a recording runner instead.
class CommandRunner {
public:
    virtual ~CommandRunner();

    // What Execute, ExecuteWithin and Capture answer, instead of an exit
    // code, for a program that did not end by itself.
    static constexpr int kCrashed = -1;     // it crashed
    static constexpr int kNotStarted = -2;  // it could not be started
    static constexpr int kTimedOut = -3;    // it outran its time limit and was killed

    // Runs the program and waits for it. Returns its exit code, kNotStarted
    // or kCrashed.
    virtual int Execute(const QString& program, const QStringList& arguments);

    // Runs the program and waits at most timeoutMs for it; a program still
    // running then is killed and kTimedOut returned. Otherwise as Execute.
    // A runner that cannot limit the time (a test's) runs it as Execute.
    virtual int ExecuteWithin(const QString& program, const QStringList& arguments, int timeoutMs);

    // Runs the program with its output and error channels merged, waits at
    // most timeoutMs, and hands back what it printed (also what a program
    // killed at its time limit had printed). Returns as ExecuteWithin.
    virtual int Capture(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output);

    // Starts the program and does not wait for it, in workingDirectory when
    // one is given, its output discarded. Returns whether it started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory = QString());

    // Starts a program that runs on by itself while its output is read as
    // it comes (the ping the operator watches), output and error merged.
    // Waits at most startTimeoutMs for it to start. The device, owned by
    // `parent`, delivers the output; closing or deleting it ends the
    // program. Null when the program could not be started.
    virtual QIODevice* StartWatched(const QString& program, const QStringList& arguments, int startTimeoutMs,
                                    QObject* parent);

    // The runner in use: the real one unless a test installed another.
    static CommandRunner& Instance();
    // Installs a runner (tests); nullptr restores the real one. Not owned.
    static void SetInstanceForTest(CommandRunner* runner);
};
