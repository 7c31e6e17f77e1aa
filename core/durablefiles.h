#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <functional>

// Files written for durability: whole files, the day archives of the
// working databases ("RECORD.db", "ResStatistics.db", ...) with one file per
// finished day, and the fresh working files made from their templates.

// A day as the archives name it: "yyyy-MM-dd", and a real date.
bool IsDayText(const QString& text);

// Replaces the file with `bytes`: written beside it, flushed to the disk and
// renamed over it, so that a reader finds the old or the new file, never
// half of one. The new file is created with mode 0600 and keeps it with
// `ownerOnly` (a file that holds a secret); otherwise it gets the mode the
// replaced file had (0644 for a new one). False when nothing could be
// written; the old file is then left as it was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, bool ownerOnly = false);
// Test-only: called with the path of each new file WriteWholeFile creates,
// just after it was created and before anything is written into it.
void SetWholeFileCreatedHookForTest(std::function<void(const QString& path)> hook);
// Test-only: WriteWholeFile flushes each new file to the disk through this
// in place of fsync (same answer: 0, or -1 for a failed flush); the test's
// own call sees the new file before it replaces the old one. Empty: fsync.
void SetWholeFileSyncHookForTest(std::function<int(int fd, const QString& path)> sync);

// "<folder>/<stem>.db", or "<stem>_2.db", "<stem>_3.db" ... when that name
// is taken (a day archived already after the clock was set back, a damaged
// file put aside twice in one second): a kept file is never replaced.
QString FreeArchivePath(const QDir& folder, const QString& stem);

// Puts a copy of the shipped template where `working` is missing, whole or
// not at all (copied beside it, then renamed). Returns false, leaving no
// partial file, when the template cannot be copied or `working` exists:
// a file that was not moved away is never replaced.
bool ReplaceFromTemplate(const QString& templateFile, const QString& working);

// Ends the day of a working database: moves `working` into `folder` (made
// when missing) as the day's archive at FreeArchivePath(folder, day), then
// puts a fresh copy of `templateFile` in its place (a failed copy is
// logged; the file's user makes a new one). A missing `working` only gets
// the fresh copy. Returns false when `working` could not be moved: it
// keeps its rows and nothing replaces it. `archive`, when given, receives
// the path it was moved, or was to be moved, to.
bool ArchiveDayFile(const QString& working, const QDir& folder, const QString& day, const QString& templateFile,
                    QString* archive = nullptr);
