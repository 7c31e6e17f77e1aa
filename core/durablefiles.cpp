/*
 * Two ways of putting a file in place meet here, both building a ".new" neighbour first and
 * renaming it to the final name last. Whole-file writes use POSIX calls, because their rename
 * replaces the old file in one step. Day archiving uses Qt's rename, which refuses an existing
 * target: the working file moves to a free archive name, and only after that can the template copy
 * take its place.
 */
#include "durablefiles.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <glog/logging.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A function-local static is built on first use, so a hook can be set before this unit's own
// globals would be ready.
std::function<void(const QString&)>& FileCreatedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<int(int, const QString&)>& SyncHook()
{
    static std::function<int(int, const QString&)> hook;
    return hook;
}

int SyncToDisk(int fd, const QString& path)
{
    return SyncHook() ? SyncHook()(fd, path) : ::fsync(fd);
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qint64 left = data.size();
    // write may accept fewer bytes than asked: if 4 of 10 go out, the next pass starts at byte 4
    // with 6 left.
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

}  // namespace

bool IsDayText(const QString& text)
{
    // "2024-02-30" has ten characters but fails the date check.
    return text.size() == 10 && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, bool ownerOnly)
{
    mode_t mode = 0600;
    if (!ownerOnly) {
        struct stat existing {};
        // The mask drops the file-type bits that stat reports, so 0100640 becomes 0640.
        mode = ::stat(QFile::encodeName(path).constData(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    }
    const QString partial = path + QStringLiteral(".new");
    const QByteArray partialName = QFile::encodeName(partial);
    // A piece left by an interrupted write goes first; the new file must be
    // one this call creates, with no mode wider than the owner's from the
    // start (a pass phrase may be written into it).
    ::unlink(partialName.constData());
    const int fd = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (FileCreatedHook())
        FileCreatedHook()(partial);
    // The mode is widened only once the content is complete, and the flush precedes the rename so
    // that the final name does not reach unflushed data.
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && SyncToDisk(fd, partial) == 0;
    // close stands first so that the descriptor is released even after a failed step.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(partialName.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(partialName.constData());
    return ok;
}

void SetWholeFileCreatedHookForTest(std::function<void(const QString& path)> hook)
{
    FileCreatedHook() = std::move(hook);
}

void SetWholeFileSyncHookForTest(std::function<int(int fd, const QString& path)> sync)
{
    SyncHook() = std::move(sync);
}

QString FreeArchivePath(const QDir& folder, const QString& stem)
{
    QString path = folder.filePath(stem + QStringLiteral(".db"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1_%2.db").arg(stem).arg(n));
    return path;
}

bool ReplaceFromTemplate(const QString& templateFile, const QString& working)
{
    const QString partial = working + QStringLiteral(".new");
    // QFile::copy refuses an existing target, so a leftover piece would block each later attempt.
    QFile::remove(partial);
    if (!QFile::copy(templateFile, partial))
        return false;
    // rename never replaces a file: a working file still there stays.
    if (QFile::rename(partial, working))
        return true;
    QFile::remove(partial);
    return false;
}

bool ArchiveDayFile(const QString& working, const QDir& folder, const QString& day, const QString& templateFile,
                    QString* archive)
{
    if (QFileInfo::exists(working)) {
        QDir().mkpath(folder.path());
        const QString target = FreeArchivePath(folder, day);
        if (archive)
            *archive = target;
        // A folder that mkpath could not make shows up here as a failed move.
        if (!QFile::rename(working, target))
            return false;
    }
    if (!ReplaceFromTemplate(templateFile, working))
        LOG(ERROR) << "No fresh " << working.toStdString() << " from " << templateFile.toStdString();
    return true;
}
