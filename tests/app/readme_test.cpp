/*
 * Holds the project's README to the scripts it describes, reading the files from the source tree
 * at run time through the MOULD_SOURCE_DIR path. One test takes the second command of the first
 * shell block and looks for it in the CI script; the other looks up the options given to run.sh
 * and test.sh in those scripts.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString Read(const QString& path)
{
    QFile file(path);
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
        // Everything from the first '#' on is dropped, so "make check  # slow" becomes "make
        // check", and a line of comment alone becomes empty and is not counted.
        line = line.section(QLatin1Char('#'), 0, 0).trimmed();
        if (!line.isEmpty())
            commands << line;
    }
    return commands;
}

TEST(ReadmeTest, CiRunsTheReadmeTestCommand)
{
    const QStringList commands = ReadmeCommands();
    // Has to stop the test here: the loop below indexes commands[1].
    ASSERT_EQ(commands.size(), 2) << commands.join('|').toStdString();
    const QStringList ciLines = Read(QStringLiteral(MOULD_SOURCE_DIR "/.ci/run")).split(QLatin1Char('\n'));
    bool found = false;
    for (const QString& line : ciLines)
        found = found || line.trimmed() == commands[1];
    EXPECT_TRUE(found) << "'" << commands[1].toStdString() << "' is not a line of .ci/run";
}

// Every option the README gives run.sh or test.sh is one the script takes.
TEST(ReadmeTest, TheScriptOptionsTheReadmeGivesAreTheScriptsOwn)
{
    const QString readme = Read(QStringLiteral(MOULD_SOURCE_DIR "/README.md"));
    const QRegularExpression call(QStringLiteral("scripts/(run|test)\\.sh((?: --?[a-z-]+(?: [0-9N]+)?)*)"));
    // Counts every use, repeats included, so that a README the pattern no longer matches fails at
    // the end instead of passing with nothing checked.
    int options = 0;
    for (auto it = call.globalMatch(readme); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString script = Read(QStringLiteral(MOULD_SOURCE_DIR "/scripts/") + m.captured(1) + ".sh");
        ASSERT_FALSE(script.isEmpty()) << m.captured(1).toStdString();
        // For "scripts/test.sh --jobs 4" the words are "--jobs" and "4"; the value has no dash and
        // is passed over.
        for (const QString& word : m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!word.startsWith(QLatin1Char('-')))
                continue;
            ++options;
            // A case pattern of the script's option loop.
            EXPECT_TRUE(script.contains(QRegularExpression(QStringLiteral("^\\s*(?:[^)\\n]*\\|)?")
                                                            + QRegularExpression::escape(word) + "[|)]",
                                                            QRegularExpression::MultilineOption)))
                << m.captured(0).toStdString() << ": " << m.captured(1).toStdString() << ".sh does not take "
                << word.toStdString();
        }
    }
    // --jobs, --panel and --no-build at the least.
    EXPECT_GE(options, 3);
}

}  // namespace
