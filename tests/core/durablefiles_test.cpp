#include "durablefiles.h"
#include "tempworkdir.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int Mode(const char* path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// A working file, its template and the archive folder in a scratch working
// directory; what each case finds there afterwards.
TEST(DurableFilesTest, ADayArchiveMovesTheWorkingFileToAFreeNameAndStartsAFreshOne)
{
    EnsureCoreApplication();
    const struct {
        const char* what;
        bool working;       // a running file to archive
        bool archiveTaken;  // "Days/2026-12-18.db" is there already
        bool folderIsFile;  // the archive folder cannot be made
        bool templateThere;
        bool archived;      // the answer
        const char* archivePath;
        QByteArray runningAfter;  // "" none
    } cases[] = {
        {"a day", true, false, false, true, true, "Days/2026-12-18.db", "template"},
        {"the day's name taken", true, true, false, true, true, "Days/2026-12-18_2.db", "template"},
        {"no running file", false, false, false, true, true, "", "template"},
        {"no folder", true, false, true, true, false, "", "rows"},
        {"no template", true, false, false, false, true, "Days/2026-12-18.db", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir work;
        if (c.working)
            work.write("Work.db", "rows");
        if (c.archiveTaken)
            work.write("Days/2026-12-18.db", "an earlier day");
        if (c.folderIsFile)
            work.write("Days", "not a folder");
        if (c.templateThere)
            work.write("WorkNULL.db", "template");
        QString archive;
        EXPECT_EQ(ArchiveDayFile("Work.db", QDir("Days"), "2026-12-18", "WorkNULL.db", &archive), c.archived);
        if (*c.archivePath) {
            EXPECT_EQ(archive, QString("Days/") + QFileInfo(c.archivePath).fileName());
            EXPECT_EQ(work.read(c.archivePath), "rows");
        }
        if (c.archiveTaken)
            EXPECT_EQ(work.read("Days/2026-12-18.db"), "an earlier day");
        EXPECT_EQ(QFileInfo::exists(work.filePath("Work.db")), !c.runningAfter.isEmpty());
        if (!c.runningAfter.isEmpty())
            EXPECT_EQ(work.read("Work.db"), c.runningAfter);
        EXPECT_FALSE(QFileInfo::exists(work.filePath("Work.db.new")));
    }
}

TEST(DurableFilesTest, AWholeFileReplacesTheOldOneWithItsModeOrLeavesItAsItWas)
{
    EnsureCoreApplication();
    TempWorkDir work;
    work.write("count.txt", "old");
    ::chmod("count.txt", 0640);
    EXPECT_TRUE(WriteWholeFile("count.txt", "new"));
    EXPECT_EQ(work.read("count.txt"), "new");
    EXPECT_EQ(Mode("count.txt"), 0640);
    EXPECT_TRUE(WriteWholeFile("secret.txt", "pass", true));
    EXPECT_EQ(Mode("secret.txt"), 0600);

    // A folder in the file's place cannot be replaced: it stays, and no
    // piece of the new file is left beside it.
    QDir().mkdir(work.filePath("time.txt"));
    EXPECT_FALSE(WriteWholeFile("time.txt", "2026-12-18"));
    EXPECT_TRUE(QFileInfo(work.filePath("time.txt")).isDir());
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList({"count.txt", "secret.txt"}));
}

// The new file must be on the disk before the rename makes it the file: a
// power cut after the rename otherwise brings back an empty file in place of
// the old one. The flush is watched through the test seam: what the disk is
// asked to keep, and what the file's name still shows at that moment.
TEST(DurableFilesTest, AWholeFileIsFlushedToTheDiskBeforeItReplacesTheOldOne)
{
    EnsureCoreApplication();
    const struct {
        const char* what;
        bool syncFails;
        bool written;
        QByteArray after;
    } cases[] = {
        {"flushed", false, true, "new"},
        {"the flush fails", true, false, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir work;
        work.write("count.txt", "old");
        QStringList synced;
        QByteArray nameShowed, newHeld;
        SetWholeFileSyncHookForTest([&](int fd, const QString& path) {
            synced << path;
            nameShowed = work.read("count.txt");
            newHeld = work.read(QFileInfo(path).fileName());
            return c.syncFails ? -1 : ::fsync(fd);
        });
        EXPECT_EQ(WriteWholeFile("count.txt", "new"), c.written);
        SetWholeFileSyncHookForTest({});
        EXPECT_EQ(synced, QStringList({"count.txt.new"}));
        EXPECT_EQ(newHeld, "new");
        EXPECT_EQ(nameShowed, "old");
        EXPECT_EQ(work.read("count.txt"), c.after);
        EXPECT_FALSE(QFileInfo::exists(work.filePath("count.txt.new")));
    }
}

}  // namespace
