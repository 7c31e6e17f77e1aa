/*
 * Counts OK and NG results per hour for each camera and step, stores them in an SQLite file and
 * serves sums to the statistics screen. There are two sets of records: the live set, which
 * AddResult changes and SaveAll writes, and the shown set, which the Shift methods read and
 * ShowCurrentDay or ShowArchivedDay fills. Only the step counts are primary; Recompute derives the
 * camera and all-camera records from them after each load or change. A day runs from 08:00 to
 * 08:00, and the first check after its end archives the file and starts the live set again from
 * zero.
 */
#include "resstatistics.h"

#include "cameraglobals.h"
#include "commandrunner.h"
#include "durablefiles.h"
#include "statisticswidget.h"
#include "systemparam.h"
#include "uilayout.h"
#include "warnbox.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariant>

#include <glog/logging.h>

#include <algorithm>

ResStatistics* gResStatistics = nullptr;

namespace {

const QString kConnection = QStringLiteral("dbResStatistics");
const QString kWorkingFile = QStringLiteral("ResStatistics.db");
const QString kTemplateFile = QStringLiteral("ResStatisticsNULL.db");
const QString kDayStartFile = QStringLiteral("restime.txt");
const QString kArchiveFolder = QStringLiteral("./ResStatistics");

constexpr int kHours = 24;
constexpr int kSlots = 8;      // cameras and steps of a set
constexpr int kAll = 8;        // camera or step index meaning "all"
constexpr quint32 kDaySeconds = 86400;

// Key of a table row, for example C2_D8 for camera 2 over all its steps. Stored files are read
// back by this text, so another format would leave their rows unfound.
QString RowName(int camera, int step)
{
    return QStringLiteral("C%1_D%2").arg(camera).arg(step);
}

// Each count followed by one blank, so the text ends with a blank.
QString CountsText(const QList<int>& counts)
{
    QString text;
    for (int n : counts)
        text += QString::number(n) + QLatin1Char(' ');
    return text;
}

// Whitespace-separated numbers from hour 0 on, at most 24; hours without a
// number read 0.
void ReadCounts(const QString& text, QList<int>& counts)
{
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Hours beyond the last word keep what the list held, so it must arrive with 24 entries at
    // zero, as ResetRecords leaves it. "12 0 5" sets hours 0 to 2; a word that is no number counts
    // as 0.
    for (int h = 0; h < kHours && h < words.size(); ++h)
        counts[h] = words[h].toInt();
}

int CamerasInUse()
{
    // Kept within the 8 slots a set holds, since the result bounds the indices used on those
    // lists.
    return std::clamp(gCameraCount, 0, kSlots);
}

int StepsInUse()
{
    return std::clamp(gDetectStepCount, 0, kSlots);
}

// Rows of the cameras and steps in use, in the order they are written:
// each camera's steps then its camera row, then the all-cameras rows.
QList<QPair<int, int>> RowsInUse()
{
    // Two cameras and three steps give (2 + 1) * (3 + 1) = 12 rows, from C0_D0, C0_D1, C0_D2 and
    // C0_D8 to C8_D8. Loading and saving both walk this list, so rows of cameras or steps not in
    // use are neither read nor written.
    QList<QPair<int, int>> rows;
    QList<int> cameras;
    for (int c = 0; c < CamerasInUse(); ++c)
        cameras << c;
    cameras << kAll;
    for (int c : cameras) {
        for (int s = 0; s < StepsInUse(); ++s)
            rows << qMakePair(c, s);
        rows << qMakePair(c, kAll);
    }
    return rows;
}

// Record (camera, step) of a set, const or not; null out of range.
template <typename Record, typename Cameras>
Record* Select(Record& all, Cameras& cameras, int camera, int step)
{
    // Index 8 is accepted on both sides and picks a sum record: camera 8 with step 2 is
    // all.detects[2], and camera 8 with step 8 is the set's total. The lists must already have
    // their 8 entries from ResetRecords.
    if (camera < 0 || camera > kAll || step < 0 || step > kAll)
        return nullptr;
    Record& record = camera == kAll ? all : cameras[camera];
    return step == kAll ? &record : &record.detects[step];
}

void SumShifts(ResStatisticsRecord& r)
{
    // Starts from zero, so it can run any number of times on the same record. Hours 8 to 19 are
    // the morning shift; 20 to 23 and 0 to 7 are the night shift.
    r.morningOk = r.morningNg = r.nightOk = r.nightNg = 0;
    for (int h = 0; h < kHours; ++h) {
        const bool morning = h >= 8 && h <= 19;
        (morning ? r.morningOk : r.nightOk) += r.okHourly[h];
        (morning ? r.morningNg : r.nightNg) += r.ngHourly[h];
    }
    r.totalOk = r.morningOk + r.nightOk;
    r.totalNg = r.morningNg + r.nightNg;
}

// The record's hourly counts := the per-hour sums of `parts`.
void SumHours(ResStatisticsRecord& r, const QList<const ResStatisticsRecord*>& parts)
{
    // Replaces the hours rather than adding to them, and leaves the shift sums stale, so SumShifts
    // has to follow.
    for (int h = 0; h < kHours; ++h) {
        int ok = 0;
        int ng = 0;
        for (const ResStatisticsRecord* part : parts) {
            ok += part->okHourly[h];
            ng += part->ngHourly[h];
        }
        r.okHourly[h] = ok;
        r.ngHourly[h] = ng;
    }
}

// The pointers lead into r.detects and hold only while that list is not changed; callers use them
// up at once.
QList<const ResStatisticsRecord*> StepsOf(const ResStatisticsRecord& r)
{
    QList<const ResStatisticsRecord*> parts;
    for (const ResStatisticsRecord& step : r.detects)
        parts << &step;
    return parts;
}

// The most recent 08:00:00 local time at or before `now`.
QDateTime DayStartBefore(const QDateTime& now)
{
    // At 07:59 on the 5th this is 08:00 on the 4th; at 08:00 on the 5th it is that very moment.
    const QDateTime local = now.toLocalTime();
    QDate day = local.date();
    if (local.time().hour() < 8)
        day = day.addDays(-1);
    return QDateTime(day, QTime(8, 0), Qt::LocalTime);
}

QString DayNameOf(quint32 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970).toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// The unsigned decimal number the text starts with (after blanks); 0 when
// there is none.
quint32 LeadingNumber(const QByteArray& text)
{
    // A line end or other text after the digits is ignored: "12ab" gives 12. A number too large
    // for 32 bits fails to convert and also gives 0.
    const QByteArray trimmed = text.trimmed();
    int digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9')
        ++digits;
    bool ok = false;
    const uint value = trimmed.left(digits).toUInt(&ok);
    return ok ? value : 0;
}

}  // namespace

// The 24 zeros make each hour index valid from the start. The list of steps stays empty;
// ResetRecords fills it for cameras and for the total.
ResStatisticsRecord::ResStatisticsRecord()
{
    for (int h = 0; h < kHours; ++h) {
        okHourly << 0;
        ngHourly << 0;
    }
}

// Four significant digits: 5 of 200 gives 2.5% and 1 of 3 gives 33.33%. A total of zero gives a
// dash, which also avoids the division.
QString NgRateText(int ng, int total)
{
    if (total <= 0)
        return QStringLiteral("-");
    const double rate = static_cast<double>(ng) * 100.0 / static_cast<double>(total);
    return QString::asprintf("%.4g", rate) + QLatin1Char('%');
}

// The template is copied into place before the database opens, because SQLite makes an empty file
// when the named one is absent. Loading needs the query that OpenWorkingFile sets up. Whether the
// day has ended meanwhile is not tested here; CheckDayChange does that.
ResStatistics::ResStatistics(std::function<QDateTime()> now) : clock(std::move(now))
{
    ResetRecords(liveAll, liveCameras);
    if (!QFileInfo::exists(kWorkingFile) && !ReplaceFromTemplate(kTemplateFile, kWorkingFile))
        LOG(WARNING) << "No " << kTemplateFile.toStdString() << ": the statistics table is made in a new file";

    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    database.setDatabaseName(kWorkingFile);
    if (!OpenWorkingFile()) {
        LOG(ERROR) << "Statistics file " << kWorkingFile.toStdString() << " does not open";
        if (gWarnBox) {
            gWarnBox->setText(LangText(544));
            gWarnBox->exec();
        }
        CommandRunner::Instance().Execute(QStringLiteral("reboot"), {});
    }

    ResetRecords(shownAll, shownCameras);
    LoadAll(liveAll, liveCameras, query);
    Recompute(liveAll, liveCameras);
    LoadDayStart();
}

// The query and the database handle are let go before removeDatabase, since Qt expects no object
// to be using a connection when it is removed.
ResStatistics::~ResStatistics()
{
    if (gResStatistics == this)
        gResStatistics = nullptr;
    query = QSqlQuery();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnection);
}

QDateTime ResStatistics::Now() const
{
    return clock ? clock() : QDateTime::currentDateTime();
}

// Also runs again after ArchiveDay has closed the file, so a fresh file gets the same treatment as
// at the start. All 81 rows are made, whatever number of cameras is in use: SaveAll only updates,
// and an UPDATE of a missing row succeeds without storing anything.
bool ResStatistics::OpenWorkingFile()
{
    if (!database.open())
        return false;
    query = QSqlQuery(database);

    // The template's content is ours: a file without it (a missing
    // template, a damaged copy) gets the table and its rows here, so that
    // the counts are stored rather than kept only in memory.
    QSqlQuery make(database);
    if (!database.tables().contains(QStringLiteral("resstatistics"))) {
        LOG(WARNING) << "Statistics file without its table; making it";
        make.exec(QStringLiteral("CREATE TABLE resstatistics (name TEXT PRIMARY KEY, value1 TEXT, value2 TEXT)"));
    }
    QSet<QString> present;
    make.exec(QStringLiteral("SELECT name FROM resstatistics"));
    while (make.next())
        present.insert(make.value(0).toString());
    const QString zeros = CountsText(ResStatisticsRecord().okHourly);
    bool added = false;
    for (int c = 0; c <= kAll; ++c) {
        for (int s = 0; s <= kAll; ++s) {
            if (present.contains(RowName(c, s)))
                continue;
            // Begun at the first missing row, so a complete file is opened without a write and a
            // new one gets its rows in a single commit.
            if (!added)
                database.transaction();
            added = true;
            make.prepare(QStringLiteral("INSERT INTO resstatistics (name, value1, value2) VALUES (?, ?, ?)"));
            make.addBindValue(RowName(c, s));
            make.addBindValue(zeros);
            make.addBindValue(zeros);
            make.exec();
        }
    }
    if (added) {
        LOG(WARNING) << "Statistics rows missing from " << kWorkingFile.toStdString() << "; added with zero counts";
        database.commit();
    }
    return true;
}

void ResStatistics::ResetRecords(ResStatisticsRecord& all, QList<ResStatisticsRecord>& cameras)
{
    ResStatisticsRecord camera;
    for (int s = 0; s < kSlots; ++s)
        camera.detects << ResStatisticsRecord();
    all = camera;
    cameras.clear();
    for (int c = 0; c < kSlots; ++c)
        cameras << camera;
}

// Fills a set from whichever database the query belongs to, the working file or an archive. A row
// that is absent or cannot be read leaves its record at zero. Select's result needs no null test,
// because RowsInUse yields only indices from 0 to 8.
void ResStatistics::LoadAll(ResStatisticsRecord& all, QList<ResStatisticsRecord>& cameras, QSqlQuery& source)
{
    ResetRecords(all, cameras);
    source.prepare(QStringLiteral("SELECT value1, value2 FROM resstatistics WHERE name = ?"));
    for (const auto& [c, s] : RowsInUse()) {
        source.addBindValue(RowName(c, s));
        if (!source.exec() || !source.next())
            continue;
        ResStatisticsRecord* record = Select(all, cameras, c, s);
        ReadCounts(source.value(0).toString(), record->okHourly);
        ReadCounts(source.value(1).toString(), record->ngHourly);
    }
    // Ends the last SELECT, so that it does not keep the file locked for reading.
    source.finish();
}

// Works upwards: steps to cameras, the same step across cameras, then the total. The sums that
// LoadAll read from the file are overwritten here, so they always agree with the steps. Slots not
// in use hold zeros and add nothing.
void ResStatistics::Recompute(ResStatisticsRecord& all, QList<ResStatisticsRecord>& cameras)
{
    for (ResStatisticsRecord& camera : cameras) {
        for (ResStatisticsRecord& step : camera.detects)
            SumShifts(step);
        SumHours(camera, StepsOf(camera));
        SumShifts(camera);
    }
    for (int s = 0; s < kSlots; ++s) {
        QList<const ResStatisticsRecord*> parts;
        for (const ResStatisticsRecord& camera : cameras)
            parts << &camera.detects[s];
        SumHours(all.detects[s], parts);
        SumShifts(all.detects[s]);
    }
    SumHours(all, StepsOf(all));
    SumShifts(all);
}

bool ResStatistics::SaveAll()
{
    // The file is closed after ArchiveDay, whether or not the archiving worked, and the next save
    // opens it again here.
    if (!database.isOpen() && !OpenWorkingFile())
        return false;
    // One transaction per save: the rows of a count reach the disk together
    // and with one sync instead of one per row.
    database.transaction();
    // A failed statement fails the save as a failed commit does: the
    // commit of what is left would report counts stored that are not.
    bool written = query.prepare(QStringLiteral("UPDATE resstatistics SET value1 = ?, value2 = ? WHERE name = ?"));
    for (const auto& [c, s] : RowsInUse()) {
        if (!written)
            break;
        const ResStatisticsRecord* record = Select(liveAll, liveCameras, c, s);
        // Bound by position, in the order of the question marks: OK counts, NG counts, row name.
        query.addBindValue(CountsText(record->okHourly));
        query.addBindValue(CountsText(record->ngHourly));
        query.addBindValue(RowName(c, s));
        written = query.exec();
    }
    query.finish();
    if (written && database.commit())
        return true;
    database.rollback();
    LOG(WARNING) << "Statistics not stored; the counts stay in memory";
    return false;
}

void ResStatistics::LoadDayStart()
{
    QFile file(kDayStartFile);
    if (file.open(QIODevice::ReadOnly)) {
        dayStart = LeadingNumber(file.read(64));
    } else {
        dayStart = static_cast<quint32>(DayStartBefore(Now()).toSecsSinceEpoch());
        WriteDayStart();
    }
    dayName = DayNameOf(dayStart);
}

void ResStatistics::WriteDayStart() const
{
    if (!WriteWholeFile(kDayStartFile, QByteArray::number(dayStart)))
        LOG(WARNING) << "Statistics day start not written to " << kDayStartFile.toStdString();
}

// With a day begun at 08:00, 07:59:59 the next morning gives 86399 seconds and nothing happens;
// 08:00 gives 86400 and the day is archived.
void ResStatistics::CheckDayChange()
{
    const QDateTime now = Now();
    // Unsigned: a clock set back before the day start gives a huge time.
    const quint32 elapsed = static_cast<quint32>(now.toSecsSinceEpoch()) - dayStart;
    if (elapsed < kDaySeconds)
        return;
    // The new day begins at the latest 08:00, not one day after the old start: after three days
    // switched off there is one archive, and counting resumes in the present day.
    const QDateTime start = DayStartBefore(now);
    if (!ArchiveDay(start.date().toString(QStringLiteral("yyyy-MM-dd"))))
        return;
    // Moved on only after the archive succeeded. Until then the old start stands, so the next
    // check finds the day still over and tries again.
    dayStart = static_cast<quint32>(start.toSecsSinceEpoch());
    WriteDayStart();
    if (gStatisticsWidget)
        gStatisticsWidget->RefreshDbList();
}

bool ResStatistics::ArchiveDay(const QString& newName)
{
    // The ending day's counts must be in its file before the file moves.
    if (!SaveAll()) {
        if (!archiveFailureLogged)
            LOG(ERROR) << "Statistics day " << dayName.toStdString() << " not stored; it goes on until it can be";
        archiveFailureLogged = true;
        return false;
    }
    // The query goes before the connection closes, and the connection closes before the file is
    // moved, so that nothing still holds the old file.
    query = QSqlQuery();
    database.close();

    QString archive;
    if (!ArchiveDayFile(kWorkingFile, QDir(QDir(kArchiveFolder).absolutePath()), dayName, kTemplateFile, &archive)) {
        // The running file keeps the ending day: nothing replaces it, and
        // counting goes on in it until a later check can archive it.
        if (!archiveFailureLogged)
            LOG(ERROR) << "Statistics day " << dayName.toStdString() << " not archived to " << archive.toStdString();
        archiveFailureLogged = true;
        return false;
    }
    // The flag limits the error to one entry per run of failures, as the check comes with each
    // result; success arms it again.
    archiveFailureLogged = false;

    dayName = newName;
    ResetRecords(liveAll, liveCameras);
    // Opens the working file anew and writes the zeros, so a restart before the next result does
    // not bring back old counts.
    SaveAll();
    return true;
}

// The day is checked before counting, so the first result after 08:00 goes into the new day's
// file. Index 8 is refused for camera and step, because those records are sums that Recompute
// would overwrite. A refused result is logged and not counted; the return value is 1 either way.
int ResStatistics::AddResult(int hour, bool ok, int camera, int step)
{
    CheckDayChange();
    ResStatisticsRecord* record = camera == kAll || step == kAll ? nullptr : Select(liveAll, liveCameras, camera, step);
    if (record && hour >= 0 && hour < kHours)
        ++(ok ? record->okHourly : record->ngHourly)[hour];
    else
        LOG(WARNING) << "Statistics result out of range: hour " << hour << " camera " << camera << " step " << step;
    Recompute(liveAll, liveCameras);
    SaveAll();
    if (gStatisticsWidget)
        gStatisticsWidget->RefreshCurrentPage();
    return 1;
}

// Takes a copy, so results counted later do not reach the shown set until this is called again.
void ResStatistics::ShowCurrentDay()
{
    shownAll = liveAll;
    shownCameras = liveCameras;
    Recompute(shownAll, shownCameras);
}

// The caller supplies a query on the archive's open database. The live set is not touched, so
// counting goes on while an old day is in view.
void ResStatistics::ShowArchivedDay(QSqlQuery& archiveQuery)
{
    LoadAll(shownAll, shownCameras, archiveQuery);
    Recompute(shownAll, shownCameras);
}

// Shift 0 is the morning, 1 the night and 2 the whole day; an unknown shift, camera or step gives
// 0.
int ResStatistics::ShiftSum(int shift, bool ok, int camera, int step) const
{
    const ResStatisticsRecord* r = Select(shownAll, shownCameras, camera, step);
    if (!r)
        return 0;
    switch (shift) {
    case 0:
        return ok ? r->morningOk : r->morningNg;
    case 1:
        return ok ? r->nightOk : r->nightNg;
    case 2:
        return ok ? r->totalOk : r->totalNg;
    default:
        return 0;
    }
}

QList<int> ResStatistics::ShiftHours(int shift, bool ok, int camera, int step) const
{
    const ResStatisticsRecord* r = Select(shownAll, shownCameras, camera, step);
    if (!r || shift < 0 || shift > 2)
        return {};
    const QList<int>& hours = ok ? r->okHourly : r->ngHourly;
    if (shift == 2)
        return hours;
    QList<int> values;
    // The night starts at 20 and wraps at midnight: i = 4 gives (20 + 4) % 24 = 0, so the values
    // run from 20 to 23 and then 0 to 7. The whole day, returned above, runs from hour 0 instead.
    const int first = shift == 0 ? 8 : 20;
    for (int i = 0; i < 12; ++i)
        values << hours[(first + i) % kHours];
    return values;
}
