/*
 * Turns the rows of the "sysparam" table into a SystemParam record and back, and derives the step
 * plan, the IO names and a few global copies from it. KeyPositions is the one map between a row of
 * space-separated integers and the fields; ParseInto reads through it and Format writes through
 * it, so both directions share one order. Load reads the rows, then corrects the ranges, and only
 * then builds the plan and the names, because these index tables with the corrected values.
 * LoadReadOnly reads another database file the same way but restores the globals it touches. Save
 * updates every row in one transaction. The language is a global stored among the fields of
 * "system2", so reading a record changes it too.
 */
#include "systemparam.h"

#include "durablefiles.h"
#include "iofunctionnames.h"
#include "langtext.h"
#include "machinetype.h"
#include "mainwindowbase.h"
#include "passwordhash.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <vector>

SystemParam* gSystemParam = nullptr;
SystemParam* gSystemParamEdit = nullptr;

// Terminal numbers by input function; BuildStepPlan subtracts 1 to get an input index. Function 2
// gives terminal 4, so input 3; function 9 gives terminal 0, so -1, the value a disabled step has
// as well.
const int gInputTerminalNo[16] = {1, 3, 4, 5, 6, 7, 8, 9, 7, 0, 1, 2, 3, 4, 5, 6};

QString gIoNames[18];
QString gCameraSerials[8];
int gDetectStepCount = 2;

int gStatisticsOn = 0;
int gTemplateCount = 0;
int gNgImageLimit = 0;
int gOkImageLimit = 0;
int gSerialPortNo = 0;
int gHueMode = 0;
int gLensOptimize = 0;
int gColorCamera = 0;

namespace {

const QString kTable = QStringLiteral("sysparam");

// The positions of one stored key: the integer each value is read into and
// the one it is written from (they differ only where a position is read and
// written from different fields).
struct Position {
    int* read;
    const int* write;
};
using Positions = std::vector<Position>;

void Add(Positions& out, int* field) { out.push_back({field, field}); }
// Both ends are included: first 4 and last 7 add four positions.
void Add(Positions& out, int* array, int first, int last)
{
    for (int i = first; i <= last; ++i)
        Add(out, &array[i]);
}

// Every key but "password", with its fields in the order of its positions.
Positions KeyPositions(SystemParam& p, const QString& key)
{
    // The order of the Add calls is the storage format. A field put in the middle shifts every
    // later value of the rows already stored, while one added at the end just reads 0 from a
    // shorter row. Key names are no guide to the content: "numFailDetect" starts with the machine
    // type and "numAllDetect" holds the gamma values. An unknown key, and "password" too, gives an
    // empty list. The pointers lead into `p`, so the list must not outlive it.
    Positions s;
    if (key == QLatin1String("trigInDelay")) {
        Add(s, p.trigInDelay, 0, 7);
    } else if (key == QLatin1String("exposeTime")) {
        Add(s, p.exposeTime, 0, 3);
    } else if (key == QLatin1String("sharp")) {
        Add(s, p.sharp, 0, 3);
    } else if (key == QLatin1String("contrast")) {
        Add(s, p.contrast, 0, 3);
    } else if (key == QLatin1String("adjustPlus")) {
        Add(s, p.adjustPlus, 0, 3);
    } else if (key == QLatin1String("numFailDetect")) {
        // Reads into one field and writes from another: a newly chosen machine type is saved while
        // the running one stays as it is, and the next Load takes it over.
        s.push_back({&p.machineType, &p.nextMachineType});
        for (int* f : {&p.moldSide, &p.autoExposure, &p.autoWdr, &p.saveProdOkRecord, &p.blackAreaEnabled,
                       &p.whiteAreaEnabled, &p.similarityEnabled})
            Add(s, f);
    } else if (key == QLatin1String("numAllDetect")) {
        Add(s, p.gamma, 0, 7);
    } else if (key == QLatin1String("isPswUsed")) {
        Add(s, &p.isPswUsed);
    } else if (key == QLatin1String("system1")) {
        for (int* f : {&p.semiAuto, &p.prodDetectEnabled, &p.syncMoldParams, &p.motionCorrect, &p.noClampWhenStopped,
                       &p.preCut, &p.reCheckCount, &p.okImageCount, &p.autoArea})
            Add(s, f);
    } else if (key == QLatin1String("system2")) {
        // gLanguage sits among the record's fields here although it is a global. Parsing this row
        // changes the language of the whole program, which is why LoadReadOnly puts it back.
        for (int* f : {&p.cutEjectorOnClamp, &p.templateNum, &p.minSpot, &p.ngImageCount, &p.ejectorPulse,
                       &p.clampPulse, &p.ejectorPulseOnNg, &p.cutClampAfterMoldOk, &p.noEjectorCtrlInProd,
                       &p.pswNoCheck, &p.pswAddTemplate, &p.pswIgnoreAlarm, &gLanguage, &p.output4Use, &p.maxOffset,
                       &p.screenOffTime, &p.grabSpeed, &p.inputTimeout})
            Add(s, f);
    } else if (key == QLatin1String("system3")) {
        for (int* f : {&p.input4Use, &p.openDoorClearsAlarm, &p.diffAmplify, &p.defectEnabled, &p.spotEnabled,
                       &p.ignoreAreaEnabled, &p.manualLocateEnabled, &p.showAllParams, &p.autoLogoutTime, &p.spare3,
                       &p.doorTriggersDetect})
            Add(s, f);
    } else if (key == QLatin1String("system4")) {
        for (int* f : {&p.templateAutoUpdate, &p.filterSize, &p.alarmArea})
            Add(s, f);
    } else if (key == QLatin1String("system5") || key == QLatin1String("system6")) {
        // Both rows begin with elements `a` and `a + 1` of four arrays, eight values in all, and
        // then go on with fields of their own. For "system6" these are exposeTime[6],
        // exposeTime[7], adjustPlus[6] and so on up to contrast[7].
        const int a = key == QLatin1String("system5") ? 4 : 6;
        for (int* array : {p.exposeTime, p.adjustPlus, p.sharp, p.contrast})
            Add(s, array, a, a + 1);
        if (a == 4) {
            for (int* f : {&p.okNgPulse, &p.rotateAngle, &p.cutEjectorOnProdAlarm, &p.externalTrigger,
                           &p.cutClampOnMoldAlarm})
                Add(s, f);
        } else {
            for (int* f : {&p.debounceTime, &p.statisticsEnabled, &p.spare6, &p.pswStopDetect})
                Add(s, f);
        }
    } else if (key == QLatin1String("system7")) {
        for (int* f : {&p.serialPort, &p.colorCamera, &p.grayChannel, &p.showSnapshot, &p.outputInitState[0],
                       &p.outputInitState[1], &p.outputInitState[2], &p.noLensOptimize, &p.outputInitState[3],
                       &p.showFactoryParams, &p.templateIsNg, &p.spare7, &p.showRoiLive, &p.showMoldNo})
            Add(s, f);
        Add(s, p.outputInitState, 4, 8);
        Add(s, &p.whiteNumberEnabled);
    } else if (key == QLatin1String("system8")) {
        Add(s, &p.detectNum);
        Add(s, p.rowTrigIn, 0, 7);
        Add(s, p.rowCutMode, 0, 7);
        for (int* f : {&p.cutEjectorAfterProdOk, &p.useLog, &p.matchBrightness})
            Add(s, f);
    } else if (key == QLatin1String("system9")) {
        Add(s, p.stepIoRow, 0, 7);
        Add(s, &p.spare);
        Add(s, &p.temperatureAlarm);
        Add(s, p.distance, 0, 7);
        Add(s, &p.spare9);
        Add(s, &p.showTemperatureChart);
    } else if (key == QLatin1String("system10")) {
        Add(s, p.inputFunc, 0, 7);
        Add(s, p.outputFunc, 0, 7);
        Add(s, p.temperatureRange, 0, 3);
    } else if (key == QLatin1String("system11")) {
        Add(s, p.tempBoxLow, 0, 7);
        Add(s, p.tempBoxHigh, 0, 7);
        Add(s, p.temperatureRange, 4, 7);
    } else if (key == QLatin1String("system12")) {
        // One real value and 19 fillers make 20 positions, the number DefaultValue writes. All
        // fillers share `spare`, so on reading the last one stays and replaces what "system9" put
        // there; on saving the same number is written 19 times.
        Add(s, &p.angleCorrection);
        for (int i = 0; i < 19; ++i)
            Add(s, &p.spare);
    }
    return s;
}

// Holds the same 21 keys as kSaveOrder, and a new key has to go into both: one missing here is
// never read, one missing there is never stored. "system12" must stay behind "system9", because
// both write `spare` and the later one wins.
const char* const kLoadOrder[] = {
    "trigInDelay", "exposeTime", "adjustPlus", "numFailDetect", "numAllDetect", "isPswUsed", "password",
    "system1", "system2", "system3", "system4", "sharp", "contrast", "system5", "system6",
    "system7", "system8", "system9", "system10", "system11", "system12"};

const char* const kSaveOrder[] = {
    "trigInDelay", "exposeTime", "sharp", "contrast", "adjustPlus", "numFailDetect", "numAllDetect", "isPswUsed",
    "password", "system1", "system2", "system3", "system4", "system5", "system6", "system7", "system8", "system9",
    "system10", "system11", "system12"};

// Rows the store adds when they are missing (the first 15 keys it never adds).
// Every output idles inactive, the alarm too: an alarm output that idled in
// state 1 would be on at every start but the first while no alarm is raised.
QString DefaultValue(const QString&)
{
    // Twenty zeros match the 20 positions that each of the six added keys has in KeyPositions.
    QStringList zeros;
    for (int i = 0; i < 20; ++i)
        zeros << QStringLiteral("0");
    return zeros.join(QLatin1Char(' '));
}

bool IsAddedWhenMissing(const QString& key)
{
    static const QStringList added = {"system7", "system8", "system9", "system10", "system11", "system12"};
    return added.contains(key);
}

// Reads the integers of a stored value in QTextStream's automatic base
// ("0x" hexadecimal, "0b" binary, a leading 0 octal). A missing or
// non-numeric value reads 0, and so does every value after it.
void ParseInto(const QString& value, const Positions& positions)
{
    // The stream needs a pointer to a modifiable string that lives as long as it does, hence the
    // copy.
    QString text = value;
    QTextStream in(&text, QIODevice::ReadOnly);
    bool failed = false;
    // The loop runs on after a failure so that each field is assigned and none keeps an earlier
    // value. "5 x 7" read into three fields gives 5, 0, 0, and "010" reads as 8.
    for (const Position& pos : positions) {
        int v = 0;
        if (!failed) {
            in >> v;
            if (in.status() != QTextStream::Ok) {
                failed = true;
                v = 0;
            }
        }
        *pos.read = v;
    }
}

QString Format(const Positions& positions)
{
    QStringList values;
    for (const Position& pos : positions)
        values << QString::number(*pos.write);
    return values.join(QLatin1Char(' '));
}

// Returns false both for a missing row and for a query that failed, and leaves `value` untouched
// then. The table name goes in through arg() because SQL cannot bind a table name; the key is
// bound.
bool SelectValue(QSqlQuery& query, const QString& name, QString* value)
{
    query.prepare(QStringLiteral("select value from %1 where name = ?").arg(kTable));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return false;
    *value = query.value(0).toString();
    return true;
}

void InsertValue(QSqlQuery& query, const QString& name, const QString& value)
{
    query.prepare(QStringLiteral("insert into %1 (name, value) values (?, ?)").arg(kTable));
    query.addBindValue(name);
    query.addBindValue(value);
    query.exec();
}

// Unsigned comparison: negative values fail every range starting at 0.
bool InRange(int v, unsigned low, unsigned high)
{
    // -1 becomes 4294967295, which lies above every upper limit used here.
    const unsigned u = static_cast<unsigned>(v);
    return u >= low && u <= high;
}
// Replaces a bad value by the fallback and does not clamp it to the nearer end: an exposeTime of
// 10001 becomes 30, not 10000.
void Limit(int& v, unsigned low, unsigned high, int fallback)
{
    if (!InRange(v, low, high))
        v = fallback;
}

void CorrectRanges(SystemParam& p)
{
    for (int i = 0; i < 8; ++i) {
        Limit(p.exposeTime[i], 0, 10000, 30);
        Limit(p.adjustPlus[i], 0, 10000, 32);
        Limit(p.sharp[i], 0, 10000, 0);
        Limit(p.contrast[i], 0, 10000, 50);
        Limit(p.gamma[i], 0, 10000, 70);
        Limit(p.temperatureRange[i], 0, 2, 1);
    }
    Limit(p.detectNum, 2, 8, 2);
    Limit(p.machineType, 0, 4, 0);
    // Must follow the limit on machineType. Without this copy, Save would store whatever
    // nextMachineType held before, for a new record 0, and so change the machine type at the next
    // Load.
    p.nextMachineType = p.machineType;
    Limit(p.preCut, 0, 10000, 0);
    Limit(p.reCheckCount, 0, 10000, 0);
    Limit(p.filterSize, 1, 100, 3);
    Limit(p.alarmArea, 1, 100000, 100);
    Limit(p.templateNum, 1, 100, 10);
    Limit(p.ngImageCount, 0, 10000, 0);
    Limit(p.okImageCount, 0, 10000, 0);
    Limit(p.ejectorPulse, 0, 10000, 0);
    Limit(p.clampPulse, 0, 10000, 0);
    // Only 0 and -1 are kept as they are; any other value, 1 included, turns into -1.
    if (p.motionCorrect != 0 && p.motionCorrect != -1)
        p.motionCorrect = -1;
    Limit(p.rotateAngle, 0, 180, 0);
    Limit(p.autoLogoutTime, 0, 10000, 0);
    Limit(p.diffAmplify, 0, 4, 0);
    Limit(p.maxOffset, 1, 8000, 8000);
    // Zero is a valid setting of its own outside the range, so Limit cannot be used: 0 stays, 29
    // becomes 600 and 30 stays.
    if (p.screenOffTime != 0 && !InRange(p.screenOffTime, 30, 9999))
        p.screenOffTime = 600;
    Limit(p.grabSpeed, 0, 100, 12);
    Limit(p.inputTimeout, 0, 100000000, 60);
    gLanguage = ValidLanguage(gLanguage);
    Limit(p.serialPort, 0, 100, 0);
    Limit(p.minSpot, 1, 100, 3);
    Limit(p.spare, 0, 100000000, 0);

    // Values that later index tables: keep them inside those tables.
    for (int i = 0; i < 8; ++i) {
        // -1 marks a step without an IO row and has to survive; BuildStepPlan disables such a step
        // in the multi-detection type.
        if (p.stepIoRow[i] != -1 && !InRange(p.stepIoRow[i], 0, 7))
            p.stepIoRow[i] = -1;
        // The limits follow the tables: 0 to 15 covers the 16 entries of gInputTerminalNo, and in
        // gIoFunctionNames the output functions take rows 0 to 13 and the input functions rows 14
        // to 29.
        Limit(p.rowTrigIn[i], 0, 15, 0);
        Limit(p.inputFunc[i], 0, 15, 0);
        Limit(p.outputFunc[i], 0, 13, 0);
    }
}

// Keeps at least one of the six checks switched on by falling back to the defect check.
void EnsureAnAlgorithm(SystemParam& p)
{
    if (!p.defectEnabled && !p.spotEnabled && !p.blackAreaEnabled && !p.whiteAreaEnabled && !p.similarityEnabled
        && !p.whiteNumberEnabled)
        p.defectEnabled = 1;
}

void LoadGroupIndex(SystemParam& p)
{
    // The index stays 0 when the file holds no readable number. When the file cannot be opened,
    // one with 0 is written.
    p.paraGroupIndex = 0;
    QFile file(QStringLiteral("sysadd.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        QTextStream in(&file);
        int index = 0;
        in >> index;
        if (in.status() == QTextStream::Ok)
            p.paraGroupIndex = index;
        return;
    }
    WriteWholeFile(QStringLiteral("sysadd.txt"), QByteArray::number(p.paraGroupIndex));
}

void LoadPassword(SystemParam& p, const QString& value)
{
    QByteArray bytes = value.toLatin1();
    // A value that leaves no room for the terminating zero is ignored, and the record keeps the
    // password it had.
    if (bytes.size() >= static_cast<int>(sizeof p.password))
        return;
    // A clear text written by an older store becomes its hash.
    if (!bytes.isEmpty() && !PasswordHash::IsHash(bytes))
        bytes = PasswordHash::Make(QString::fromLatin1(bytes));
    // Only the record changes here. A clear text stays in its row until the next Save writes the
    // hash over it.
    p.KeepPasswordHash(bytes);
}

QString Text(int row) { return gLangText[row][gLanguage]; }

// Fills slots 0 to 7, from "name.txt" when it can be opened and otherwise by machine type; lines
// missing at the end of the file give empty names. The texts are looked up in the language set at
// this moment, so the names stay in it until they are filled again.
void FillIoNames(const SystemParam& p)
{
    QFile file(QStringLiteral("name.txt"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.setCodec("UTF-8");
        for (int i = 0; i < 8; ++i)
            gIoNames[i] = in.atEnd() ? QString() : in.readLine();
        return;
    }
    struct Names {
        int rows[8];
    };
    switch (p.machineType) {
    case 0:
    case 3:
    case 1:
    case 2: {
        static const Names standard{{301, 302, 303, 304, 305, 306, 307, 304}};
        static const Names twoColour{{301, 302, 376, 377, 305, 378, 307, 304}};
        static const Names turntable{{379, 380, 381, 382, 378, 306, 307, 304}};
        const Names& names = p.machineType == 1 ? twoColour : p.machineType == 2 ? turntable : standard;
        for (int i = 0; i < 8; ++i)
            gIoNames[i] = Text(names.rows[i]);
        break;
    }
    case 4:
        FillFunctionIoNames(p);
        break;
    default:
        break;
    }
}

// serialCount counts the stored serials of 9 to 99 characters and not the slots. The "0" inserted
// for a missing row has one character, so it is not counted when it is read back at the next
// start. A stored value of another length leaves the slot as it was.
void LoadCameraSerials(SystemParam& p)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("dbT"), false));
    p.serialCount = 0;
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("serialNB%1").arg(i);
        QString value;
        if (SelectValue(query, name, &value)) {
            const QByteArray bytes = value.toLatin1();
            if (bytes.size() >= 9 && bytes.size() <= 99) {
                gCameraSerials[i] = QString::fromLatin1(bytes);
                ++p.serialCount;
            }
        } else {
            gCameraSerials[i] = QStringLiteral("0");
            InsertValue(query, name, QStringLiteral("0"));
        }
    }
}

}  // namespace

// Lays out all 18 slots: 0 to 8 are inputs and 9 to 17 outputs. Two slots have fixed texts, 1 and
// 11, so the configurable rows are shifted around them: input row 1 lands in slot 2 and output row
// 2 in slot 12. It needs inputFunc and outputFunc within the limits of CorrectRanges, since they
// index the name table directly.
void FillFunctionIoNames(const SystemParam& p)
{
    // Input names follow the 14 output names in the shared table, so input function 3 is row 17.
    auto input = [](int function) { return gIoFunctionNames[14 + function][gLanguage]; };
    auto output = [](int function) { return gIoFunctionNames[function][gLanguage]; };
    gIoNames[0] = input(p.inputFunc[0]);
    gIoNames[1] = Text(302);
    for (int i = 1; i < 8; ++i)
        gIoNames[1 + i] = input(p.inputFunc[i]);
    gIoNames[9] = output(p.outputFunc[0]);
    gIoNames[10] = output(p.outputFunc[1]);
    gIoNames[11] = Text(307);
    for (int i = 2; i < 8; ++i)
        gIoNames[10 + i] = output(p.outputFunc[i]);
}

SystemParam::SystemParam()
{
    // Clears the object byte by byte, which holds only while each member is plain data: a QString
    // member or a virtual method would be destroyed by it. It also wipes default member
    // initialisers, so a start value other than 0 has to be set below this line.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    stepEnabled[1] = 1;
    detectNum = 2;
}

void SystemParam::Load()
{
    LoadGroupIndex(*this);

    QSqlQuery query(QSqlDatabase::database(QStringLiteral("dbIn"), false));
    for (const char* k : kLoadOrder) {
        const QString key = QString::fromLatin1(k);
        QString value;
        // Missing rows are added because Save only updates existing ones and refuses the whole
        // save when one is absent. The default is stored but not parsed, so the fields keep what
        // they held, which is 0 in a new record.
        if (!SelectValue(query, key, &value)) {
            if (IsAddedWhenMissing(key))
                InsertValue(query, key, DefaultValue(key));
            continue;
        }
        if (key == QLatin1String("password"))
            LoadPassword(*this, value);
        else
            ParseInto(value, KeyPositions(*this, key));
    }

    // This order matters: BuildStepPlan and FillIoNames use the machine type, the IO rows, the
    // functions and the language as table indexes, and before this call they are still whatever
    // the file contained.
    CorrectRanges(*this);
    EnsureAnAlgorithm(*this);
    BuildStepPlan();
    FillIoNames(*this);
    LoadCameraSerials(*this);
}

bool SystemParam::LoadReadOnly(const QString& path)
{
    if (!QFile::exists(path))
        return false;
    const QString connection = QStringLiteral("paramReadOnly");
    bool readable = false;
    {
        // The inner block makes the query and the database handle go out of scope before
        // removeDatabase, which Qt requires; otherwise it warns that the connection is still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            // The file counts as readable when SQLite's integrity check answers "ok" and the
            // parameter table exists. Single keys may still be missing: their fields stay as they
            // were, and no row is added.
            readable = query.exec(QStringLiteral("PRAGMA quick_check")) && query.next()
                       && query.value(0).toString() == QLatin1String("ok")
                       && query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(kTable));
            if (readable) {
                // The language and the step plan's globals belong to the
                // record Load fills; this one leaves them as they were.
                const int language = gLanguage;
                const int stepCount = gDetectStepCount;
                // BuildStepPlan sets the active mould side in the main window when one side is
                // selected, so the side in use is remembered and put back afterwards.
                const int leftMold = gMainWindowBase ? gMainWindowBase->leftMoldActive : 0;
                for (const char* k : kLoadOrder) {
                    const QString key = QString::fromLatin1(k);
                    if (key == QLatin1String("password"))
                        continue;
                    QString value;
                    if (SelectValue(query, key, &value))
                        ParseInto(value, KeyPositions(*this, key));
                }
                CorrectRanges(*this);
                BuildStepPlan();
                gLanguage = language;
                gDetectStepCount = stepCount;
                if (gMainWindowBase)
                    gMainWindowBase->leftMoldActive = leftMold;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return readable;
}

// Stores all keys or none. It returns false when the database is closed, when no transaction can
// be started, when a key fails, or when the commit fails.
bool SystemParam::Save()
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("dbIn"), false);
    if (!db.isOpen() || !db.transaction())
        return false;
    QSqlQuery query(db);
    for (const char* k : kSaveOrder) {
        const QString key = QString::fromLatin1(k);
        const QString value = key == QLatin1String("password")
                                  ? QString::fromLatin1(password)
                                  : Format(KeyPositions(*this, key));
        query.prepare(QStringLiteral("update %1 set value = ? where name = ?").arg(kTable));
        query.addBindValue(value);
        query.addBindValue(key);
        // A key without its row cannot be stored; the save then changes no
        // row at all, so that a save reported as failed left the file as it
        // was and the record in use still matches it.
        const bool refused = !query.exec();
        // An update that matches no row still succeeds as a statement, so the row count has to be
        // checked too. Exactly one is expected, which also refuses a key stored twice.
        if (refused || query.numRowsAffected() != 1) {
            LOG(ERROR) << "Parameters not saved: the key " << key.toStdString()
                       << (refused ? " was refused" : " has no row");
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

void SystemParam::KeepPasswordHash(const QByteArray& hash)
{
    static_assert(sizeof password > 89, "a hash and its terminator fit");
    // Clearing first leaves no tail of a longer earlier value behind, and copying at most size - 1
    // bytes keeps the final zero, at which Save stops reading.
    std::memset(password, 0, sizeof password);
    std::memcpy(password, hash.constData(), std::min(static_cast<size_t>(hash.size()), sizeof password - 1));
}

void SystemParam::SaveGroupIndex()
{
    // The trailing line break makes no difference to LoadGroupIndex, which reads just the number.
    WriteWholeFile(QStringLiteral("sysadd.txt"), QByteArray::number(paraGroupIndex) + '\n');
}

// Derives the number of steps, which of them run and which input triggers each. It expects
// corrected ranges, and it has to run again after a change to any setting it reads, since the
// results are stored and not computed on demand. A machine type outside 0 to 4 leaves the old plan
// standing.
void SystemParam::BuildStepPlan()
{
    switch (machineType) {
    case 0:
    case 3:
        gDetectStepCount = StepCount(machineType, detectNum);
        outputNum = 4;
        stepEnabled[0] = prodDetectEnabled;
        stepEnabled[1] = 1;
        stepTrigInput[0] = 0;
        stepTrigInput[1] = semiAuto ? 2 : 0;
        // Overwrites what "system7" loaded into these four entries. They are saved from the same
        // array, so the next Save stores the derived values.
        for (int i = 4; i <= 7; ++i)
            outputInitState[i] = ejectorPulseOnNg ? 0 : 1;
        break;
    case 1:
    case 2: {
        gDetectStepCount = StepCount(machineType, detectNum);
        outputNum = 4;
        // 0 selects the left side, 1 the right side, and 2 and 3 both take the last branch, where
        // both sides run and leftMoldActive is left alone.
        if (!InRange(moldSide, 0, 3))
            moldSide = 0;
        const int prod = prodDetectEnabled ? 1 : 0;
        const bool turntable = machineType == 2;
        // The trigger of the mould steps: the side's own input, or the
        // semi-automatic input 2 on the turntable.
        auto mouldTrigger = [&](int sideInput) { return semiAuto ? 2 : sideInput; };
        int enabled[4];
        if (moldSide == 0) {
            int e[4] = {prod, 1, 0, 0};
            std::memcpy(enabled, e, sizeof e);
            if (gMainWindowBase)
                gMainWindowBase->leftMoldActive = 1;
            stepTrigInput[0] = 0;
            stepTrigInput[1] = turntable ? mouldTrigger(0) : 2;
        } else if (moldSide == 1) {
            // Steps 2 and 3 are enabled here, yet their triggers go into entries 0 (product) and 1
            // (mould), as for the left side. The turntable gets 3 and 3, or 3 and 2 when
            // semi-automatic; the two-colour type gets 0 and 3 either way.
            int e[4] = {0, 0, prod, 1};
            std::memcpy(enabled, e, sizeof e);
            if (gMainWindowBase)
                gMainWindowBase->leftMoldActive = 0;
            stepTrigInput[0] = turntable ? 3 : 0;
            stepTrigInput[1] = turntable ? mouldTrigger(3) : 3;
        } else {
            int e[4] = {prod, 1, prod, 1};
            std::memcpy(enabled, e, sizeof e);
            stepTrigInput[0] = turntable ? 255 : 0;
            stepTrigInput[1] = turntable ? mouldTrigger(255) : 255;
        }
        for (int i = 0; i < 4; ++i)
            stepEnabled[i] = enabled[i];
        break;
    }
    case 4:
        gDetectStepCount = StepCount(machineType, detectNum);
        outputNum = detectNum;
        for (int i = 0; i < 8; ++i) {
            if (i < detectNum) {
                activeStepIoRow[i] = stepIoRow[i];
                const int row = stepIoRow[i];
                // A step runs only if it has an IO row, and step 0 also needs product detection
                // switched on. With stepIoRow[1] = 4 and rowTrigIn[4] = 2, step 1 is triggered by
                // input 4 - 1 = 3.
                if (row != -1 && (i > 0 || prodDetectEnabled)) {
                    stepEnabled[i] = 1;
                    stepTrigInput[i] = gInputTerminalNo[rowTrigIn[row]] - 1;
                } else {
                    stepEnabled[i] = 0;
                    stepTrigInput[i] = -1;
                }
            } else {
                stepEnabled[i] = 0;
                stepTrigInput[i] = -1;
            }
        }
        break;
    default:
        break;
    }
}

// Takes one-time copies, so it has to run after Load, and a later change to the record does not
// reach these globals until it runs again. saveProdOkRecord is forced to 1 whatever was stored,
// and gLensOptimize is the inverse of its field: noLensOptimize 1 gives 0.
void ApplyStartUpCopies(SystemParam& live)
{
    live.saveProdOkRecord = 1;
    gStatisticsOn = live.statisticsEnabled;
    gTemplateCount = live.templateNum;
    gNgImageLimit = live.ngImageCount;
    gOkImageLimit = live.okImageCount;
    gSerialPortNo = live.serialPort;
    gHueMode = live.grayChannel;
    gLensOptimize = 1 - live.noLensOptimize;
    gColorCamera = live.colorCamera;
}
