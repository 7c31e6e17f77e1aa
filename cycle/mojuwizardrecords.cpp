// The operation record and its day archive, the result counters and the
// access gates of the main window.

#include "mojuwizard.h"

#include "durablefiles.h"
#include "network.h"
#include "passwordbox.h"
#include "resultimages.h"
#include "systemparam.h"
#include "temperaturechartdata.h"
#include "uilayout.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <glog/logging.h>

namespace {

constexpr int kCounters = 16;
constexpr long long kMaxCount = 100000000;

std::function<QDateTime()> gClockForTest;

}  // namespace

void MoJuWizard::SetClockForTest(std::function<QDateTime()> now)
{
    gClockForTest = std::move(now);
}

QDateTime MoJuWizard::Now()
{
    return gClockForTest ? gClockForTest() : QDateTime::currentDateTime();
}

qint64 MoJuWizard::SecondsNow()
{
    // Without the local time zone, which costs a look at the zone file.
    return gClockForTest ? gClockForTest().toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
}

int TenthsOfSecondNow()
{
    const qint64 ms = MoJuWizard::Now().toMSecsSinceEpoch();
    return static_cast<int>(static_cast<quint32>(ms / 100));
}

bool MoJuWizard::OpenRecordDb()
{
    if (!recordDb.open())
        return false;
    // Records are written in the middle of the cycle: each one must be on
    // disk before the insert returns, with the rollback journal (the day
    // archive moves the file, so no write-ahead log beside it).
    QSqlQuery pragma(recordDb);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    return true;
}

void MoJuWizard::InsertRecord(const QString& text)
{
    if (!recordDb.isOpen() && !OpenRecordDb())
        return;
    const QString time = Now().time().toString(QStringLiteral("hh.mm.ss"));
    const int levelRow = accessLevel == 2 ? 154 : accessLevel == 1 ? 155 : 156;
    const QString level = LangText(levelRow);

    NetClient()->SendRecordOperate(
        QJsonObject{{"recordtime", time}, {"recordpassword", level}, {"remarks", text}});

    QSqlQuery insert(recordDb);
    insert.prepare(QStringLiteral("INSERT INTO RECORD (recordtime, recordpassword, remarks) VALUES (?, ?, ?)"));
    insert.addBindValue(time);
    insert.addBindValue(level);
    insert.addBindValue(text);
    if (!insert.exec())
        LOG(WARNING) << "Operation record not written: " << text.toStdString();
}

int MoJuWizard::CheckPassword()
{
    if (!gSystemParam->isPswUsed)
        return 2;
    if (accessLevel != 0)
        return accessLevel;
    gPasswordBox->exec();
    return accessLevel;
}

bool MoJuWizard::AskPassword()
{
    if (accessLevel == 2)
        return true;
    gPasswordBox->exec();
    return accessLevel == 2;
}

void MoJuWizard::TimerLogout()
{
    logoutTimer->stop();
    accessLevel = 0;
}

void MoJuWizard::FLushAll()
{
    snDb.close();
    paramDb.close();
    recordDb.close();
    QThread::msleep(500);
}

void MoJuWizard::ReadRecordDay()
{
    QFile file(QStringLiteral("time.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> words = file.read(64).simplified().split(' ');
        currentDate = QString::fromLatin1(words.value(0));
        return;
    }
    currentDate = Now().date().toString(QStringLiteral("yyyy-MM-dd"));
    WriteWholeFile(QStringLiteral("time.txt"), currentDate.toLatin1());
}

void MoJuWizard::SlotCheckDate()
{
    const QString today = Now().date().toString(QStringLiteral("yyyy-MM-dd"));
    if (today == currentDate)
        return;

    // A record day that is no date (a damaged "time.txt") still ends: the
    // file is archived under the day of its last change.
    QString endedDay = currentDate;
    if (!IsDayText(endedDay)) {
        const QDateTime changed = QFileInfo(QStringLiteral("RECORD.db")).lastModified();
        endedDay = changed.isValid() ? changed.date().toString(QStringLiteral("yyyy-MM-dd")) : today;
        LOG(WARNING) << "Record day is not a date; archiving under " << endedDay.toStdString();
    }

    recordDb.close();
    ArchiveRecordDay(endedDay);

    ChartData()->ArchiveDay(endedDay);

    currentDate = today;
    WriteWholeFile(QStringLiteral("time.txt"), currentDate.toLatin1());
}

void MoJuWizard::ArchiveRecordDay(const QString& endedDay)
{
    QString archive;
    if (!ArchiveDayFile(QStringLiteral("RECORD.db"), recordDir, endedDay, QStringLiteral("RECORDNULL.db"), &archive)) {
        // The running file keeps its records; it must not be emptied.
        LOG(ERROR) << "Operation record not archived to " << archive.toStdString();
        return;
    }
    QThread::msleep(300);
}

bool MoJuWizard::KeepDamagedDatabase(const QString& file)
{
    // "PARAM.db" becomes "PARAM.damaged-20261218-100000.db" beside it.
    const QFileInfo info(file);
    const QString stem = QStringLiteral("%1.damaged-%2")
                             .arg(info.completeBaseName(), Now().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    const QString aside = FreeArchivePath(info.dir(), stem);
    if (!QFile::rename(file, aside)) {
        LOG(ERROR) << file.toStdString() << " cannot be read and cannot be put aside; it is left as it is";
        return false;
    }
    LOG(ERROR) << file.toStdString() << " cannot be read; kept as " << aside.toStdString();
    return true;
}

void ParseCountText(const QByteArray& text, int counts[16])
{
    const QList<QByteArray> words = text.simplified().split(' ');
    for (int i = 0; i < kCounters; ++i) {
        bool ok = false;
        const long long value = i < words.size() ? words[i].toLongLong(&ok) : 0;
        counts[i] = ok && value >= 0 && value <= kMaxCount ? static_cast<int>(value) : 0;
    }
}

void MoJuWizard::CountRead()
{
    int counts[kCounters] = {};
    QFile file(QStringLiteral("count.txt"));
    // Sixteen numbers fit in a few hundred bytes; more is not a count file.
    if (file.open(QIODevice::ReadOnly))
        ParseCountText(file.read(4096), counts);
    for (int c = 0; c < 8; ++c) {
        gTotalCount[c] = counts[2 * c];
        gFailCount[c] = counts[2 * c + 1];
    }
}

void MoJuWizard::CountWrite()
{
    QByteArray text;
    for (int c = 0; c < 8; ++c)
        text += QByteArray::number(gTotalCount[c].load()) + ' ' + QByteArray::number(gFailCount[c].load()) + ' ';
    WriteWholeFile(QStringLiteral("count.txt"), text);
}
