/*
 * Tests how a SystemParam record travels between the sysparam rows and memory, and what is worked
 * out from it: corrected values, the step plan, I/O names and start-up copies. StoreTest gives a
 * test its own working folder with two open connections, dbIn for parameters and dbT for camera
 * serials; tests edit rows directly, load through Loaded() and compare fields or row texts. Load
 * also writes globals such as gLanguage, gIoNames and gCameraSerials, so a load matters even where
 * its record is dropped. The step plan, start-up copy and password hash tests work on values they
 * build themselves, without a database.
 */
#include "accesssettings.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "passwordhash.h"
#include "systemparam.h"
#include "tempworkdir.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstring>
#include <new>
#include <functional>

namespace {

// A working folder with the shipped databases open on the connections the
// store uses.
class StoreTest : public ::testing::Test {
protected:
    // The application object comes first because Qt's SQL drivers need one before a connection is
    // added. Both databases must be open before a test calls Load.
    void SetUp() override
    {
        EnsureCoreApplication();
        FillLangText();
        // Only a starting value: Load replaces it with the language stored in system2. Tests that
        // save a certain language therefore set it after loading.
        gLanguage = 1;
        Open("dbIn", "PARAM.db");
        Open("dbT", "SN.db");
        // BuildStepPlan writes leftMoldActive through this pointer for the two-mould types, so it
        // has to point to a live window while a test loads such a type.
        gMainWindowBase = &mainWindow;
        // The serials are global and Load leaves a slot alone when its stored serial is rejected,
        // so text from an earlier test would otherwise remain.
        for (QString& s : gCameraSerials)
            s.clear();
    }
    void TearDown() override
    {
        gMainWindowBase = nullptr;
        for (const char* c : {"dbIn", "dbT"}) {
            // The false keeps database() from opening the connection again. The temporary handle
            // is gone at the end of the statement, before removeDatabase, which warns if a
            // connection is still in use.
            QSqlDatabase::database(c, false).close();
            QSqlDatabase::removeDatabase(c);
        }
    }
    // ASSERT_TRUE needs a function returning void and leaves just this helper, not the caller.
    // Connection names are global to the process, which is why TearDown removes them before the
    // next test adds them again.
    void Open(const char* connection, const char* file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(work.filePath(file));
        ASSERT_TRUE(db.open());
    }
    static QSqlQuery Query(const char* connection) { return QSqlQuery(QSqlDatabase::database(connection)); }

    // Returns "<missing>" when there is no such row or the query fails, so that a missing row can
    // be told from one with an empty value.
    static QString Row(const QString& key, const char* connection = "dbIn")
    {
        QSqlQuery q = Query(connection);
        q.prepare("select value from sysparam where name = ?");
        q.addBindValue(key);
        return q.exec() && q.next() ? q.value(0).toString() : QString("<missing>");
    }
    // Deleting before inserting works whether or not the row exists and leaves exactly one row
    // under the key.
    static void SetRow(const QString& key, const QString& value, const char* connection = "dbIn")
    {
        QSqlQuery q = Query(connection);
        q.prepare("delete from sysparam where name = ?");
        q.addBindValue(key);
        q.exec();
        q.prepare("insert into sysparam (name, value) values (?, ?)");
        q.addBindValue(key);
        q.addBindValue(value);
        ASSERT_TRUE(q.exec());
    }
    static void DeleteRow(const QString& key, const char* connection = "dbIn")
    {
        QSqlQuery q = Query(connection);
        q.prepare("delete from sysparam where name = ?");
        q.addBindValue(key);
        q.exec();
    }
    // Replaces the value at a 1-based position of a stored row.
    static void SetPosition(const QString& key, int position, const QString& text)
    {
        // Pads a short row with zeros up to the position: position 10 on a row of eight values
        // appends two. The position must be at least 1, since the index below is one less.
        QStringList values = Row(key).split(' ', Qt::SkipEmptyParts);
        while (values.size() < position)
            values << "0";
        values[position - 1] = text;
        SetRow(key, values.join(' '));
    }
    // Loads into a new record, so no field carries over from an earlier load. The globals that
    // Load sets do carry over, and so do the rows it adds to the database.
    static SystemParam Loaded()
    {
        SystemParam p;
        p.Load();
        return p;
    }

    // Both members outlive TearDown, so the connections are closed before the folder object is
    // destroyed.
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    MainWindowBase mainWindow;
};

TEST(SystemParamTest, AFreshRecordIsAllZeroButStepOneAndTwoDetections)
{
    // Built over memory full of a pattern, so that a field the constructor
    // leaves alone shows up whatever the memory held before.
    alignas(SystemParam) unsigned char storage[sizeof(SystemParam)];
    // A word the constructor skips keeps 0xA5A5A5A5, which can't be taken for the 0, 1 or 2
    // expected below.
    std::memset(storage, 0xA5, sizeof storage);
    // Without parentheses after the type, nothing but the constructor and the member initialisers
    // sets the memory.
    const SystemParam* p = new (storage) SystemParam;

    static_assert(sizeof(SystemParam) % sizeof(int) == 0, "the record is a run of 32-bit words");
    // The element's place in words: the array's byte offset divided by the size of an int, plus 1
    // for element [1]. If the array began at byte 40, this would be word 11.
    const size_t stepOne = offsetof(SystemParam, stepEnabled) / sizeof(int) + 1;
    const size_t detectNum = offsetof(SystemParam, detectNum) / sizeof(int);
    for (size_t i = 0; i < sizeof(SystemParam) / sizeof(int); ++i) {
        int word;
        // Copying the bytes out reads a word without accessing the record through a pointer of
        // another type.
        std::memcpy(&word, storage + i * sizeof(int), sizeof word);
        EXPECT_EQ(word, i == stepOne ? 1 : i == detectNum ? 2 : 0) << "word " << i;
    }
    EXPECT_EQ(p->stepEnabled[1], 1);
    EXPECT_EQ(p->detectNum, 2);
    EXPECT_EQ(p->stepEnabled[0], 0);
    EXPECT_EQ(p->machineType, 0);
    EXPECT_STREQ(p->password, "");
    // Placement new has no matching delete, so the destructor is called by hand; the storage
    // itself is a local array.
    p->~SystemParam();
}

// Every stored field, with an in-range value that differs from its
// neighbours, survives a save and a reload. Fields that are derived,
// written from another field or repeated are modelled below.
TEST_F(StoreTest, EveryStoredFieldSurvivesSaveAndReload)
{
    using Ref = std::function<int&(SystemParam&)>;
    // ref returns a reference into whichever record it is given, so one table entry both writes
    // the saved record and reads the loaded one.
    struct Field {
        const char* name;
        Ref ref;
        int value;
    };
    std::vector<Field> fields;
#define SCALAR(f, v) fields.push_back({#f, [](SystemParam& p) -> int& { return p.f; }, v})
// Elements get consecutive values, exposeTime 100 to 107 for instance, so a shifted or swapped
// element shows up. The lambda captures i by value because it is called long after the loop has
// ended.
#define ARRAY(f, n, base)                                                                   \
    for (int i = 0; i < n; ++i)                                                             \
        fields.push_back({#f, [i](SystemParam& p) -> int& { return p.f[i]; }, base + i})
    ARRAY(exposeTime, 8, 100); ARRAY(adjustPlus, 8, 200); ARRAY(sharp, 8, 300); ARRAY(contrast, 8, 400);
    ARRAY(gamma, 8, 500); ARRAY(distance, 8, -600); ARRAY(trigInDelay, 8, 20);
    // The values must stay within what Load accepts, or the correction would replace them:
    // stepIoRow runs from 0 to 7, rowTrigIn from 4 to 11, inputFunc from 6 to 13 and outputFunc
    // from 5 to 12.
    ARRAY(stepIoRow, 8, 0); ARRAY(rowTrigIn, 8, 4); ARRAY(rowCutMode, 8, 1); ARRAY(inputFunc, 8, 6);
    ARRAY(outputFunc, 8, 5); ARRAY(tempBoxLow, 8, 700); ARRAY(tempBoxHigh, 8, 800);
    fields.push_back({"temperatureRange", [](SystemParam& p) -> int& { return p.temperatureRange[0]; }, 2});
    fields.push_back({"temperatureRange", [](SystemParam& p) -> int& { return p.temperatureRange[7]; }, 0});
    // Elements 4 to 7 are left out because BuildStepPlan works them out from ejectorPulseOnNg for
    // the two-step machine types.
    for (int i = 0; i < 4; ++i)
        fields.push_back({"outputInitState", [i](SystemParam& p) -> int& { return p.outputInitState[i]; }, i % 2});
    fields.push_back({"outputInitState", [](SystemParam& p) -> int& { return p.outputInitState[8]; }, 1});
    // motionCorrect is set to 0 because a stored 1 comes back as -1 and would not survive the
    // round trip.
    SCALAR(semiAuto, 1); SCALAR(syncMoldParams, 1); SCALAR(noClampWhenStopped, 1); SCALAR(motionCorrect, 0);
    SCALAR(cutEjectorOnClamp, 1); SCALAR(isPswUsed, 1); SCALAR(templateAutoUpdate, 1); SCALAR(prodDetectEnabled, 1);
    SCALAR(templateNum, 17); SCALAR(ngImageCount, 33); SCALAR(okImageCount, 44); SCALAR(screenOffTime, 1234);
    SCALAR(grabSpeed, 25); SCALAR(diffAmplify, 3); SCALAR(autoLogoutTime, 300); SCALAR(reCheckCount, 2);
    SCALAR(ejectorPulse, 7); SCALAR(clampPulse, 9); SCALAR(inputTimeout, 120); SCALAR(debounceTime, 3);
    SCALAR(filterSize, 5); SCALAR(alarmArea, 250); SCALAR(noEjectorCtrlInProd, 1); SCALAR(ejectorPulseOnNg, 1);
    SCALAR(input4Use, 2); SCALAR(cutClampAfterMoldOk, 1); SCALAR(cutEjectorAfterProdOk, 1); SCALAR(okNgPulse, 1);
    SCALAR(cutEjectorOnProdAlarm, 1); SCALAR(cutClampOnMoldAlarm, 1); SCALAR(pswNoCheck, 1); SCALAR(pswAddTemplate, 1);
    SCALAR(pswIgnoreAlarm, 1); SCALAR(pswStopDetect, 1); SCALAR(openDoorClearsAlarm, 1); SCALAR(defectEnabled, 1);
    SCALAR(spotEnabled, 1); SCALAR(ignoreAreaEnabled, 1); SCALAR(manualLocateEnabled, 1); SCALAR(showAllParams, 1);
    SCALAR(doorTriggersDetect, 1); SCALAR(spare3, 77); SCALAR(autoArea, 1); SCALAR(statisticsEnabled, 1);
    SCALAR(output4Use, 3); SCALAR(maxOffset, 150); SCALAR(templateIsNg, 1); SCALAR(showRoiLive, 1); SCALAR(showMoldNo, 1);
    SCALAR(useLog, 1); SCALAR(spare6, 66); SCALAR(matchBrightness, 1); SCALAR(angleCorrection, 1); SCALAR(serialPort, 4);
    SCALAR(colorCamera, 1); SCALAR(grayChannel, 1); SCALAR(noLensOptimize, 1); SCALAR(minSpot, 6); SCALAR(showSnapshot, 1);
    SCALAR(showTemperatureChart, 1); SCALAR(showFactoryParams, 1); SCALAR(moldSide, 3); SCALAR(preCut, 8);
    SCALAR(autoExposure, 1); SCALAR(autoWdr, 1); SCALAR(saveProdOkRecord, 1); SCALAR(blackAreaEnabled, 1);
    SCALAR(whiteAreaEnabled, 1); SCALAR(whiteNumberEnabled, 1); SCALAR(temperatureAlarm, 1); SCALAR(similarityEnabled, 1);
    SCALAR(rotateAngle, 45); SCALAR(spare, 12345); SCALAR(spare7, 71); SCALAR(detectNum, 6); SCALAR(externalTrigger, 1);
    SCALAR(spare9, 99);
#undef SCALAR
#undef ARRAY

    SystemParam saved = Loaded();
    for (Field& f : fields)
        f.ref(saved) = f.value;
    saved.nextMachineType = 2;  // written in the place of the machine type
    saved.machineType = 0;
    gLanguage = 3;
    const QByteArray hash = PasswordHash::Make("4711");
    std::strcpy(saved.password, hash.constData());
    ASSERT_TRUE(saved.Save());
    // system7 .. system12 are added by the first load, then saved like the rest.

    gLanguage = 0;
    // The language was changed after the save, so the 3 expected below can only come from the
    // stored row.
    const SystemParam loaded = Loaded();
    for (Field& f : fields)
        EXPECT_EQ(f.ref(const_cast<SystemParam&>(loaded)), f.value) << f.name;
    // saved.machineType was 0, so a 2 here shows that the row took nextMachineType and that its
    // one number fills both fields on loading.
    EXPECT_EQ(loaded.machineType, 2);
    EXPECT_EQ(loaded.nextMachineType, 2);
    EXPECT_EQ(gLanguage, 3);
    EXPECT_STREQ(loaded.password, hash.constData());
    EXPECT_TRUE(PasswordHash::Matches("4711", QByteArray(loaded.password)));
}

// Pins the position of values within the rows, which Load relies on when it splits them. In
// numFailDetect the next machine type 4 comes first and the mould side 2 second; in system2 the
// language 2 is at position 13.
TEST_F(StoreTest, SavedRowsHaveTheirExactValueTexts)
{
    SystemParam p = Loaded();
    p.nextMachineType = 4;
    p.machineType = 1;
    p.moldSide = 2;
    p.motionCorrect = -1;
    p.spare = 7;
    p.angleCorrection = 1;
    p.detectNum = 3;
    // Different patterns for the two arrays show their places in system8: detectNum 3, then the
    // trigger inputs 0 to 7, then eight times the cut mode 2.
    for (int i = 0; i < 8; ++i) {
        p.rowTrigIn[i] = i;
        p.rowCutMode[i] = 2;
    }
    gLanguage = 2;
    ASSERT_TRUE(p.Save());

    EXPECT_EQ(Row("numFailDetect"), "4 2 0 0 1 0 0 0");
    EXPECT_EQ(Row("system1"), "0 1 0 -1 0 0 0 100 0");
    EXPECT_EQ(Row("system2"), "0 10 3 100 5 5 0 0 0 0 0 0 2 0 8000 600 12 60");
    EXPECT_EQ(Row("system8"), "3 0 1 2 3 4 5 6 7 2 2 2 2 2 2 2 2 0 0 0");
    EXPECT_EQ(Row("system9"), "0 0 0 0 0 0 0 0 7 0 0 0 0 0 0 0 0 0 0 0");
    // angleCorrection leads the row and the value of spare fills the places after it. In system9
    // the same 7 stands once, behind the eight stepIoRow values.
    EXPECT_EQ(Row("system12"), "1 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7");
}

TEST_F(StoreTest, ValuesAreReadInTheAutomaticBaseAndStopAtTheFirstNonNumber)
{
    // The prefix picks the base: 0x1F is 31, 017 is octal 15 and 0b101 is 5. The "x" ends the
    // reading, so the 3 and 4 behind it are lost and elements 5 to 7 are 0.
    SetRow("trigInDelay", "0x1F 017 0b101 -12 8 x 3 4");
    SetRow("exposeTime", "40 50");  // short: the rest reads 0
    const SystemParam p = Loaded();
    const int delays[8] = {31, 15, 5, -12, 8, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.trigInDelay[i], delays[i]) << i;
    EXPECT_EQ(p.exposeTime[0], 40);
    EXPECT_EQ(p.exposeTime[1], 50);
    EXPECT_EQ(p.exposeTime[2], 0);
    EXPECT_EQ(p.exposeTime[3], 0);
}

TEST_F(StoreTest, AShortSystem2RowZeroesTheLanguageAndEverythingAfterIt)
{
    gLanguage = 2;
    // The row has 12 values and the language would be the 13th, so the language and everything
    // behind it read as 0.
    SetRow("system2", "0 10 3 100 5 5 0 0 0 0 0 0");
    const SystemParam p = Loaded();
    EXPECT_EQ(gLanguage, 0);
    EXPECT_EQ(p.output4Use, 0);
    // maxOffset also reads as 0, but 0 is out of its range and is corrected to 8000. For
    // screenOffTime a 0 is valid and stays.
    EXPECT_EQ(p.maxOffset, 8000);
    EXPECT_EQ(p.screenOffTime, 0);
    EXPECT_EQ(p.grabSpeed, 0);
    EXPECT_EQ(p.inputTimeout, 0);
}

TEST_F(StoreTest, OutOfRangeValuesAreCorrectedAtLoad)
{
    using Get = std::function<int(const SystemParam&)>;
    // A case stores one value at a 1-based position and gives what Load must make of it, mostly on
    // both sides of a limit. For screenOffTime, 0 and 30 to 9999 are kept, while 29, 10000 and -1
    // become 600.
    const struct {
        const char* key;
        int position;
        const char* stored;
        // Takes the record as an argument although the language cases ignore it, because Load puts
        // the language into gLanguage and not into the record.
        Get field;
        int expected;
    } cases[] = {
        {"system2", 16, "0", [](const SystemParam& p) { return p.screenOffTime; }, 0},
        {"system2", 16, "29", [](const SystemParam& p) { return p.screenOffTime; }, 600},
        {"system2", 16, "30", [](const SystemParam& p) { return p.screenOffTime; }, 30},
        {"system2", 16, "9999", [](const SystemParam& p) { return p.screenOffTime; }, 9999},
        {"system2", 16, "10000", [](const SystemParam& p) { return p.screenOffTime; }, 600},
        {"system2", 16, "-1", [](const SystemParam& p) { return p.screenOffTime; }, 600},
        {"numFailDetect", 1, "7", [](const SystemParam& p) { return p.machineType; }, 0},
        {"numFailDetect", 1, "7", [](const SystemParam& p) { return p.nextMachineType; }, 0},
        {"numFailDetect", 1, "-1", [](const SystemParam& p) { return p.machineType; }, 0},
        {"numFailDetect", 1, "4", [](const SystemParam& p) { return p.machineType; }, 4},
        {"system2", 13, "7", [](const SystemParam&) { return gLanguage; }, 0},
        {"system2", 13, "-1", [](const SystemParam&) { return gLanguage; }, 0},
        {"system2", 13, "3", [](const SystemParam&) { return gLanguage; }, 3},
        {"system1", 4, "1", [](const SystemParam& p) { return p.motionCorrect; }, -1},
        {"system1", 4, "-1", [](const SystemParam& p) { return p.motionCorrect; }, -1},
        {"system1", 4, "0", [](const SystemParam& p) { return p.motionCorrect; }, 0},
        {"exposeTime", 2, "10001", [](const SystemParam& p) { return p.exposeTime[1]; }, 30},
        {"exposeTime", 2, "-5", [](const SystemParam& p) { return p.exposeTime[1]; }, 30},
        {"system5", 3, "10001", [](const SystemParam& p) { return p.adjustPlus[4]; }, 32},
        {"numAllDetect", 8, "20000", [](const SystemParam& p) { return p.gamma[7]; }, 70},
        {"system2", 2, "0", [](const SystemParam& p) { return p.templateNum; }, 10},
        {"system2", 2, "100", [](const SystemParam& p) { return p.templateNum; }, 100},
        {"system2", 15, "8001", [](const SystemParam& p) { return p.maxOffset; }, 8000},
        {"system5", 10, "181", [](const SystemParam& p) { return p.rotateAngle; }, 0},
        {"system4", 3, "0", [](const SystemParam& p) { return p.alarmArea; }, 100},
        // Values that index tables later are brought into those tables.
        {"system9", 1, "8", [](const SystemParam& p) { return p.stepIoRow[0]; }, -1},
        {"system9", 1, "-2", [](const SystemParam& p) { return p.stepIoRow[0]; }, -1},
        {"system9", 1, "7", [](const SystemParam& p) { return p.stepIoRow[0]; }, 7},
        {"system8", 2, "16", [](const SystemParam& p) { return p.rowTrigIn[0]; }, 0},
        {"system8", 2, "15", [](const SystemParam& p) { return p.rowTrigIn[0]; }, 15},
        {"system10", 1, "16", [](const SystemParam& p) { return p.inputFunc[0]; }, 0},
        {"system10", 9, "14", [](const SystemParam& p) { return p.outputFunc[0]; }, 0},
        {"system10", 9, "13", [](const SystemParam& p) { return p.outputFunc[0]; }, 13},
        // Values with a meaning of their own are left alone.
        {"system3", 1, "4", [](const SystemParam& p) { return p.input4Use; }, 4},
        {"system6", 9, "-3", [](const SystemParam& p) { return p.debounceTime; }, -3},
    };
    // Needed before the loop: for a row that doesn't exist, Row returns "<missing>", and
    // SetPosition would split that text like stored values.
    Loaded();  // adds the rows system7 .. system12
    for (const auto& c : cases) {
        // The old text is put back at the end of the round, so a case doesn't run with the bad
        // value of the one before it.
        const QString original = Row(c.key);
        SetPosition(c.key, c.position, c.stored);
        const SystemParam p = Loaded();
        EXPECT_EQ(c.field(p), c.expected) << c.key << " position " << c.position << " = " << c.stored;
        SetRow(c.key, original);
    }
}

TEST_F(StoreTest, WithEveryAlgorithmSwitchOffDefectDetectionIsOffered)
{
    SetPosition("system3", 4, "0");  // defect
    SetPosition("system3", 5, "0");  // spot
    SetPosition("system3", 6, "1");  // ignore area: does not count
    // This load adds system9, which the next line needs in order to change a position in it.
    Loaded();
    SetPosition("system9", 10, "1");  // temperature: does not count either
    EXPECT_EQ(Loaded().defectEnabled, 1);

    SetPosition("system3", 5, "1");
    // The stored defect switch is still 0. The 1 seen above was a correction in memory only, so it
    // disappears as soon as the spot switch is on.
    EXPECT_EQ(Loaded().defectEnabled, 0);
}

// The added rows take effect at the next start; the outputs' idle states
// are the same at both, so the alarm output is off at either.
TEST_F(StoreTest, MissingLaterRowsAreAddedWithDefaultsThatLeaveEveryOutputIdleInactive)
{
    // The first load finds no later rows and adds them; the second reads the zeros it added. Both
    // paths have to give the same idle states.
    const SystemParam first = Loaded();
    for (const char* key : {"system7", "system8", "system9", "system10", "system11", "system12"})
        EXPECT_EQ(Row(key), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0") << key;
    const SystemParam next = Loaded();
    // Outputs 4 to 7 are not listed because their idle state comes from the step plan and depends
    // on ejectorPulseOnNg.
    for (int output : {0, 1, 2, 3, 8}) {
        EXPECT_EQ(first.outputInitState[output], 0) << output;
        EXPECT_EQ(next.outputInitState[output], 0) << output;
    }
}

TEST_F(StoreTest, WithoutTheParameterTableTheRecordKeepsItsCorrectedInitialValues)
{
    // With the table gone no value can be read, but the corrections still run on the initial
    // zeros: filterSize goes from 0 to 3 and alarmArea from 0 to 100, while exposeTime[0] stays 0
    // because that is within its range.
    Query("dbIn").exec("drop table sysparam");
    SystemParam p = Loaded();
    EXPECT_EQ(p.filterSize, 3);
    EXPECT_EQ(p.alarmArea, 100);
    EXPECT_EQ(p.templateNum, 10);
    EXPECT_EQ(p.maxOffset, 8000);
    EXPECT_EQ(p.minSpot, 3);
    EXPECT_EQ(p.defectEnabled, 1);
    EXPECT_EQ(p.exposeTime[0], 0);
    // The step plan is built even when nothing could be read; the initial machine type 0 has two
    // steps.
    EXPECT_EQ(gDetectStepCount, 2);
    EXPECT_FALSE(p.Save());
}

// A save that reports failure leaves every row as it was, so the record the
// machine keeps running on still matches the file.
TEST_F(StoreTest, AMissingRowFailsTheSaveAndLeavesEveryOtherRowAsItWas)
{
    SystemParam p = Loaded();
    const QString delaysBefore = Row("trigInDelay");
    const QString lastBefore = Row("system12");
    DeleteRow("sharp");
    p.trigInDelay[0] = 42;
    // Flips the switch so that system12 would really get a new text. With an unchanged value, the
    // comparison below would pass even if the row had been written.
    p.angleCorrection = p.angleCorrection ? 0 : 1;
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(Row("trigInDelay"), delaysBefore);
    EXPECT_EQ(Row("system12"), lastBefore);
    // Save changes existing rows and doesn't insert a missing one.
    EXPECT_EQ(Row("sharp"), "<missing>");
    // Load doesn't add this row either, unlike system7 to system12, so saving keeps failing until
    // the row is back.
    EXPECT_FALSE(Loaded().Save());
}

// A statement that the database refuses half-way through a save undoes the
// rows written before it, and the next save starts afresh and succeeds.
TEST_F(StoreTest, AFailedSaveRollsBackAndTheNextSaveStoresEverything)
{
    SystemParam p = Loaded();
    const QString delaysBefore = Row("trigInDelay");
    const QString system2Before = Row("system2");
    // In SQLite, raise(abort) undoes the refused statement but leaves the transaction open with
    // its earlier updates. Those disappear only if Save rolls back itself.
    ASSERT_TRUE(Query("dbIn").exec("create trigger refuse before update on sysparam when new.name = 'system3' "
                                   "begin select raise(abort, 'refused'); end"));
    p.trigInDelay[0] = 42;  // written before "system3"
    p.templateNum = 17;     // "system2", also before it
    p.input4Use = 2;        // "system3" itself
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(Row("trigInDelay"), delaysBefore);
    EXPECT_EQ(Row("system2"), system2Before);

    ASSERT_TRUE(Query("dbIn").exec("drop trigger refuse"));
    // Also shows that the failed save left no transaction open, since SQLite refuses to begin one
    // inside another.
    EXPECT_TRUE(p.Save());
    const SystemParam stored = Loaded();
    EXPECT_EQ(stored.trigInDelay[0], 42);
    EXPECT_EQ(stored.templateNum, 17);
    EXPECT_EQ(stored.input4Use, 2);
}

TEST_F(StoreTest, AClearTextPasswordBecomesItsHashAndTheNextSaveStoresTheHash)
{
    SetRow("password", "123456");
    SystemParam p = Loaded();
    const QByteArray stored(p.password);
    EXPECT_TRUE(PasswordHash::IsHash(stored)) << p.password;
    // Load ignores a stored password of 100 bytes or more, so a longer hash would be lost after
    // the next save.
    EXPECT_LT(stored.size(), 100);
    EXPECT_TRUE(PasswordHash::Matches("123456", stored));
    EXPECT_FALSE(PasswordHash::Matches("654321", stored));
    // Load hashes the password in memory only; the row keeps its text until the record is saved.
    EXPECT_EQ(Row("password"), "123456");

    ASSERT_TRUE(p.Save());
    EXPECT_EQ(Row("password").toLatin1(), stored);
    EXPECT_STREQ(Loaded().password, stored.constData());  // a hash is taken as it is
}

TEST_F(StoreTest, AStoredPasswordOf100BytesOrMoreIsIgnored)
{
    SetRow("password", QString(100, 'x'));
    EXPECT_STREQ(Loaded().password, "");
    // 99 characters is the longest text accepted. The limit applies to the stored text before
    // hashing, so this one is still turned into a hash.
    SetRow("password", QString(99, 'x'));
    EXPECT_TRUE(PasswordHash::Matches(QString(99, 'x'), QByteArray(Loaded().password)));
}

TEST_F(StoreTest, CameraSerialsOfNineToNinetyNineCharactersCount)
{
    // The digit in the key is the index in gCameraSerials. The lengths sit on both sides of the
    // limits: 9 and 99 are accepted, 8 and 100 are not.
    SetRow("serialNB2", "ABCDEFGHI", "dbT");
    SetRow("serialNB3", "ABCDEFGH", "dbT");
    SetRow("serialNB4", QString(99, 'S'), "dbT");
    SetRow("serialNB6", QString(100, 'S'), "dbT");
    DeleteRow("serialNB5", "dbT");
    gCameraSerials[3] = "kept";

    const SystemParam p = Loaded();
    // Only serialNB2 and serialNB4 count. A row holding "0" is too short to be a serial.
    EXPECT_EQ(p.serialCount, 2);
    EXPECT_EQ(gCameraSerials[2], "ABCDEFGHI");
    // A rejected serial leaves its slot as it was: slot 3 keeps its text, and slot 6 stays empty
    // from SetUp.
    EXPECT_EQ(gCameraSerials[3], "kept");
    EXPECT_EQ(gCameraSerials[4], QString(99, 'S'));
    // A missing row differs from a rejected one: Load adds it with "0" and puts the same "0" into
    // the slot.
    EXPECT_EQ(gCameraSerials[5], "0");
    EXPECT_EQ(gCameraSerials[6], "");
    EXPECT_EQ(Row("serialNB5", "dbT"), "0");
}

TEST_F(StoreTest, GroupIndexFileIsCreatedWhenMissingAndWrittenWithALineEnd)
{
    QFile::remove(work.filePath("sysadd.txt"));
    SystemParam p = Loaded();
    EXPECT_EQ(p.paraGroupIndex, 0);
    // The file made by Load has no line end, while SaveGroupIndex writes one. Load has to read
    // both forms.
    EXPECT_EQ(work.read("sysadd.txt"), QByteArray("0"));

    p.paraGroupIndex = 3;
    p.SaveGroupIndex();
    EXPECT_EQ(work.read("sysadd.txt"), QByteArray("3\n"));
    EXPECT_EQ(Loaded().paraGroupIndex, 3);
}

TEST_F(StoreTest, IoNamesComeFromTheTextTablesByMachineType)
{
    // The cases differ in the machine type alone, which is the first value of numFailDetect.
    // Entries 6 and 7 have the same names in all three types.
    const struct {
        const char* type;
        QStringList names;
    } cases[] = {
        {"0", {"Open", "Safety", "Back", "RSV", "Clmp", "Thim", "Alrm", "RSV"}},
        {"1", {"Open", "Safety", "Left mold", "Right mold", "Clmp", "Transfer mold", "Alrm", "RSV"}},
        {"2", {"Shift left", "Reset key", "Start key", "Shift right", "Transfer mold", "Thim", "Alrm", "RSV"}},
    };
    for (const auto& c : cases) {
        SetPosition("numFailDetect", 1, c.type);
        Loaded();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(gIoNames[i], c.names[i]) << c.type << " entry " << i;
    }
}

TEST_F(StoreTest, MultiDetectionIoNamesFollowTheTerminalFunctions)
{
    Loaded();
    SetPosition("numFailDetect", 1, "4");
    // The row holds eight inputFunc values, then eight outputFunc values, then four that play no
    // part here. Both groups run from 0 to 7.
    SetRow("system10", "0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 0 0 0 0");
    Loaded();
    EXPECT_EQ(gIoNames[0], "Mol op");
    EXPECT_EQ(gIoNames[1], "Safety");
    EXPECT_EQ(gIoNames[2], "clo door");
    EXPECT_EQ(gIoNames[8], "Res but");
    EXPECT_EQ(gIoNames[9], "Al clam");
    EXPECT_EQ(gIoNames[10], "Al thim");
    EXPECT_EQ(gIoNames[11], "Alrm");
    EXPECT_EQ(gIoNames[12], "Neu A I");
    EXPECT_EQ(gIoNames[17], "Neu C O");
}

TEST_F(StoreTest, NameFileGivesTheFirstEightNamesAndNothingElse)
{
    Loaded();
    SetPosition("numFailDetect", 1, "4");
    // Fills the names with a marker so that entries Load doesn't write can be told from those it
    // sets to empty.
    for (QString& name : gIoNames)
        name = "untouched";
    // The file has three lines for eight names, so entries 3 to 7 become empty. Its presence also
    // keeps machine type 4 from naming entries 8 to 17 by the terminal functions.
    work.write("name.txt", QString::fromUtf8("开模\nSafety door\nThird\n").toUtf8());
    Loaded();
    EXPECT_EQ(gIoNames[0], QString::fromUtf8("开模"));
    EXPECT_EQ(gIoNames[1], "Safety door");
    EXPECT_EQ(gIoNames[2], "Third");
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(gIoNames[i], "") << i;
    for (int i = 8; i < 18; ++i)
        EXPECT_EQ(gIoNames[i], "untouched") << i;
}

// The step plan over machine type, mould side, semi-automatic mode and
// product step.
TEST(StepPlanTest, TwoMouldTypesEnableTheStepsOfTheSidesInUse)
{
    // Steps form pairs, 0 and 1 for the left mould, 2 and 3 for the right, and the product setting
    // switches the first of a pair. Side 1 with prod 0 therefore enables step 3 alone; sides 2 and
    // 3 use both pairs.
    const struct {
        int type, side, semi, prod;
        int enabled[4];
        // In type 2 the semi-automatic mode decides the second trigger: on the right side it is
        // {3, 3} without the mode and {3, 2} with it. In type 1 the mode makes no difference.
        int trigger[2];
        int leftMold;  // -1: unchanged
    } cases[] = {
        {1, 0, 0, 1, {1, 1, 0, 0}, {0, 2}, 1},
        {1, 0, 1, 0, {0, 1, 0, 0}, {0, 2}, 1},
        {1, 1, 0, 1, {0, 0, 1, 1}, {0, 3}, 0},
        {1, 2, 1, 1, {1, 1, 1, 1}, {0, 255}, -1},
        {1, 3, 0, 0, {0, 1, 0, 1}, {0, 255}, -1},
        {1, 4, 0, 1, {1, 1, 0, 0}, {0, 2}, 1},  // side out of range: left
        {1, -1, 0, 1, {1, 1, 0, 0}, {0, 2}, 1},
        {2, 0, 0, 1, {1, 1, 0, 0}, {0, 0}, 1},
        {2, 0, 1, 1, {1, 1, 0, 0}, {0, 2}, 1},
        {2, 1, 0, 0, {0, 0, 0, 1}, {3, 3}, 0},
        {2, 1, 1, 1, {0, 0, 1, 1}, {3, 2}, 0},
        {2, 2, 0, 1, {1, 1, 1, 1}, {255, 255}, -1},
        {2, 3, 1, 0, {0, 1, 0, 1}, {255, 2}, -1},
    };
    for (const auto& c : cases) {
        MainWindowBase window;
        // 7 is neither of the values the plan writes, so it shows when the plan leaves the field
        // alone, as it does for sides 2 and 3.
        window.leftMoldActive = 7;
        gMainWindowBase = &window;
        SystemParam p;
        p.machineType = c.type;
        p.moldSide = c.side;
        p.semiAuto = c.semi;
        p.prodDetectEnabled = c.prod;
        p.BuildStepPlan();
        const std::string label = "type " + std::to_string(c.type) + " side " + std::to_string(c.side) + " semi "
                                  + std::to_string(c.semi) + " prod " + std::to_string(c.prod);
        EXPECT_EQ(gDetectStepCount, 4) << label;
        EXPECT_EQ(p.outputNum, 4) << label;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p.stepEnabled[i], c.enabled[i]) << label << " step " << i;
        EXPECT_EQ(p.stepTrigInput[0], c.trigger[0]) << label;
        EXPECT_EQ(p.stepTrigInput[1], c.trigger[1]) << label;
        EXPECT_EQ(window.leftMoldActive, c.leftMold == -1 ? 7 : c.leftMold) << label;
        // A side outside 0 to 3 is also written back to the record as 0, not just treated as left.
        EXPECT_TRUE(c.side >= 0 && c.side <= 3 ? p.moldSide == c.side : p.moldSide == 0) << label;
        // The window ends with this round of the loop, so the global pointer must not keep its
        // address.
        gMainWindowBase = nullptr;
    }
}

TEST(StepPlanTest, TwoStepTypesSetTheNgOutputsIdleStateByTheEjectorPulse)
{
    // The last three numbers follow from the ones before: enabled0 equals prod, trigger1 is 2 in
    // semi-automatic mode and otherwise 0, and ngIdle is the opposite of pulseOnNg.
    const struct {
        int type, semi, prod, pulseOnNg;
        int enabled0, trigger1, ngIdle;
    } cases[] = {
        {0, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 2, 0}, {3, 1, 1, 0, 1, 2, 1}, {3, 0, 0, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No window is set up here, unlike in the two-mould test, so the plan for types 0 and 3
        // has to do without one.
        SystemParam p;
        p.machineType = c.type;
        p.semiAuto = c.semi;
        p.prodDetectEnabled = c.prod;
        p.ejectorPulseOnNg = c.pulseOnNg;
        p.stepEnabled[2] = 1;  // not the plan's: kept
        p.BuildStepPlan();
        EXPECT_EQ(gDetectStepCount, 2);
        EXPECT_EQ(p.stepEnabled[0], c.enabled0);
        EXPECT_EQ(p.stepEnabled[1], 1);
        EXPECT_EQ(p.stepEnabled[2], 1);
        EXPECT_EQ(p.stepTrigInput[0], 0);
        EXPECT_EQ(p.stepTrigInput[1], c.trigger1);
        for (int i = 4; i <= 7; ++i)
            EXPECT_EQ(p.outputInitState[i], c.ngIdle);
        EXPECT_EQ(p.outputInitState[8], 0);
    }
}

TEST(StepPlanTest, MultiDetectionStepsFollowTheirIoRows)
{
    for (int prod : {0, 1}) {
        SystemParam p;
        p.machineType = 4;
        p.detectNum = 3;
        p.prodDetectEnabled = prod;
        // The trigger is found in three steps: step 0 uses I/O row 2, rowTrigIn[2] is 3, and the
        // step waits for gInputTerminalNo[3] - 1. Step 1 has row -1, which means no row, so it is
        // off with trigger -1.
        const int rows[8] = {2, -1, 0, 1, 1, 1, 1, 1};
        for (int i = 0; i < 8; ++i) {
            p.stepIoRow[i] = rows[i];
            // Start values from 50 upwards can't come from the rows, so they show which entries
            // the plan has copied.
            p.activeStepIoRow[i] = 50 + i;
            p.rowTrigIn[i] = i + 1;
        }
        p.BuildStepPlan();
        EXPECT_EQ(gDetectStepCount, 3);
        EXPECT_EQ(p.outputNum, 3);
        EXPECT_EQ(p.stepEnabled[0], prod);
        // With product detection off, step 0 loses its trigger as well, but its I/O row is still
        // copied to activeStepIoRow.
        EXPECT_EQ(p.stepTrigInput[0], prod ? gInputTerminalNo[3] - 1 : -1);
        EXPECT_EQ(p.stepEnabled[1], 0);
        EXPECT_EQ(p.stepTrigInput[1], -1);
        EXPECT_EQ(p.stepEnabled[2], 1);
        EXPECT_EQ(p.stepTrigInput[2], gInputTerminalNo[1] - 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p.activeStepIoRow[i], rows[i]);
        // detectNum is 3, so steps 3 to 7 are switched off although they have valid rows, and
        // their activeStepIoRow entries are not touched.
        for (int i = 3; i < 8; ++i) {
            EXPECT_EQ(p.stepEnabled[i], 0) << i;
            EXPECT_EQ(p.stepTrigInput[i], -1) << i;
            EXPECT_EQ(p.activeStepIoRow[i], 50 + i) << i;
        }
    }
}

TEST(StartUpCopiesTest, SettingsAreCopiedOnceAndProductOkRecordsAreSaved)
{
    SystemParam p;
    p.statisticsEnabled = 1;
    p.templateNum = 12;
    p.ngImageCount = 30;
    p.okImageCount = 40;
    p.serialPort = 2;
    p.grayChannel = 1;
    p.noLensOptimize = 1;
    p.colorCamera = 1;
    ApplyStartUpCopies(p);
    // The call changes the record too: the field was 0 in the new record and is switched on.
    EXPECT_EQ(p.saveProdOkRecord, 1);
    EXPECT_EQ(gStatisticsOn, 1);
    EXPECT_EQ(gTemplateCount, 12);
    EXPECT_EQ(gNgImageLimit, 30);
    EXPECT_EQ(gOkImageLimit, 40);
    EXPECT_EQ(gSerialPortNo, 2);
    EXPECT_EQ(gHueMode, 1);
    // This copy is the opposite of its setting: noLensOptimize 1 gives 0.
    EXPECT_EQ(gLensOptimize, 0);
    EXPECT_EQ(gColorCamera, 1);
}

// Changed settings that are loaded or saved later (the settings screen's
// Confirm saves, a parameter group is loaded) take effect only at the next
// start: loading and saving leave the start-up copies alone.
TEST_F(StoreTest, LoadingAndSavingLeaveTheStartUpCopiesAsTheyWereTaken)
{
    SystemParam live = Loaded();
    ApplyStartUpCopies(live);
    // Must list the globals in the same order as the array after the reload, since the two are
    // compared by index.
    const int copies[] = {gStatisticsOn, gTemplateCount, gNgImageLimit, gOkImageLimit,
                          gSerialPortNo, gHueMode,       gLensOptimize, gColorCamera};
    EXPECT_EQ(gTemplateCount, 10);
    EXPECT_EQ(gNgImageLimit, 100);

    SystemParam changed = live;
    // 1 - x turns a switch over whatever the shipped rows hold, so the saved value is sure to
    // differ from the running one.
    changed.statisticsEnabled = 1 - live.statisticsEnabled;
    changed.templateNum = 17;
    changed.ngImageCount = 33;
    changed.okImageCount = 44;
    changed.serialPort = 5;
    changed.grayChannel = 1 - live.grayChannel;
    changed.noLensOptimize = 1 - live.noLensOptimize;
    changed.colorCamera = 1 - live.colorCamera;
    ASSERT_TRUE(changed.Save());
    const SystemParam reloaded = Loaded();
    // Makes sure that the changes reached the database and came back; otherwise unchanged copies
    // would prove nothing.
    ASSERT_EQ(reloaded.templateNum, 17);
    ASSERT_EQ(reloaded.serialPort, 5);

    const int after[] = {gStatisticsOn, gTemplateCount, gNgImageLimit, gOkImageLimit,
                         gSerialPortNo, gHueMode,       gLensOptimize, gColorCamera};
    for (size_t i = 0; i < sizeof copies / sizeof copies[0]; ++i)
        EXPECT_EQ(after[i], copies[i]) << "copy " << i;
}

TEST(PasswordHashTest, HashesAreSaltedAndMatchOnlyTheirSecret)
{
    const QByteArray a = PasswordHash::Make("1234");
    const QByteArray b = PasswordHash::Make("1234");
    // The same secret gives a different text each time because of the salt, so two hashes can't be
    // compared directly and a check has to go through Matches.
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("1234"));
    EXPECT_TRUE(PasswordHash::IsHash(a));
    EXPECT_TRUE(PasswordHash::Matches("1234", a));
    EXPECT_TRUE(PasswordHash::Matches("1234", b));
    EXPECT_FALSE(PasswordHash::Matches("12345", a));
    EXPECT_FALSE(PasswordHash::Matches("", a));
    // Four Base64 characters are one group. Without the last group the 32-byte digest is too
    // short, and the text no longer counts as a hash.
    EXPECT_FALSE(PasswordHash::IsHash(a.left(a.size() - 4)));
    EXPECT_FALSE(PasswordHash::IsHash("1234"));
    // An empty stored value stands for no password: it matches the empty entry and nothing typed.
    EXPECT_TRUE(PasswordHash::Matches("", ""));
    EXPECT_FALSE(PasswordHash::Matches("x", ""));
}

// A stored hash made the way Make makes it, with a chosen salt and a single
// iteration, so that many entries can be tried against it quickly.
QByteArray QuickHash(const QString& secret)
{
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The last two arguments are the iteration count and the digest length in bytes. The count has
    // to agree with the one written into the text below, because the check repeats the derivation
    // with it.
    const QByteArray digest = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt, 1, 32);
    // Four parts separated by '$': method, iteration count, salt and digest. Base64 doesn't use
    // '$', so the text can be split again without doubt.
    return "pbkdf2-sha256$1$" + salt.toBase64() + '$' + digest.toBase64();
}

// Every byte of the digest takes part in the comparison: a compare of only
// some of them lets wrong codes through.
TEST(PasswordHashTest, OnlyTheWholeDigestMatches)
{
    const QByteArray stored = QuickHash("4711");
    ASSERT_TRUE(PasswordHash::IsHash(stored));
    // Checks that the right code is accepted first, or the refusals below could come from a hash
    // that matches nothing.
    ASSERT_TRUE(PasswordHash::Matches("4711", stored));

    // Wrong four-digit codes against the same stored hash: with 32 bytes
    // compared none gets in; with one byte about 1 in 256 would.
    QStringList accepted;
    for (int code = 0; code < 10000; ++code) {
        // Pads with zeros to four digits, so 7 is tried as "0007". Comparing a single byte would
        // let about 39 of the 9999 wrong codes through.
        const QString typed = QStringLiteral("%1").arg(code, 4, 10, QLatin1Char('0'));
        if (typed != "4711" && PasswordHash::Matches(typed, stored))
            accepted << typed;
    }
    EXPECT_TRUE(accepted.isEmpty()) << accepted.join(' ').toStdString();

    // The right code against a digest that differs in any one byte.
    const QList<QByteArray> parts = stored.split('$');
    const QByteArray digest = QByteArray::fromBase64(parts[3]);
    for (int i = 0; i < digest.size(); ++i) {
        // Starts from the true digest in every round, so exactly one bit in one byte differs.
        QByteArray other = digest;
        other[i] = static_cast<char>(other[i] ^ 0x01);
        const QByteArray forged = parts[0] + '$' + parts[1] + '$' + parts[2] + '$' + other.toBase64();
        EXPECT_FALSE(PasswordHash::Matches("4711", forged)) << "byte " << i;
    }

    // And a real hash turns away near misses of its secret.
    const QByteArray made = PasswordHash::Make("4711");
    // Covers neighbouring codes, changed order, one character too few or too many, and spaces at
    // either end, which are not trimmed away.
    for (const char* typed : {"4710", "4712", "1147", "471", "47111", " 4711", "4711 "})
        EXPECT_FALSE(PasswordHash::Matches(typed, made)) << typed;
}

TEST_F(StoreTest, ServiceCodeAndCameraLoginAreSettingsReadableByTheOwnerOnly)
{
    // These first checks run before anything is set, so they see the values in force in a new copy
    // of the working folder.
    EXPECT_TRUE(AccessSettings::ServiceCodeMatches("7158"));
    EXPECT_FALSE(AccessSettings::ServiceCodeMatches("7159"));
    EXPECT_EQ(AccessSettings::CameraUser(), "admin");
    EXPECT_EQ(AccessSettings::CameraPassword(), "kvmt7093");

    AccessSettings::SetServiceCode("2468");
    AccessSettings::SetCameraLogin("operator", "s3cret");
    EXPECT_TRUE(AccessSettings::ServiceCodeMatches("2468"));
    EXPECT_FALSE(AccessSettings::ServiceCodeMatches("7158"));
    // The service code is only ever compared here, so the file need not hold it in readable form.
    // The camera login is different: it has to be read back as it was set.
    EXPECT_FALSE(work.read("security.ini").contains("2468"));
    EXPECT_EQ(AccessSettings::CameraUser(), "operator");
    EXPECT_EQ(AccessSettings::CameraPassword(), "s3cret");
    const QFile::Permissions permissions = QFile::permissions(work.filePath("security.ini"));
    EXPECT_TRUE(permissions & QFile::ReadOwner);
    // Checks the read and write bits of group and others; the execute bits are not looked at.
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST_F(StoreTest, ShippedDatabasesHoldTheirTablesAndRows)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "shipped");
    // Points the one connection at another file for each query. It returns -1 if opening or the
    // query fails, which matters where 0 is expected: a missing table must not pass as a table
    // without matching rows.
    auto count = [&](const QString& file, const QString& sql) {
        db.setDatabaseName(work.filePath(file));
        if (!db.open())
            return -1;
        QSqlQuery q(db);
        const int n = q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
        db.close();
        return n;
    };
    // Lists the 15 rows that have to be shipped. system7 to system12 are left out because Load
    // adds them when they are missing.
    const QString keys = "('trigInDelay','exposeTime','sharp','contrast','adjustPlus','numFailDetect','numAllDetect',"
                         "'isPswUsed','password','system1','system2','system3','system4','system5','system6')";
    for (const char* file : {"paraGroup/default/PARAM.db", "PARAM.db"}) {
        EXPECT_EQ(count(file, "select count(*) from sysparam where name in " + keys), 15) << file;
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(count(file, QString("select count(*) from cammer%1 where name like 'detect_'").arg(c)), 8) << file;
    }
    for (const char* file : {"paraGroup/default/SN.db", "SN.db"})
        EXPECT_EQ(count(file, "select count(*) from sysparam where name like 'serialNB_' and value = '0'"), 8);
    // Looks for blank filler records, where time, password and remarks are all empty; neither file
    // may hold one.
    for (const char* file : {"RECORDNULL.db", "RECORD.db"})
        EXPECT_EQ(count(file, "select count(*) from RECORD where recordtime = '' and recordpassword = '' and remarks = ''"), 0);
    // Nine values for C times nine for D give 81 names. In a glob pattern the underscore stands
    // for itself, while in the LIKE patterns above it matches any one character.
    EXPECT_EQ(count("ResStatisticsNULL.db", "select count(distinct name) from resstatistics where name glob 'C[0-8]_D[0-8]'"), 81);
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(count("TemperatureDataNULL.db", QString("select count(*) from pragma_table_info('camera%1')").arg(c)), 89);
    QSqlDatabase::removeDatabase("shipped");
}

}  // namespace
