#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the settings screen's maintenance actions share: the file work of
// the parameter groups, the copy onto a USB stick and the program packages,
// and the pauses and the end of the process that most actions finish with.
//
// The file work is done in code, never by a shell, and every step is
// checked: a function that returns false has said so in the log.

// Whether `name` may name a parameter group: one plain folder name that
// lands directly inside the group folder. Empty names, names holding a
// '/', "." and ".." are refused, and so is any name starting with a dot,
// which the group list would never show.
bool IsPlainFolderName(const QString& name);

// The shipped group that the start-up restores and the factory set read:
// no backup may cover it and it cannot be deleted.
inline const QString kDefaultParaGroup = QStringLiteral("default");

// The name a program package chosen on the stick is given in the working
// folder, from its file name (case-sensitive): "newupdate.tar.gz",
// "newupdate.tar.xz" or "newupdate.rar"; empty for any other file.
QString PackageTargetName(const QString& fileName);

// Copies one file whole or not at all: written beside `to` and renamed over
// it, so an older file of that name stays until the new one is complete.
bool CopyFileWhole(const QString& from, const QString& to);

// Copies the folder `from` and everything below it to `to`, which is made
// when missing; files already there are replaced, others kept. Symbolic
// links are followed: what they point to is copied, a link to nothing or
// one leading back into a folder being copied is left out. Stops at the
// first failure.
bool CopyFolder(const QString& from, const QString& to);

// Removes a file, a link (not what it points to) or a folder with everything
// below it; a missing path has nothing to remove.
bool RemovePath(const QString& path);

// Removes everything inside `folder`, keeping the folder; a missing folder
// has nothing to remove.
bool RemoveFolderContents(const QString& folder);

// The camera folders "cammer<c><s>" of cameras 1..cameras and steps
// 1..steps, in camera order.
QStringList CameraFolders(int cameras, int steps);

// Backs up the working folder's `cameraFolders` (those that exist) and
// "PARAM.db" as the group folder `groupPath`. The group is built beside it
// under a hidden name and only then put in place, so an existing group of
// that name is replaced by a complete backup or not at all.
bool BackUpParaGroup(const QString& groupPath, const QStringList& cameraFolders);

// Restores the group folder `groupPath` into the working folder: each of
// the working folder's `cameraFolders` is replaced by the group's copy, or
// removed where the group has none; every other folder of the group is
// copied over the working folder's of that name, and each file of the group
// (such as "PARAM.db") replaces the working one. The result is put
// together in a hidden staging folder first and then swapped in, so a copy
// that fails leaves the working folder as it was.
bool RestoreParaGroup(const QString& groupPath, const QStringList& cameraFolders);

// A fixed pause of the GUI thread.
void PauseMs(int ms);
// Clears gIOThreadRunning and pauses one second, before the program is
// ended or the machine restarted.
void ClearIoFlagAndPause();
// Ends the process with that exit status; nothing else is torn down.
void EndProcess(int code);

// Tests only: makes the copy of every file for which `fails` answers true
// fail (null: every copy is made).
void SetFileCopyFailureForTest(std::function<bool(const QString& from)> fails);
// Tests only: makes each move of the parameter-group swaps for which `fails`
// answers true fail (null: every move is made).
void SetMoveFailureForTest(std::function<bool(const QString& from, const QString& to)> fails);
// Tests only: the pauses are handed to `pause` instead of blocking, and
// the end of the process to `end`, which returns (null: the real ones).
void SetPauseForTest(std::function<void(int ms)> pause);
void SetProcessEndForTest(std::function<void(int code)> end);
