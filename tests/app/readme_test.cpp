/*
 * Ties the README to the CI script: the second command in the README's first matching code block
 * must also stand as a line of its own in .ci/run.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString Read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string, so the tests then fail on what they
    // look for.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The README opens with two commands in one code block: run, then test.
QStringList ReadmeCommands()
{
    const QString readme = Read(QStringLiteral(MOULD_SOURCE_DIR "/README.md"));
    const QRegularExpressionMatch block = QRegularExpression(QStringLiteral("```(?:sh|bash)?\\n(.*?)```"),
                                                             QRegularExpression::DotMatchesEverythingOption)
                                              .match(readme);
    QStringList commands;
    if (!block.hasMatch())
        return commands;
    for (QString line : block.captured(1).split(QLatin1Char('\n'))) {
        // `make test  # quick` becomes `make test`; a line that is just a comment becomes empty
        // and is skipped.
        line = line.section(QLatin1Char('#'), 0, 0).trimmed();
        if (!line.isEmpty())
            commands << line;
    }
    return commands;
}

TEST(ReadmeTest, CiRunsTheReadmeTestCommand)
{
    const QStringList commands = ReadmeCommands();
    // Must be an ASSERT: the code below reads commands[1] without checking the size.
    ASSERT_EQ(commands.size(), 2) << commands.join('|').toStdString();
    const QStringList ciLines = Read(QStringLiteral(MOULD_SOURCE_DIR "/.ci/run")).split(QLatin1Char('\n'));
    bool found = false;
    for (const QString& line : ciLines)
        found = found || line.trimmed() == commands[1];
    EXPECT_TRUE(found) << "'" << commands[1].toStdString() << "' is not a line of .ci/run";
}

}  // namespace
