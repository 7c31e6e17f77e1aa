#include "commandrunner.h"

#include <QProcess>

namespace {
CommandRunner* gInstalled = nullptr;
}

CommandRunner::~CommandRunner() = default;

int CommandRunner::Execute(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments);
}

bool CommandRunner::StartDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

CommandRunner& CommandRunner::Instance()
{
    static CommandRunner real;
    return gInstalled ? *gInstalled : real;
}

void CommandRunner::SetInstanceForTest(CommandRunner* runner)
{
    gInstalled = runner;
}
