#pragma once

#include <QString>
#include <QTemporaryDir>

#include "qtprinters.h"

// A temporary working folder that the test process runs in while the
// object lives. Optionally filled with a copy of the built working folder.
class TempWorkDir {
public:
    enum Contents { Empty, CopyOfWorkingFolder };
    explicit TempWorkDir(Contents contents = Empty);
    ~TempWorkDir();

    QString path() const { return dir_.path(); }
    QString filePath(const QString& relative) const { return dir_.filePath(relative); }

    // Writes a file below the folder, making its directories.
    void write(const QString& relative, const QByteArray& data) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Copies a folder tree; returns false when anything could not be copied.
bool CopyTree(const QString& from, const QString& to);
