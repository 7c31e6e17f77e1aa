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

int RecordingCommandRunner::Execute(const QString& program, const QStringList& arguments)
{
    commands << (QStringList{program} + arguments).join(QLatin1Char(' '));
    return exitCode;
}

bool RecordingCommandRunner::StartDetached(const QString& program, const QStringList& arguments,
                                           const QString& workingDirectory)
{
    commands << (QStringList{program} + arguments).join(QLatin1Char(' ')) + QStringLiteral(" &");
    detachedDirectories << workingDirectory;
    return true;
}

int RecordingCommandRunner::Capture(const QString& program, const QStringList& arguments, int, QByteArray* output)
{
    commands << (QStringList{program} + arguments).join(QLatin1Char(' '));
    if (output)
        *output = outputs.value(program);
    return exitCode;
}

QIODevice* RecordingCommandRunner::StartWatched(const QString& program, const QStringList& arguments, int,
                                               QObject* parent)
{
    commands << (QStringList{program} + arguments).join(QLatin1Char(' '));
    auto* output = new QBuffer(parent);
    output->setData(outputs.value(program));
    output->open(QIODevice::ReadOnly);
    return output;
}
