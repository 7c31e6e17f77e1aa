/*
 * Runs the test process inside a temporary folder and copies folder trees. The current directory
 * belongs to the whole process, so nested objects must end in reverse order to restore the right
 * one.
 */
#include "tempworkdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TempWorkDir::TempWorkDir(Contents contents) : previous_(QDir::currentPath())
{
    if (contents == CopyOfWorkingFolder)
        CopyTree(QStringLiteral(MOULD_WORKDIR), dir_.path());
    QDir::setCurrent(dir_.path());
}

TempWorkDir::~TempWorkDir()
{
    // Runs before dir_ is destroyed, so the process has left the folder when it is removed.
    QDir::setCurrent(previous_);
}

void TempWorkDir::write(const QString& relative, const QByteArray& data) const
{
    const QString path = filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

QByteArray TempWorkDir::read(const QString& relative) const
{
    QFile file(filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool CopyTree(const QString& from, const QString& to)
{
    bool ok = QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        // Standing left of the &&, mkpath runs even after an earlier failure.
        ok = QDir().mkpath(QFileInfo(target).path()) && ok;
        // QFile::copy does not overwrite, so an existing target must go first.
        QFile::remove(target);
        ok = QFile::copy(source, target) && ok;
    }
    return ok;
}
