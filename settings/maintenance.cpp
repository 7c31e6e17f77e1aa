/*
 * Copies, replaces and removes files for parameter groups, and wraps the pauses and process exit
 * behind replaceable hooks. Backup and restore share one scheme: build the complete result under a
 * hidden staging name, move the old entries aside by rename, move the staged ones in, then delete
 * what was set aside. The swap records its renames in a list, so a failure partway can be undone
 * backwards. Relative paths such as "PARAM.db" resolve against the process's current directory,
 * which must therefore be the working folder.
 */
#include "maintenance.h"

#include "globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <glog/logging.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Test hooks shared by the functions below. An empty std::function tests as false, and the real
// behaviour then applies.
std::function<bool(const QString&)> gCopyFails;
std::function<bool(const QString&, const QString&)> gMoveFails;
std::function<void(int)> gPause;
std::function<void(int)> gEnd;

constexpr qint64 kCopyChunkBytes = 1 << 20;

// Hidden entries are included so that dot files are copied and deleted too. Without NoDotAndDotDot
// the recursion would walk into the folder itself and its parent.
const QDir::Filters kEveryEntry = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

bool Exists(const QString& path)
{
    // A dangling link is an entry too.
    return QFileInfo(path).isSymLink() || QFileInfo::exists(path);
}

// `chain`: the folders being copied above this one, by their real paths.
bool CopyFolderBelow(const QString& from, const QString& to, QStringList& chain)
{
    const QString real = QFileInfo(from).canonicalFilePath();
    // Only the folders above this one are in the chain, so a link to a sibling is still copied,
    // even twice. With a/b/link pointing to a, the chain holds a and a/b, and the link is skipped
    // as a success.
    if (chain.contains(real)) {
        LOG(WARNING) << "Not copied, it leads back into itself: " << from.toStdString();
        return true;
    }
    if (!QFileInfo(from).isDir() || !QDir().mkpath(to)) {
        LOG(ERROR) << "Could not copy the folder " << from.toStdString() << " to " << to.toStdString();
        return false;
    }
    chain << real;
    bool ok = true;
    for (const QFileInfo& entry : QDir(from).entryInfoList(kEveryEntry)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (!entry.exists())
            LOG(WARNING) << "Not copied, a link to nothing: " << entry.filePath().toStdString();
        else if (entry.isDir())
            ok = CopyFolderBelow(entry.filePath(), target, chain);
        else
            ok = CopyFileWhole(entry.filePath(), target);
        if (!ok)
            break;
    }
    // Runs after a failed entry as well, so the chain again matches the caller's level.
    chain.removeLast();
    return ok;
}

bool CopyEntry(const QFileInfo& entry, const QString& target)
{
    if (entry.isDir())
        return CopyFolder(entry.filePath(), target);
    return CopyFileWhole(entry.filePath(), target);
}

// One rename of the swap, to be undone when a later one fails.
struct Move {
    QString from, to;
};

// rename(2) moves folders as well as files, within one file system.
bool Rename(const QString& from, const QString& to)
{
    if (gMoveFails && gMoveFails(from, to))
        return false;
    // rename(2) replaces an existing file but refuses a folder that is not empty, which is why
    // SwapIn clears the target first.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool MoveEntry(const QString& from, const QString& to, std::vector<Move>& done)
{
    if (!Rename(from, to)) {
        LOG(ERROR) << "Could not move " << from.toStdString() << " to " << to.toStdString();
        return false;
    }
    // Only moves that succeeded are recorded, so the undo never touches a path that was not moved.
    done.push_back({from, to});
    return true;
}

// Newest first: the staged entry has to leave the target name before the old one can return to it.
// A move that cannot be undone is logged and the rest are still tried.
void UndoMoves(std::vector<Move>& done)
{
    for (auto it = done.rbegin(); it != done.rend(); ++it)
        if (!Rename(it->to, it->from))
            LOG(ERROR) << "Could not move " << it->to.toStdString() << " back to " << it->from.toStdString();
    done.clear();
}

// Puts `staged` in place of `target`: the old target (if any) goes to
// `aside` first. Undone as a whole when a step fails.
bool SwapIn(const QString& staged, const QString& target, const QString& aside, std::vector<Move>& done)
{
    if (Exists(target) && !MoveEntry(target, aside, done))
        return false;
    // With nothing staged, the target has merely been moved aside. Restore relies on this to drop
    // camera folders that the group lacks.
    return !Exists(staged) || MoveEntry(staged, target, done);
}

}  // namespace

bool IsPlainFolderName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
           && !name.contains(QChar(0));
}

QString PackageTargetName(const QString& fileName)
{
    for (const char* ending : {".tar.gz", ".tar.xz", ".rar"})
        if (fileName.contains(QLatin1String(ending)))
            return QStringLiteral("newupdate") + QLatin1String(ending);
    return QString();
}

bool CopyFileWhole(const QString& from, const QString& to)
{
    QFile source(from);
    QSaveFile target(to);
    bool ok = !(gCopyFails && gCopyFails(from)) && source.open(QIODevice::ReadOnly)
              && target.open(QIODevice::WriteOnly);
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(kCopyChunkBytes);
        // An empty chunk before the end means a read error, and a short write means a failure such
        // as a full disk. An empty source skips the loop and is committed as an empty file.
        ok = !chunk.isEmpty() && target.write(chunk) == chunk.size();
    }
    // Without a commit the partial copy beside `to` is discarded.
    if (!ok || !target.commit()) {
        LOG(ERROR) << "Could not copy " << from.toStdString() << " to " << to.toStdString();
        return false;
    }
    // Set after the commit, because only then does `to` name the new file.
    QFile::setPermissions(to, source.permissions());
    return true;
}

bool CopyFolder(const QString& from, const QString& to)
{
    QStringList chain;
    return CopyFolderBelow(from, to, chain);
}

bool RemovePath(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so the link test keeps a linked folder's contents from being deleted;
    // the link itself goes to QFile::remove.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return !Exists(path) || QFile::remove(path);
}

bool RemoveFolderContents(const QString& folder)
{
    bool ok = true;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(kEveryEntry))
        ok = RemovePath(entry.filePath()) && ok;
    if (!ok)
        LOG(ERROR) << "Could not empty " << folder.toStdString();
    return ok;
}

QStringList CameraFolders(int cameras, int steps)
{
    QStringList folders;
    for (int c = 1; c <= cameras; ++c)
        for (int s = 1; s <= steps; ++s)
            folders << QStringLiteral("cammer%1%2").arg(c).arg(s);
    return folders;
}

bool BackUpParaGroup(const QString& groupPath, const QStringList& cameraFolders)
{
    const QFileInfo group(groupPath);
    // Staging and aside are siblings of the group, which keeps the renames within one folder:
    // groups/A uses groups/.A.new and groups/.A.old. Leftovers of an interrupted run are cleared
    // first.
    const QString staging = group.path() + QStringLiteral("/.") + group.fileName() + QStringLiteral(".new");
    const QString aside = group.path() + QStringLiteral("/.") + group.fileName() + QStringLiteral(".old");
    RemovePath(staging);
    RemovePath(aside);

    bool ok = QDir().mkpath(staging);
    for (const QString& folder : cameraFolders)
        if (ok && QFileInfo(folder).isDir())
            ok = CopyFolder(folder, staging + QLatin1Char('/') + folder);
    // Unlike a camera folder, PARAM.db is required: if it is missing, the copy fails and so does
    // the backup.
    ok = ok && CopyFileWhole(QStringLiteral("PARAM.db"), staging + QStringLiteral("/PARAM.db"));

    std::vector<Move> done;
    ok = ok && SwapIn(staging, groupPath, aside, done);
    if (!ok) {
        UndoMoves(done);
        RemovePath(staging);
        LOG(ERROR) << "Parameter group not backed up: " << groupPath.toStdString();
        return false;
    }
    RemovePath(aside);
    return true;
}

bool RestoreParaGroup(const QString& groupPath, const QStringList& cameraFolders)
{
    const QString staging = QStringLiteral(".paragroup-restore");
    const QString aside = QStringLiteral(".paragroup-replaced");
    RemovePath(staging);
    RemovePath(aside);

    // The working folder as it is to be, entry by entry, in the staging
    // folder.
    QStringList entries = cameraFolders;
    // The aside folder must exist beforehand, since a rename does not create its parent.
    bool ok = QFileInfo(groupPath).isDir() && QDir().mkpath(staging) && QDir().mkpath(aside);
    // Hidden entries are no part of a group (the staging folders are).
    const QFileInfoList groupEntries =
        ok ? QDir(groupPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System) : QFileInfoList();
    for (const QFileInfo& entry : groupEntries) {
        if (!ok)
            break;
        const QString name = entry.fileName();
        const QString staged = staging + QLatin1Char('/') + name;
        // A folder that is not a current camera's keeps what the group
        // does not overwrite.
        const bool merged = entry.isDir() && !cameraFolders.contains(name) && QFileInfo(name).isDir();
        // A merged folder is staged from the working copy first, then overlaid by the group. If
        // the working one holds a and b and the group only b, the result has the working a and the
        // group's b.
        ok = (!merged || CopyFolder(name, staged)) && CopyEntry(entry, staged);
        // Each name must be swapped once; a second pass would move the freshly restored entry
        // aside.
        if (!entries.contains(name))
            entries << name;
    }

    std::vector<Move> done;
    for (const QString& name : entries) {
        if (!ok)
            break;
        ok = SwapIn(staging + QLatin1Char('/') + name, name, aside + QLatin1Char('/') + name, done);
    }
    if (!ok) {
        // Must precede the removal of the aside folder, which holds the original entries until
        // they are moved back.
        UndoMoves(done);
        LOG(ERROR) << "Parameter group not restored: " << groupPath.toStdString();
    }
    RemovePath(staging);
    RemovePath(aside);
    return ok;
}

void PauseMs(int ms)
{
    if (gPause)
        gPause(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

void ClearIoFlagAndPause()
{
    if (!gPause) {
        ClearIOThreadFlagAndWait();
        return;
    }
    // With a pause hook set, the flag is cleared here directly and the hook receives the 1000 ms,
    // so nothing blocks.
    gIOThreadRunning = false;
    gPause(1000);
}

void EndProcess(int code)
{
    // A hook returns to the caller, so code after EndProcess does run in that case.
    if (gEnd)
        gEnd(code);
    else
        std::exit(code);
}

void SetFileCopyFailureForTest(std::function<bool(const QString& from)> fails)
{
    gCopyFails = std::move(fails);
}

void SetMoveFailureForTest(std::function<bool(const QString& from, const QString& to)> fails)
{
    gMoveFails = std::move(fails);
}

void SetPauseForTest(std::function<void(int ms)> pause)
{
    gPause = std::move(pause);
}

void SetProcessEndForTest(std::function<void(int code)> end)
{
    gEnd = std::move(end);
}
