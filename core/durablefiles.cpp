#include "durablefiles.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <glog/logging.h>

bool IsDayText(const QString& text)
{
    return text.size() == 10 && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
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
        if (!QFile::rename(working, target))
            return false;
    }
    if (!ReplaceFromTemplate(templateFile, working))
        LOG(ERROR) << "No fresh " << working.toStdString() << " from " << templateFile.toStdString();
    return true;
}
