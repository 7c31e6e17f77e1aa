/*
 * Tests the log from outside: messages go in through Qt's logging calls, and the files they leave
 * are read back from a scratch folder. Creating a LogManager already moves and prunes old files,
 * so a case that needs earlier logs writes them before creating it. Crash reports need a process
 * that dies, so a child program is run and its files are read afterwards. The search for function
 * names in backtrace lines is compared with a regular expression.
 */
#include "crashhandler.h"
#include "logmanager.h"
#include "logstate.h"
#include "tempworkdir.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>
#include <memory>

namespace {

const QString kLog = QStringLiteral("cnt_net/workspace/LOG/");

// A closing newline leaves an empty last piece, which is dropped so that the size is the number of
// lines: "a\nb\n" gives 2 and empty data gives 0.
QStringList Lines(const QByteArray& data)
{
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Hidden files are listed too; otherwise a .hidden.log left behind at the start would go
// unnoticed. Sorting by name lets callers rely on first().
QStringList FilesIn(const QString& dir, const QString& pattern = QStringLiteral("*"))
{
    return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        // The running number counts for the whole process, as in the
        // program, which makes one manager; each case counts from 0.
        LogState::lineNumber.storeRelaxed(0);
    }
    // Puts Qt's default handler back, so that messages between cases do not reach the handler of a
    // manager that is gone.
    void TearDown() override { qInstallMessageHandler(nullptr); }

    // As a member it outlives the manager, which is a local of the test body, so the folder is
    // still there when the manager is destroyed.
    TempWorkDir work;
};

// A piece of a regular expression for stamps such as 20261218-093005.123. It holds no percent
// sign, so later arg calls in the same chain find only their own markers.
const char* kStamp = R"(\d{8}-\d{6}\.\d{3})";

TEST_F(LogManagerTest, OnlyCriticalMessagesReachTheLogWithHeaderAndRunningNumbers)
{
    LogManager manager;
    qDebug() << "debug";
    qInfo() << "application" << "2.5.0" << " release";
    qWarning() << "warning";
    EXPECT_FALSE(QFile::exists(kLog + "log.txt"));

    // The expected records name these source lines, so the two qCritical calls must follow
    // directly, with no blank line or comment between them.
    const int firstLine = __LINE__ + 1;
    qCritical("first");
    qCritical("second %d", 2);

    const QStringList lines = Lines(work.read(kLog + "log.txt"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QString(57, QLatin1Char('*')));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^create newlog version 17\\.0\\.2\\.15 %1$").arg(kStamp))
                    .match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[E0 %1 logmanager_test\\.cpp:%2\\] first$").arg(kStamp).arg(firstLine))
                    .match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[E1 %1 logmanager_test\\.cpp:%2\\] second 2$").arg(kStamp).arg(firstLine + 1))
                    .match(lines[3]).hasMatch()) << lines[3].toStdString();
}

TEST_F(LogManagerTest, LogDeletedWhileRunningIsRecreatedWithANewHeader)
{
    LogManager manager;
    qCritical("before");
    ASSERT_TRUE(QFile::remove(kLog + "log.txt"));
    qCritical("after");

    // The new file holds stars, header and one record. Its number is 1, not 0: the count belongs
    // to the process and not to the file.
    const QStringList lines = Lines(work.read(kLog + "log.txt"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString(57, QLatin1Char('*')));
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("[E1 "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QLatin1String("] after")));
}

TEST_F(LogManagerTest, TextsAreWrittenAsUtf8)
{
    LogManager manager;
    qCritical() << QString::fromUtf8("相机 %1号").arg(3);
    // Looks for the text inside the line because QDebug puts quotes around a QString.
    EXPECT_TRUE(QString::fromUtf8(work.read(kLog + "log.txt")).contains(QString::fromUtf8("相机 3号")));
}

TEST_F(LogManagerTest, StartMovesPreviousLogsAsideWithoutOverwritingAny)
{
    work.write(kLog + "log.txt", "previous run\n");
    // Each file holds its own old name, so comparing the sorted contents shows that none was lost
    // or overwritten. Files moved within the same second would share a stamp, which is why the
    // pattern below allows a numbered suffix.
    const QStringList glogNames = {"a.log", "b c.log", ".hidden.log", "d.log"};
    for (const QString& name : glogNames)
        work.write(kLog + name, name.toUtf8());

    LogManager manager;

    EXPECT_FALSE(QFile::exists(kLog + "log.txt"));
    EXPECT_TRUE(FilesIn(kLog, "*.log").isEmpty());
    const QStringList moved = FilesIn(kLog, "glog_*.txt");
    ASSERT_EQ(moved.size(), glogNames.size());
    QStringList contents;
    for (const QString& name : moved) {
        EXPECT_TRUE(QRegularExpression(R"(^glog_\d{8}_\d{6}(_\d+)?\.txt$)").match(name).hasMatch()) << name.toStdString();
        contents << QString::fromUtf8(work.read(kLog + name));
    }
    contents.sort();
    QStringList expected = glogNames;
    expected.sort();
    EXPECT_EQ(contents, expected);

    const QStringList textLogs = FilesIn(kLog, "2*.txt");
    ASSERT_EQ(textLogs.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^\d{8}_\d{6}\.txt$)").match(textLogs[0]).hasMatch());
    EXPECT_EQ(work.read(kLog + textLogs[0]), QByteArray("previous run\n"));
}

TEST_F(LogManagerTest, StartKeepsOnlyTheNewestFilesOfBothLogFolders)
{
    const struct {
        QString dir;
        int count;
        int keep;
    } folders[] = {{kLog, 60, 50}, {QStringLiteral("cnt_net/workspace/log_stdout/"), 12, 10}};

    // Times are set a minute apart, so age does not depend on how fast the files were written and
    // follows the order of the names. Of 60 files with 50 kept, f00 to f09 go and f10 comes first;
    // of 12 with 10 kept, f02 does.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (const auto& f : folders) {
        for (int i = 0; i < f.count; ++i) {
            const QString name = f.dir + QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            work.write(name, "x");
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime));
        }
    }

    LogManager manager;

    for (const auto& f : folders) {
        const QStringList left = FilesIn(f.dir);
        ASSERT_EQ(left.size(), f.keep) << f.dir.toStdString();
        // The oldest ones went.
        EXPECT_EQ(left.first(), QStringLiteral("f%1.txt").arg(f.count - f.keep, 2, 10, QLatin1Char('0')));
    }
}

TEST(FrameTextTest, MangledNameIsFoundWhereTheReportExpressionFindsIt)
{
    const QRegularExpression expression(QStringLiteral(R"(\S+\(((\S+)\+\S+)\)\s\S+)"));
    // In the first frame the name starts at offset 15 and is 21 characters long. The others probe
    // the edges: no name before the plus, two pluses (the name runs to the last one), a nested
    // parenthesis (the inner one counts), two blanks before the address, two candidates (the first
    // wins) and nothing before the parenthesis.
    const char* frames[] = {
        "./mouldmonitor(_ZN10MoJuWizard3RunEv+0x2c) [0x55d1c0a1b2c3]",
        "/lib/x86_64-linux-gnu/libc.so.6(+0x3bfd0) [0x7f0d5ec5afd0]",
        "/lib/x86_64-linux-gnu/libc.so.6(__libc_start_main+0x85) [0x7f0d5ec46d85]",
        "./prog(_Z1fv+0x1+0x2) [0x1]",
        "./prog(a(b+0x1) [0x1]",
        "./prog(_Z1fv+0x1)  [0x1]",
        "./prog(_Z1fv+0x1) [0x1] tail(_Z1gv+0x2) [0x2]",
        "./prog(_Z1fv+) [0x1]",
        "(_Z1fv+0x1) [0x1]",
        "./prog(+0x1) x",
        "noparens [0x1]",
        "",
    };
    for (const char* frame : frames) {
        const QString text = QString::fromLatin1(frame);
        const QRegularExpressionMatch match = expression.match(text);
        std::size_t begin = 0, length = 0;
        const bool found = CrashHandler::FindMangledName(frame, std::strlen(frame), &begin, &length);
        ASSERT_EQ(found, match.hasMatch()) << frame;
        if (found) {
            EXPECT_EQ(QString::fromLatin1(frame + begin, static_cast<int>(length)), match.captured(2)) << frame;
        }
    }
}

// The child runs in a fresh folder and dies as told; its reports are read back.
struct CrashCase {
    const char* mode;
    int firstSignal;
};

// GoogleTest finds this overload by the argument's type and prints the mode in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.mode; }

class CrashReportTest : public ::testing::TestWithParam<CrashCase> {};

QStringList FatalLogs(const QString& dir)
{
    // The stamps in the names order them; a suffixed name follows its twin.
    return QDir(dir).entryList({QStringLiteral("logFatal*.txt")}, QDir::Files, QDir::Name);
}

TEST_P(CrashReportTest, ReportsLandInLogFatalFilesWithADemangledBacktrace)
{
    TempWorkDir work;
    QProcess child;
    child.setWorkingDirectory(work.path());
    child.start(QStringLiteral(CRASHCHILD), {QString::fromLatin1(GetParam().mode)});
    ASSERT_TRUE(child.waitForFinished(30000));
    // The child must still die by a signal after writing its reports; a normal exit, such as the
    // code 2 it returns for an unknown argument, fails here.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    EXPECT_FALSE(QFile::exists(work.filePath(kLog + "log.txt")));
    const QStringList logs = FatalLogs(work.filePath(kLog));
    // Each run leaves two reports. A segv or fpe report ends with a fatal record, on which Qt
    // aborts, and signal 6 then writes the second file; for "fatal" the first file holds the
    // message itself.
    ASSERT_EQ(logs.size(), 2) << logs.join(' ').toStdString();
    const QString first = QString::fromUtf8(work.read(kLog + logs[0]));
    const QString second = QString::fromUtf8(work.read(kLog + logs[1]));

    const QString stars(105, QLatin1Char('*'));
    EXPECT_TRUE(second.contains(QLatin1String("crashed!!!----6\n")));
    EXPECT_TRUE(second.contains(QLatin1String("] ") + stars + QLatin1Char('\n')));
    if (GetParam().firstSignal == 6) {
        // A fatal message: its own line, then the abort's report.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\n\[F0 \S+ \S+\] stopping on purpose\n)")).match(first).hasMatch())
            << first.toStdString();
        return;
    }
    EXPECT_TRUE(first.contains(QStringLiteral("crashed!!!----%1\n").arg(GetParam().firstSignal))) << first.toStdString();
    EXPECT_TRUE(first.startsWith(QString(57, QLatin1Char('*')) + QLatin1String("\ncreate newlog version 17.0.2.15 ")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\n\[E\d+ \S+ crashhandler\.cpp:\d+\] org 0 : ".+"\n)")).match(first).hasMatch());
    // The demangled name can be found because the child keeps this function out of line and gives
    // it external linkage; inlining it or making it static could remove it from the backtrace.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\n\[E\d+ \S+ \S+\] \d+ CrashInsideNamedFunction\(int\)\n)")).match(first).hasMatch())
        << first.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\n\[F\d+ \S+ \S+\] \*{105}\n$)")).match(first).hasMatch());
}

// The mode becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Signals, CrashReportTest,
                         ::testing::Values(CrashCase{"segv", 11}, CrashCase{"fpe", 8}, CrashCase{"fatal", 6}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.mode); });

}  // namespace
