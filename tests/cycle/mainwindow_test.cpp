/*
 * Builds the real main window on a prepared working folder with simulated cameras and checks how
 * it starts, keeps its records, lays out its views and reacts to clicks. What a test does before
 * Build() (added cameras, written or damaged files, prepared dialog answers) is the state the
 * start finds; afterwards it calls the window's slots directly or clicks its buttons. Results are
 * read from window members, from program-wide globals, from files in the folder and from the
 * recorded machine commands. Dialogs are met by the answerer, which notes their texts and can run
 * code while one is waiting. Since layout and settings live in globals, the steps inside a test
 * depend on their order.
 */
#include "mainwindowfixture.h"
#include "ioboardsimulator.h"
#include "iocontroller.h"

#include "cameraglobals.h"
#include "cammerwidget.h"
#include "helpwidget.h"
#include "indexbutton.h"
#include "colorbutton.h"
#include "detectalgorithm.h"
#include "drawroiwidget.h"
#include "globals.h"
#include "langtext.h"
#include "mainwindowdetectservices.h"
#include "numberinput.h"
#include "passwordbox.h"
#include "resultimages.h"
#include "resstatistics.h"
#include "statisticswidget.h"
#include "systemparam.h"
#include "tablerows.h"
#include "temperaturechartwidget.h"
#include "uilayout.h"
#include "visionlib.h"
#include "wizardparawidget.h"
#include "roistore.h"

#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QApplication>
#include <QLineEdit>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// ---- construction -------------------------------------------------------

struct ViewCase {
    const char* name;
    std::vector<bool> opens;  // one simulated camera per entry
    // Number of views after the start, which can differ from the number of cameras added: one of
    // one failing still gives 2 demo views.
    int count;
    // Camera entry index of each view, in slot order. With the second of three failing this is {0,
    // 2}: slot 1 shows entry 2.
    std::vector<int> indices;
    // A value equal to the count means that all views are shown together; a lone camera gives 0,
    // its own slot.
    int showCamera;
    bool demo;
};

class ConstructionTest : public MainWindowTest, public ::testing::WithParamInterface<ViewCase> {};

// Slots are filled without gaps while each view keeps the index of its camera entry, so the two
// numberings part as soon as a camera fails. Code that mixes them up passes with all cameras open
// and shows itself in the {0, 2} case.
TEST_P(ConstructionTest, ViewsTakeSlotsInOrderWithTheirEntryIndexAndDemoModeAlwaysHasTwo)
{
    const ViewCase& c = GetParam();
    for (bool opens : c.opens)
        AddCamera(opens, "");
    // The cameras have to be added first, because the views are expected to exist as soon as this
    // returns.
    Build();

    EXPECT_EQ(gCameraCount, c.count);
    EXPECT_EQ(ViewIndices(), c.indices);
    EXPECT_EQ(window->showCamera, c.showCamera);
    EXPECT_EQ(gNoCameraDemoMode, c.demo ? 1 : 0);
    EXPECT_EQ(answerer.texts.contains(LangText(134)), c.demo);
    // cameraOpened is read by entry index, not by slot: for {0, 2} the entries 0 and 2 are
    // checked.
    for (int index : ViewIndices())
        EXPECT_TRUE(window->cameraOpened[index]);
}

// Camera and demo views alike: an engine left without services would stop
// the program at its first detection run.
TEST_P(ConstructionTest, EveryViewsEngineReportsThroughTheMainWindowsServices)
{
    for (bool opens : GetParam().opens)
        AddCamera(opens, "");
    Build();

    for (int slot = 0; slot < gCameraCount; ++slot) {
        CammerWidget* view = window->View(slot);
        // Both pointer checks are ASSERTs because the lines after them dereference the pointers.
        ASSERT_NE(view, nullptr) << slot;
        ASSERT_NE(view->detector, nullptr) << slot;
        EXPECT_EQ(view->detector->services, DefaultDetectServices()) << slot;
    }
}

// Demo mode is expected whenever no camera opens, whether none, one, seven or nine were added, and
// it has two views. One opened camera is enough to prevent it. Nine that open are cut to eight.
// The lambda turns the case name into the test name, so names must be unique and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConstructionTest,
    ::testing::Values(ViewCase{"NoCamera", {}, 2, {0, 1}, 2, true},
                      ViewCase{"OneOpens", {true}, 1, {0}, 0, false},
                      ViewCase{"SecondOfThreeFails", {true, false, true}, 2, {0, 2}, 2, false},
                      ViewCase{"OneFails", {false}, 2, {0, 1}, 2, true},
                      ViewCase{"SevenFail", std::vector<bool>(7, false), 2, {0, 1}, 2, true},
                      ViewCase{"NineFail", std::vector<bool>(9, false), 2, {0, 1}, 2, true},
                      ViewCase{"NineOpenEightKept", std::vector<bool>(9, true), 8, {0, 1, 2, 3, 4, 5, 6, 7}, 8, false}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// Entries 0 and 2 open, so the views in slots 0 and 1 have the camera indices 0 and 2. That
// separates what is numbered by slot (alarm image folders) from what is numbered by camera index
// (template folders and result pictures).
TEST_F(MainWindowTest, TheStartUpRecordNamesTheCamerasAndTheFoldersOfEverySlotAndCameraExist)
{
    AddCamera(true, "");
    AddCamera(false, "");
    AddCamera(true, "");
    // Cleared beforehand, so that the check after Build() can't pass on a value left over from
    // elsewhere.
    gIOThreadRunning = false;
    Build();
    EXPECT_TRUE(gIOThreadRunning) << "the end of construction marks the IO side running";

    // Reaches the event loop and keeps ticking.
    QEventLoop loop;
    // Lets the event loop run for 100 ms; the timer must still be active after real ticks, not
    // just right after construction.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(window->runTimer->isActive());

    // Reads the last record. On an empty file the index is -1, for which value() returns an empty
    // string, so the test fails instead of crashing. The 2 is the number of opened cameras, not of
    // added ones.
    EXPECT_EQ(Remarks(work.filePath("RECORD.db")).value(-1 + Remarks(work.filePath("RECORD.db")).size()), LangText(150).arg(2));
    EXPECT_EQ(window->runState, 1);
    // Folder names count from 1 while alarmImageDirs counts from 0: camera 2, detect 8 is
    // alarmImageDirs[1][7].
    for (int c = 1; c <= 2; ++c) {
        for (int s = 1; s <= 8; ++s) {
            for (const QString& folder : {QString("alarmimage/camera%1/detect%2/NG").arg(c).arg(s),
                                          QString("alarmimage/camera%1/detect%2/OK").arg(c).arg(s),
                                          QString("cammer%1%2").arg(c).arg(s),
                                          QString("originalimage/cammer%1%2").arg(c).arg(s)})
                EXPECT_TRUE(QDir(work.filePath(folder)).exists()) << folder.toStdString();
            // Compares the path text as it stands, with its leading "./" and double slashes,
            // rather than the folder it leads to.
            EXPECT_EQ(window->alarmImageDirs[c - 1][s - 1][0].path(),
                      QString("./alarmimage//camera%1//detect%2//NG").arg(c).arg(s));
        }
    }
    // Slot numbers, not camera indices: no folder for a third camera.
    EXPECT_FALSE(QDir(work.filePath("alarmimage/camera3")).exists());
    // The template folders of the second view follow its camera index.
    for (int s = 1; s <= 8; ++s)
        EXPECT_TRUE(QDir(work.filePath(QString("cammer3%1").arg(s))).exists()) << s;
    // The result pictures of both views exist, under their camera index.
    EXPECT_NE(gResultImages[0][0][0], nullptr);
    // The first index is the camera index, so the second view's pictures are under 2 and not under
    // 1.
    EXPECT_NE(gResultImages[2][7][1], nullptr);
    EXPECT_TRUE(QFile::exists(work.filePath("time.txt")));
    // An ordinary start issues no machine command; copies and reboots belong to the restore and
    // camera-change cases.
    EXPECT_TRUE(MachineCommands().isEmpty()) << MachineCommands().join('\n').toStdString();
}

struct ScreenCase {
    int width, height;
};

TEST_F(MainWindowTest, DemoModeShowsBothViewsSideBySideInEitherLayout)
{
    // No camera is added, which is what brings up the two demo views.
    Build();
    window->show();
    for (const ScreenCase& c : {ScreenCase{1920, 1080}, ScreenCase{1024, 768}}) {
        SCOPED_TRACE(c.width);
        gShowW = c.width;
        gShowH = c.height;
        window->setFixedSize(c.width, c.height);
        // Setting showCamera to the count selects all views. ChangeCammer() then applies this
        // together with the screen size set above, so it has to come last.
        window->showCamera = gCameraCount;
        window->ChangeCammer();
        const QImage shot = window->grab().toImage();
        // With the environment variable set, the pictures are also saved for viewing by eye; the
        // checks don't depend on it.
        if (qEnvironmentVariableIsSet("MOULD_SCREENSHOT_DIR"))
            shot.save(QString("%1/mainwindow-%2.png").arg(qEnvironmentVariable("MOULD_SCREENSHOT_DIR")).arg(c.width));
        // Each half holds a view with its status line at the top.
        for (int half = 0; half < 2; ++half) {
            // Counts green pixels in a strip of 200 by 30 at the top left of each half. For a
            // width of 1024 the second strip starts at x = 512. The limit on red keeps white or
            // grey pixels from counting, and more than 50 of the 6000 must match, so a few stray
            // pixels aren't enough.
            int lit = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = half * c.width / 2; x < half * c.width / 2 + 200; ++x)
                    lit += qGreen(shot.pixel(x, y)) > 120 && qRed(shot.pixel(x, y)) < 100;
            EXPECT_GT(lit, 50) << half;
        }
    }
}

TEST_F(MainWindowTest, ChangedCameraCountAsksAndYesClearsTheSerialsAndRestarts)
{
    // Three serials stored, two cameras found.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(ExecOnFile(work.filePath("SN.db"), "UPDATE sysparam SET value = ? WHERE name = ?",
                               {QString("STOREDSERIAL%1").arg(k), QString("serialNB%1").arg(k)}));
    // Both cameras match a stored serial, so it is the number alone, 3 stored against 2 found,
    // that raises the question.
    AddCamera(true, "STOREDSERIAL0");
    AddCamera(true, "STOREDSERIAL1");
    // Prepared before Build(), since the question comes up during the start.
    answerer.answers = {QDialog::Accepted};
    Build();

    EXPECT_TRUE(answerer.texts.contains(LangText(360)));
    // The whole list is compared, so the reboot must be the one and only command.
    EXPECT_EQ(MachineCommands(), QStringList{"reboot"});
    for (const QString& serial : gCameraSerials)
        EXPECT_EQ(serial, "0");
}

// The first start adds the parameter rows a shipped file lacks; the next
// one runs on them. At neither is the alarm output on without an alarm,
// and the status bar's lamp shows what the board drives.
TEST_F(MainWindowTest, TheAlarmOutputIsOffAtEveryStartWithBoundCameras)
{
    // Lives outside the loop: the same board stays on its port across both starts, as a real one
    // would.
    IoBoardSimulator board;
    ASSERT_TRUE(board.IsOpen());
    // Two stored serials for the two cameras added below, so the question about a changed camera
    // count stays away, as the check on answerer.texts confirms.
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(ExecOnFile(work.filePath("SN.db"), "UPDATE sysparam SET value = ? WHERE name = ?",
                               {QString("STOREDSERIAL%1").arg(k), QString("serialNB%1").arg(k)}));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        if (start > 1) {
            // Runs the fixture's own end and beginning by hand to get a second start inside one
            // test. Cameras and port path are set in each round, after SetUp().
            TearDown();
            SetUp();
        }
        SetIOSerialPortPathForTest(board.DevicePath());
        AddCamera(true, "STOREDSERIAL0");
        AddCamera(true, "STOREDSERIAL1");
        Build();
        ASSERT_EQ(gCameraCount, 2);
        EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join('|').toStdString();

        // Driving the board takes time, so events are processed until its outputs equal the
        // controller's lower ten bits (0x3FF) or 5 seconds have passed. The ASSERT after the loop
        // tells the two endings apart.
        QDeadlineTimer deadline(5000);
        while (board.DrivenOutputs() != (gIoController->outputs & 0x3FF) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(board.DrivenOutputs(), gIoController->outputs & 0x3FF);
        EXPECT_NE(window->displayState, 2);
        EXPECT_EQ(gIoController->GetBit(1, 2), 0) << "the status bar's alarm lamp";
        // Output 2 is bit 2 of the value: outputs of 4 would give (4 >> 2) & 1 = 1, an alarm that
        // is on. The line above reads the same output from the controller's side.
        EXPECT_EQ((board.DrivenOutputs() >> 2) & 1, 0) << "the board's alarm output";
    }
}

TEST_F(MainWindowTest, NoStoredSerialAsksNothingWhateverTheNumberOfCameras)
{
    AddCamera(true, "");
    AddCamera(true, "");
    Build();
    EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join('|').toStdString();
    EXPECT_EQ(gCameraCount, 2);
}

// How a core database is made unusable before the start.
enum class Damage { Removed, Folder, Empty, Truncated, BadHeader };

struct RestoreCase {
    const char* name;
    const char* file;
    Damage damage;
    // Row in gLangText of the message expected first.
    int messageRow;
    int language;  // of the message
    // The exact commands in their order; the copy has to come before the reboot.
    QStringList commands;
};

// GoogleTest finds this by its name and parameter type and uses it to print the case; without it a
// failure would show the struct's raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class RestoreTest : public MainWindowTest, public ::testing::WithParamInterface<RestoreCase> {
protected:
    // Output 0's polarity in the shipped parameter record.
    int ShippedClampPolarity()
    {
        SystemParam shipped;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so can't be used
        // in a function that returns an int.
        EXPECT_TRUE(shipped.LoadReadOnly(work.filePath("paraGroup/default/PARAM.db")));
        return shipped.outputInitState[0];
    }
};

// An unreadable file is restored as a missing one, but only once it has
// been put aside under a name of its own, never over an earlier one.
TEST_P(RestoreTest, ABrokenCoreDatabaseIsRestoredAfterItsMessageAndRestartsWithoutStoppingTheStart)
{
    const RestoreCase& c = GetParam();
    const QString file = c.file;
    // Read before the file is removed, since the truncated and bad-header contents are cut from
    // it.
    const QByteArray sound = work.read(file);
    QByteArray damaged;
    switch (c.damage) {
    case Damage::Removed:
    case Damage::Folder:
        break;
    case Damage::Empty:
        damaged = "";
        break;
    case Damage::Truncated:
        damaged = sound.left(1000);
        break;
    case Damage::BadHeader:
        // Overwrites the first 16 bytes, where SQLite keeps its format mark, and leaves the rest
        // in place, so that the length alone doesn't give the damage away.
        damaged = QByteArray(16, 'X') + sound.mid(16);
        break;
    }
    // The sound file goes first in every case; for Folder the name must be free before mkdir can
    // take it.
    ASSERT_TRUE(QFile::remove(work.filePath(file)));
    if (c.damage == Damage::Folder)
        ASSERT_TRUE(QDir(work.path()).mkdir(file));
    // A removed file leaves nothing to put aside, so no set-aside copy is expected for it.
    const bool kept = c.damage != Damage::Removed;
    if (kept && c.damage != Damage::Folder)
        work.write(file, damaged);
    // A file put aside at an earlier start.
    const QString stem = QFileInfo(file).completeBaseName();
    // Carries the very time at which the test's clock stands, so the name the start would choose
    // is already taken and it has to move on to the one ending in "_2".
    const QString earlier = QString("%1.damaged-20261218-100000.db").arg(stem);
    work.write(earlier, "earlier");
    // The board on its port all along: while the message waits, the clamp
    // is held and the board is polled.
    IoBoardSimulator board;
    ASSERT_TRUE(board.IsOpen());
    SetIOSerialPortPathForTest(board.DevicePath());
    // Output 0 is held at the level opposite to its polarity: polarity 1 gives bit 0, any other
    // value gives bit 1.
    const int clampBit = ShippedClampPolarity() == 1 ? 0 : 1;
    // Both begin as false, so the test also fails if no message appears and the callback never
    // runs.
    bool heldDuringMessage = false, polledAfterHold = false;
    // Runs while the dialog is still waiting for its answer, which is the moment when the hold and
    // the polling have to be seen. Messages after the first are left alone.
    answerer.beforeAnswer = [&](QDialog*) {
        if (answerer.texts.size() != 1)
            return;
        // Command 1 carries the outputs in its value. Waits up to 3 seconds for one whose lowest
        // bit has the clamp level, then also checks that the board really drives it.
        const auto held = board.WaitForCommand(
            [&](const IoBoardSimulator::Command& k) { return k.command == 1 && (k.value & 1) == clampBit; }, 3000);
        heldDuringMessage = held.command == 1 && (board.DrivenOutputs() & 1) == clampBit;
        // Command 2 is the poll. Its time must be later than the hold's, as an earlier poll would
        // not show that polling goes on while the message waits.
        polledAfterHold = board.WaitForCommand([&](const IoBoardSimulator::Command& k) {
            return k.command == 2 && k.time > held.time;
        }, 3000).command == 2;
    };
    Build();
    EXPECT_TRUE(heldDuringMessage);
    EXPECT_TRUE(polledAfterHold);

    // A restart is under way: the start's own hold ends after its ticks,
    // this one does not.
    window->runTimer->stop();
    // Ticks are given by hand with the timer stopped, so their number is exactly 100 and does not
    // depend on the speed of the machine.
    for (int tick = 0; tick < 100; ++tick)
        window->Run();
    // Stopped again so that no tick from the event loop follows the counted ones during the waits
    // below.
    window->runTimer->stop();
    EXPECT_EQ(int(gIoController->GetBit(1, 0)), clampBit);
    // Clears the seen commands and waits for a new poll three times, so the board has had fresh
    // traffic after the ticks before its output is read.
    for (int poll = 0; poll < 3; ++poll) {
        board.ClearCommands();
        board.WaitForCommand([](const IoBoardSimulator::Command& k) { return k.command == 2; }, 3000);
    }
    EXPECT_EQ(int(board.DrivenOutputs() & 1), clampBit);

    // An ASSERT, because first() must not be called on an empty list.
    ASSERT_FALSE(answerer.texts.isEmpty());
    EXPECT_EQ(answerer.texts.first(), gLangText[c.messageRow][c.language]);
    EXPECT_EQ(MachineCommands(), c.commands);
    // In spite of the pending reboot, the start has run to its end and the window is registered.
    EXPECT_EQ(gMainWindow, window.get());

    EXPECT_EQ(work.read(earlier), "earlier");
    const QString aside = work.filePath(QString("%1.damaged-20261218-100000_2.db").arg(stem));
    // A set-aside copy exists exactly when something stood under the name, be it a file or a
    // folder.
    EXPECT_EQ(QFileInfo::exists(aside), kept);
    // The copy must hold the damaged bytes, not the restored ones. A folder has no content to
    // compare.
    if (kept && c.damage != Damage::Folder)
        EXPECT_EQ(work.read(QFileInfo(aside).fileName()), damaged);
}

// PARAM.db and SN.db are restored from the default parameter set and share message row 160, in
// language 1 and 0 respectively. RECORD.db is restored from RECORDNULL.db with row 135.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTest,
    ::testing::Values(
        RestoreCase{"ParamMissing", "PARAM.db", Damage::Removed, 160, 1, {"cp -f ./paraGroup/default/PARAM.db ./", "reboot"}},
        RestoreCase{"ParamEmpty", "PARAM.db", Damage::Empty, 160, 1, {"cp -f ./paraGroup/default/PARAM.db ./", "reboot"}},
        RestoreCase{"ParamTruncated", "PARAM.db", Damage::Truncated, 160, 1,
                    {"cp -f ./paraGroup/default/PARAM.db ./", "reboot"}},
        RestoreCase{"ParamBadHeader", "PARAM.db", Damage::BadHeader, 160, 1,
                    {"cp -f ./paraGroup/default/PARAM.db ./", "reboot"}},
        RestoreCase{"RecordMissing", "RECORD.db", Damage::Removed, 135, 1, {"cp -f RECORDNULL.db RECORD.db", "reboot"}},
        RestoreCase{"RecordEmpty", "RECORD.db", Damage::Empty, 135, 1, {"cp -f RECORDNULL.db RECORD.db", "reboot"}},
        RestoreCase{"SerialsMissing", "SN.db", Damage::Removed, 160, 0, {"cp -f ./paraGroup/default/SN.db ./", "reboot"}},
        RestoreCase{"SerialsFolder", "SN.db", Damage::Folder, 160, 0, {"cp -f ./paraGroup/default/SN.db ./", "reboot"}},
        RestoreCase{"SerialsBadHeader", "SN.db", Damage::BadHeader, 160, 0,
                    {"cp -f ./paraGroup/default/SN.db ./", "reboot"}},
        RestoreCase{"SerialsTruncated", "SN.db", Damage::Truncated, 160, 0,
                    {"cp -f ./paraGroup/default/SN.db ./", "reboot"}}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, AReadableParameterFileWithoutRoisStartsWithoutARestore)
{
    // Empties the tables cammer0 to cammer7 but leaves the file readable. Missing rows must not be
    // taken for damage.
    for (int c = 0; c < 8; ++c)
        ASSERT_TRUE(ExecOnFile(work.filePath("PARAM.db"), QString("DELETE FROM cammer%1").arg(c)));
    Build();
    // Looks for the one restore text instead of expecting no text at all, because a start without
    // cameras shows the demo message.
    EXPECT_FALSE(answerer.texts.contains(gLangText[160][1]));
    EXPECT_TRUE(MachineCommands().isEmpty()) << MachineCommands().join('\n').toStdString();
    EXPECT_TRUE(QDir(work.path()).entryList({"*.damaged-*"}).isEmpty());
}

// Notes whether any core database was open when the update ran.
class UpdateRunner : public RecordingCommandRunner {
public:
    int Execute(const QString& program, const QStringList& arguments) override
    {
        // The list is taken before the base class handles the command, so it shows the connections
        // at the moment the update begins.
        if (program == "sh")
            databasesOpenAtUpdate = QSqlDatabase::connectionNames();
        return RecordingCommandRunner::Execute(program, arguments);
    }
    // Starts with an entry, so the later check for an empty list fails if the update was never
    // run.
    QStringList databasesOpenAtUpdate{"not run"};
};

TEST_F(MainWindowTest, APendingUpdateRunsOnceBeforeAnyDatabaseAndIsDeleted)
{
    // Created before Build(), because the update has to be the first command of the start.
    UpdateRunner updates;
    work.write("update.sh", "echo updated\n");
    Build();
    // value(0) is an empty string if nothing was run, so this fails without reading past the end.
    EXPECT_EQ(updates.commands.value(0), "sh ./update.sh");
    EXPECT_EQ(updates.commands.count("sh ./update.sh"), 1);
    EXPECT_TRUE(updates.databasesOpenAtUpdate.isEmpty()) << updates.databasesOpenAtUpdate.join(',').toStdString();
    // A file left behind would run again at the next start.
    EXPECT_FALSE(QFile::exists(work.filePath("update.sh")));
}

TEST_F(MainWindowTest, StartStepsFollowTheMachineType)
{
    Build();
    // Standard type with product detection on (the factory setting).
    EXPECT_EQ(window->currentStep, gSystemParam->prodDetectEnabled == 1 ? 0 : 1);
    EXPECT_EQ(window->multiStep, 0);
    EXPECT_EQ(window->manualTrigStep, gDetectStepCount);
}

// ---- record day ---------------------------------------------------------

class RecordDayTest : public MainWindowTest {
protected:
    // time.txt holds the day the running records belong to. It is written before Build() and
    // matches the clock, so the start sees no change of day. Only after "day one" is recorded does
    // the clock move to half a minute past midnight; no day check has run by then, and each test
    // calls SlotCheckDate() itself.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        work.write("time.txt", "2026-12-18");
        Build();
        window->InsertRecord("day one");
        now = QDateTime(QDate(2026, 12, 19), QTime(0, 0, 30));
    }
};

TEST_F(RecordDayTest, TheFirstCheckOfANewDayArchivesTheDayThatEndedAndStartsAFreshFile)
{
    window->SlotCheckDate();
    // The archive is named after the day that ended, not after the day on which the move happens.
    EXPECT_TRUE(Remarks(work.filePath("RECORD/2026-12-18.db")).contains("day one"));
    window->InsertRecord("day two");
    // Compared as a whole list: the fresh file carries over neither "day one" nor the record of
    // the start.
    EXPECT_EQ(Remarks(work.filePath("RECORD.db")), QStringList{"day two"});
    EXPECT_EQ(work.read("time.txt"), "2026-12-19");
    EXPECT_TRUE(MachineCommands().isEmpty());
}

TEST_F(RecordDayTest, AnExistingArchiveIsNeverReplaced)
{
    work.write("RECORD/2026-12-18.db", "earlier archive");
    window->SlotCheckDate();
    // Compares the content, since a replaced file would still exist under the same name.
    EXPECT_EQ(work.read("RECORD/2026-12-18.db"), "earlier archive");
    EXPECT_TRUE(Remarks(work.filePath("RECORD/2026-12-18_2.db")).contains("day one"));
}

TEST_F(RecordDayTest, AFailedMoveKeepsTheRunningRecords)
{
    // "./RECORD" cannot take the archive: it is a file.
    QDir(work.filePath("RECORD")).removeRecursively();
    // A plain file in the folder's place makes the move fail.
    work.write("RECORD", "not a folder");
    window->SlotCheckDate();
    window->InsertRecord("day two");
    // mid(1) drops the first record, which the start itself wrote. Both days then stand in the
    // running file: the failed move has lost nothing, and recording goes on.
    EXPECT_EQ(Remarks(work.filePath("RECORD.db")).mid(1), (QStringList{"day one", "day two"}));
}

TEST_F(RecordDayTest, ADayChangeWithoutARecordFileStartsAFreshOne)
{
    ASSERT_TRUE(QFile::remove(work.filePath("RECORD.db")));
    window->SlotCheckDate();
    window->InsertRecord("day two");
    EXPECT_EQ(Remarks(work.filePath("RECORD.db")), QStringList{"day two"});
    // With no record file there is nothing to archive, so no empty archive may appear, yet the day
    // text still moves on.
    EXPECT_TRUE(QDir(work.filePath("RECORD")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(work.read("time.txt"), "2026-12-19");
}

TEST_F(RecordDayTest, ADayTextThatIsNoDateIsADayChangeAndNeverAPath)
{
    // Destroys the first window so that the next Build() is a real second start that reads the
    // changed text.
    window.reset();
    // Used unchecked as an archive name, this would lead from RECORD to the parent of the working
    // folder, which is where the last check looks.
    work.write("time.txt", "../../evil;rm");
    now = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
    Build();
    const QStringList archives = QDir(work.filePath("RECORD")).entryList(QDir::Files);
    ASSERT_EQ(archives.size(), 1) << archives.join(',').toStdString();
    // The first ten characters must form a valid date. Which one is left open, since the stored
    // text doesn't give it.
    EXPECT_TRUE(QDate::fromString(archives.first().left(10), "yyyy-MM-dd").isValid()) << archives.first().toStdString();
    EXPECT_EQ(work.read("time.txt"), "2026-12-18");
    EXPECT_FALSE(QFile::exists(work.filePath("../evil;rm.db")));
}

TEST_F(MainWindowTest, ARecordAfterFlushReopensTheFileAndCarriesTheAccessLevel)
{
    Build();
    window->FLushAll();
    window->accessLevel = 1;
    // FLushAll() comes first, so this record has to reach the file through a new opening.
    window->InsertRecord("after flush");
    const std::vector<QSqlRecord> rows = TableRows(work.filePath("RECORD.db"), "RECORD");
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [](const QSqlRecord& r) { return r.value("remarks").toString() == "after flush"; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->value("recordtime").toString(), "10.00.00");
    // Level 1, set just before the record, is stored as the text of row 155.
    EXPECT_EQ(row->value("recordpassword").toString(), LangText(155));
}

// ---- counters -----------------------------------------------------------

struct CountCase {
    const char* text;
    std::vector<int> counts;  // leading counters; the rest are 0
};

TEST(CountTextTest, ReadsSixteenNumbersAndAnythingOddAsZero)
{
    // An odd item counts as 0 but keeps its place: "abc 4 12x 9" gives 0, 4, 0, 9, so "12x" is not
    // read as 12. 100000000 is still accepted and one more gives 0. A 17th number is ignored.
    const CountCase cases[] = {
        {"5 1 7 2", {5, 1, 7, 2}},
        {"100000001 100000000", {0, 100000000}},
        {"-3 4", {0, 4}},
        {"abc 4 12x 9", {0, 4, 0, 9}},
        {"99999999999999999999999 1", {0, 1}},
        {"", {}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const CountCase& c : cases) {
        // Left without initial values on purpose of the check: ParseCountText() has to fill all
        // sixteen, even for an empty text.
        int counts[16];
        ParseCountText(c.text, counts);
        std::vector<int> expected = c.counts;
        expected.resize(16, 0);
        EXPECT_EQ(std::vector<int>(counts, counts + 16), expected) << c.text;
    }
}

TEST_F(MainWindowTest, CountersAreWrittenAsSixteenBlankEndedNumbersAndReadBack)
{
    Build();
    for (int c = 0; c < 8; ++c) {
        // Every total differs from the others, so a swapped place shows up. The file holds total
        // and fail count in turn per camera: camera 3 appears as "31 3".
        gTotalCount[c] = 10 * c + 1;
        gFailCount[c] = c;
    }
    window->CountWrite();
    EXPECT_EQ(work.read("count.txt"), "1 0 11 1 21 2 31 3 41 4 51 5 61 6 71 7 ");
    // Zeroed so that the values seen after CountRead() can have come from the file alone.
    for (int c = 0; c < 8; ++c)
        gTotalCount[c] = gFailCount[c] = 0;
    window->CountRead();
    EXPECT_EQ(gTotalCount[7].load(), 71);
    EXPECT_EQ(gFailCount[3].load(), 3);
    QFile::remove(work.filePath("count.txt"));
    // A missing file sets the counters to 0: the 71 of camera 7 must not survive.
    window->CountRead();
    EXPECT_EQ(gTotalCount[7].load(), 0);
}

// ---- access gates -------------------------------------------------------

struct GateCase {
    bool passwordsOn;
    int level;        // before the gate
    int dialogLevel;  // what an entry in the dialog leaves, -1 no dialog expected
    // The level that CheckPassword() returns, not a yes or no.
    int operatorGate;
    bool serviceGate;
};

TEST_F(MainWindowTest, GatesAskOnlyWhenNeededAndPassWhatTheDialogLeaves)
{
    Build();
    // With passwords off the operator gate returns 2 unasked, but the service gate still asks. In
    // the last case level 1 passes the operator gate as 1 without a dialog, while the service gate
    // asks and passes on the 2 entered.
    const GateCase cases[] = {
        {false, 0, -1, 2, false}, {false, 0, 2, 2, true},  // no dialog for the operator gate
        {true, 0, 0, 0, false},   {true, 0, 1, 1, false}, {true, 0, 2, 2, true},
        {true, 1, -1, 1, false},  {true, 2, -1, 2, true}, {true, 1, 2, 1, true},
    };
    int entered = 0;
    // Stands in for typing a password: while the password box waits, it sets the level the entry
    // would leave. entered is captured by reference, so each case changes it.
    answerer.beforeAnswer = [&](QDialog* dialog) {
        if (dialog == gPasswordBox)
            window->accessLevel = entered;
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passwordsOn << " " << c.level << " " << c.dialogLevel);
        gSystemParam->isPswUsed = c.passwordsOn;
        entered = c.dialogLevel < 0 ? 0 : c.dialogLevel;

        window->accessLevel = c.level;
        answerer.texts.clear();
        EXPECT_EQ(window->CheckPassword(), c.operatorGate);
        const bool operatorAsked = !answerer.texts.isEmpty();
        EXPECT_EQ(operatorAsked, c.passwordsOn && c.level == 0);

        // Set again because the operator gate may have changed the level through its dialog.
        window->accessLevel = c.level;
        answerer.texts.clear();
        EXPECT_EQ(window->AskPassword(), c.serviceGate);
        // The service gate asks at any level but 2, whether passwords are on or off.
        EXPECT_EQ(answerer.texts.isEmpty(), c.level == 2);
    }
}

TEST_F(MainWindowTest, TheLogoutTimerDropsTheLevel)
{
    Build();
    window->accessLevel = 2;
    window->logoutTimer->start(10);
    // Calls the slot directly instead of waiting for the timer, which is started just to show that
    // the slot stops it.
    window->TimerLogout();
    EXPECT_EQ(window->accessLevel, 0);
    EXPECT_FALSE(window->logoutTimer->isActive());
}

// ---- layout and zoom ----------------------------------------------------

struct LayoutCase {
    int width, height, cameras;
    std::vector<QRect> cells;
};

TEST_F(MainWindowTest, TheGridPlacesTheViewsRowByRowWithTheirScales)
{
    // Five views on 1920 by 1080 take three columns and two rows of 640 by 540, so slot 3 wraps to
    // (0, 540). Three views on 1024 by 768 take two by two cells of 512 by 384 and leave the last
    // one empty.
    const LayoutCase cases[] = {
        {1920, 1080, 5, {{0, 0, 640, 540}, {640, 0, 640, 540}, {1280, 0, 640, 540}, {0, 540, 640, 540}, {640, 540, 640, 540}}},
        {1024, 768, 3, {{0, 0, 512, 384}, {512, 0, 512, 384}, {0, 384, 512, 384}}},
    };
    // Five views serve both cases; the second one lowers gCameraCount to 3 without building the
    // window again.
    for (int i = 0; i < 5; ++i)
        AddCamera(true, "");
    Build();
    ASSERT_EQ(gCameraCount, 5);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.cameras);
        gShowW = c.width;
        gShowH = c.height;
        gCameraCount = c.cameras;
        window->showCamera = c.cameras;
        window->ChangeCammer();
        for (int k = 0; k < c.cameras; ++k) {
            CammerWidget* view = window->View(k);
            EXPECT_EQ(view->geometry(), c.cells[k]) << k;
            // Share of the screen width taken by a cell: 640 / 1920 is a third, 512 / 1024 is a
            // half.
            EXPECT_FLOAT_EQ(view->viewToScreenX, float(c.cells[0].width()) / c.width);
            EXPECT_FLOAT_EQ(view->viewScaleY, float(c.cells[0].height()) / view->imageHeight);
        }
        EXPECT_FLOAT_EQ(window->showScaleX, float(c.cells[0].width()) / gImageW);
        // State 0 goes with several views on the screen; the single view further down gives 1,
        // from which the zoom can be opened.
        EXPECT_EQ(window->zoomControlState, 0);

        // One view alone fills the screen; the others are hidden.
        window->showCamera = 1;
        window->ChangeCammer();
        EXPECT_EQ(window->View(1)->geometry(), QRect(0, 0, c.width, c.height));
        EXPECT_TRUE(window->View(0)->isHidden());
        EXPECT_EQ(window->zoomControlState, 1);
    }
    // Puts back the number of views that were really built, before the fixture tears the window
    // down.
    gCameraCount = 5;
}

TEST_F(MainWindowTest, ZoomStepsByAFifthWithinItsLimitsAroundTheTouchedPoint)
{
    AddCamera(true, "");
    Build();
    window->MShowHide(1);
    window->MEnlargeScale();  // the first press only opens the controls
    EXPECT_EQ(window->zoomControlState, 2);
    EXPECT_DOUBLE_EQ(window->zoomScale, 1.0);

    window->cursorX = 300;
    window->cursorY = 200;
    window->MEnlargeScale();
    // A point p appears at offset + p * scale. For x the offset becomes 300 - 360 = -60, and -60 +
    // 300 * 1.2 is 300 again; for y it is -40.
    EXPECT_DOUBLE_EQ(window->zoomScale, 1.2);
    // The touched point stays where it was on the display.
    EXPECT_NEAR(window->zoomOffsetX, 300 - 300 * 1.2, 1e-3);
    EXPECT_NEAR(window->zoomOffsetY, 200 - 200 * 1.2, 1e-3);
    // Each step multiplies by 1.2. The scale stands at about 31.9 after 19 steps in all and would
    // be about 38.3 after 20, so these 25 more run well into the limit of 32.
    for (int i = 0; i < 25; ++i)
        window->MScale(1);
    EXPECT_DOUBLE_EQ(window->zoomScale, 32.0);

    const double before = window->zoomOffsetX;
    window->SlotMoveR();
    // One pan step equals the current scale: 32 here, 1.2 after a single enlargement.
    EXPECT_DOUBLE_EQ(window->zoomOffsetX, before + 32.0);
    // An argument of 0 resets scale and offsets, whereas 1 and -1 enlarge and reduce by one step.
    window->MScale(0);
    EXPECT_DOUBLE_EQ(window->zoomScale, 1.0);
    EXPECT_DOUBLE_EQ(window->zoomOffsetX, 0.0);

    // One step up and one down must end at exactly 1.0 with no offset left over, or the picture
    // would drift.
    window->MScale(1);
    window->MScale(-1);
    EXPECT_DOUBLE_EQ(window->zoomScale, 1.0);
    EXPECT_DOUBLE_EQ(window->zoomOffsetX, 0.0);
    EXPECT_DOUBLE_EQ(window->zoomOffsetY, 0.0);
    window->SlotMove(5, 5);  // no pan at 1.0
    EXPECT_DOUBLE_EQ(window->zoomOffsetX, 0.0);

    window->MTimerScale();
    EXPECT_EQ(window->zoomControlState, 1);
}

TEST_F(MainWindowTest, TheZoomButtonsAreClickableAndFoldBack)
{
    AddCamera(true, "");
    Build();
    ASSERT_EQ(window->zoomControlState, 1);
    // The buttons have to be on a shown window, as isVisible() is false while a parent is hidden.
    window->show();
    // The first click unfolds the controls without zooming; the second one enlarges.
    QTest::mouseClick(window->zoomInButton, Qt::LeftButton);
    EXPECT_EQ(window->zoomControlState, 2);
    ASSERT_TRUE(window->moveRightButton->isVisible());
    QTest::mouseClick(window->zoomInButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(window->zoomScale, 1.2);
    const double before = window->zoomOffsetX;
    QTest::mouseClick(window->moveRightButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(window->zoomOffsetX, before + 1.2);
    QTest::mouseClick(window->zoomResetButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(window->zoomScale, 1.0);
    // The running timer is what later folds the controls back to state 1.
    EXPECT_TRUE(window->zoomTimer->isActive());
}

TEST_F(MainWindowTest, ReturnWithOneCameraOnlyResetsTheZoom)
{
    AddCamera(true, "");
    Build();
    window->zoomScale = 4.0;
    window->zoomOffsetX = -30;
    window->SlotReturn();
    EXPECT_EQ(window->showCamera, 0);
    EXPECT_DOUBLE_EQ(window->zoomScale, 1.0);
    EXPECT_DOUBLE_EQ(window->zoomOffsetX, 0.0);
}

TEST_F(MainWindowTest, SettingsNeverOpenWhileTheAlarmIsShownAndServiceLevelLastsOneVisit)
{
    Build();
    window->show();
    gSystemParam->isPswUsed = 1;
    window->accessLevel = 2;
    // Display state 2 is the one in which the alarm is shown.
    window->displayState = 2;
    window->SlotSystemPara();
    // The refused attempt already uses up the service level and leaves 1, which is still enough to
    // open the settings below without a password.
    EXPECT_EQ(window->accessLevel, 1);
    EXPECT_FALSE(window->wizardParaWidget->isVisible());

    window->displayState = 0;
    // Changed after Build(), so the editing copy can hold 1234 only if it is taken when the
    // settings open.
    gSystemParam->screenOffTime = 1234;  // the editing copy is taken now
    window->SlotSystemPara();
    EXPECT_TRUE(window->wizardParaWidget->isVisible());
    EXPECT_EQ(gSystemParamEdit->screenOffTime, 1234);
}

TEST_F(MainWindowTest, AutomaticAreaOutlinesWhereTheTwoReferencesDiffer)
{
    AddCamera(true, "");
    Build();
    CammerWidget* view = window->View(0);
    ASSERT_NE(view, nullptr);
    const int w = view->imageWidth;
    const int h = view->imageHeight;
    // A grey of 40 with a block of 160 in the second image: the two references differ by 120
    // inside 120 by 80 pixels and nowhere else.
    cv::Mat a(h, w, CV_8UC1, cv::Scalar(40));
    cv::Mat b = a.clone();
    cv::rectangle(b, cv::Rect(200, 150, 120, 80), cv::Scalar(160), cv::FILLED);
    // The view's buffers hold one byte per pixel without padding. A Mat that allocates its own
    // data is continuous, so w * h bytes can be copied in one go.
    std::memcpy(view->templateImages[0][0], a.data, size_t(w) * h);
    std::memcpy(view->templateImages[1][0], b.data, size_t(w) * h);
    view->editRois->roiCount[0] = 0;

    window->AutoAdjustArea(0);
    ASSERT_EQ(view->editRois->roiCount[0], 1);
    EXPECT_EQ(view->editRois->shapeType[0][0], 2);
    EXPECT_EQ(view->editRois->algorithm[0][0], 0);
    // Filter size and alarm area of the new ROI come from the system parameters, not from the size
    // of the difference.
    EXPECT_EQ(view->editRois->minWH[0][0], gSystemParam->filterSize);
    EXPECT_EQ(view->editRois->area[0][0], gSystemParam->alarmArea);
    // The polygon covers the difference, grown by the closing and dilation.
    const cv::Mat& mask = view->editMasks[0][0];
    ASSERT_FALSE(mask.empty());
    EXPECT_GE(mask.cols, 120);
    EXPECT_GE(mask.rows, 80);
    EXPECT_GT(view->editRois->sensitivity[0][0], 0);

    // Identical references: no contour, no ROI.
    view->editRois->roiCount[1] = 0;
    std::memcpy(view->templateImages[1][0], a.data, size_t(w) * h);
    window->AutoAdjustArea(1);
    EXPECT_EQ(view->editRois->roiCount[1], 0);
}

// ---- keypads and focus --------------------------------------------------

TEST_F(MainWindowTest, APressOnTheWindowHidesAnOpenKeypad)
{
    Build();
    window->show();
    ASSERT_NE(gNumberInput, nullptr);
    // A press the views do not take: they are put out of the way.
    for (int slot = 0; slot < gCameraCount; ++slot)
        window->View(slot)->hide();
    gNumberInput->show();
    // Away from the keypad, wherever it opened.
    const QPoint away = gNumberInput->frameGeometry().center().x() > window->width() / 2
                            ? QPoint(5, window->height() / 2)
                            : QPoint(window->width() - 5, window->height() / 2);
    // Guards the test itself, since a press on the keypad would prove nothing about the window.
    ASSERT_FALSE(gNumberInput->frameGeometry().contains(window->mapToGlobal(away)));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, away);
    EXPECT_FALSE(gNumberInput->isVisible());
}

TEST_F(MainWindowTest, AReleaseOnTheWindowEndsTextEditing)
{
    Build();
    window->show();
    for (int slot = 0; slot < gCameraCount; ++slot)
        window->View(slot)->hide();
    // A child of the window on the stack. It is destroyed at the end of the test, before the
    // fixture's window, and takes itself off the parent's list, so it isn't deleted twice.
    QLineEdit edit(window.get());
    edit.setGeometry(300, 300, 200, 40);
    edit.show();
    edit.setFocus();
    // Keyboard focus exists only in the active window, so without this the precondition below
    // could fail.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(edit.hasFocus());
    // Lies outside the field, which spans x from 300 to 499 and y from 300 to 339.
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(600, 100));
    EXPECT_FALSE(edit.hasFocus());
    // Focus has to move to the window itself, not on to some other input field.
    EXPECT_TRUE(window->hasFocus());
}

// Every side-menu button of the real window reaches a command of it: a
// slot renamed on one side would leave the button dead.
TEST_F(MainWindowTest, EverySideMenuButtonOfTheWindowDoesSomething)
{
    Build();
    // Both settings are switched on before the menu is shown, because every button in the list has
    // to be visible to be clicked.
    gSystemParam->showSnapshot = 1;
    gSystemParam->prodDetectEnabled = 1;
    window->show();
    IndexButton* menu = window->indexButton;
    menu->show();
    menu->ShowMenu();
    // Without this a tick of the running cycle could change the state, and a dead button would
    // seem to work.
    window->runTimer->stop();
    struct State {
        // The number of dialog texts is part of the state, so a button whose sole visible effect
        // is a question counts as working too.
        int questions, showCamera, manualTrigStep, runState, displayState;
        bool settings, help;
        bool operator==(const State& o) const
        {
            return questions == o.questions && showCamera == o.showCamera && manualTrigStep == o.manualTrigStep
                   && runState == o.runState && displayState == o.displayState && settings == o.settings
                   && help == o.help;
        }
    };
    auto state = [&] {
        return State{int(answerer.texts.size()), window->showCamera, window->manualTrigStep, window->runState,
                     window->displayState,      window->wizardParaWidget->isVisible(), window->helpWidget->isVisible()};
    };
    const std::pair<const char*, QAbstractButton*> buttons[] = {
        {"views", menu->viewsButton},         {"start/stop", menu->startStopButton},
        {"settings", menu->settingsButton},   {"resample", menu->resampleButton},
        {"area", menu->areaButton},           {"help", menu->helpButton},
        {"mould snapshot", menu->moldSnapshotButton}, {"product snapshot", menu->productSnapshotButton},
    };
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        // Everything a click may change is put back first; otherwise a screen left open by the
        // previous button would hide the effect of the next.
        window->showCamera = 0;  // one camera shown, so that "views" has something to do
        window->manualTrigStep = gDetectStepCount;
        window->wizardParaWidget->hide();
        window->helpWidget->hide();
        window->drawRoiWidget->hide();
        window->displayState = 0;
        window->runState = 1;
        menu->show();
        // Opened anew for each button, so that an earlier click that folded the menu doesn't
        // matter.
        menu->ShowMenu();
        ASSERT_TRUE(button->isVisible());
        // Taken after the reset and right before the click, so that a difference comes from the
        // click alone.
        const State before = state();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(state() == before);
    }
}

// The statistics screen lies over the whole window (the panel has no window
// manager to place or close one of its own), and its Return leaves it.
TEST_F(MainWindowTest, TheStatisticsButtonOpensTheScreenOverTheWindowAndReturnLeavesIt)
{
    Build();
    ASSERT_EQ(gStatisticsOn, 1);
    ASSERT_NE(gResStatistics, nullptr);
    EXPECT_EQ(gResStatistics->dayName, "2026-12-18");  // the window's clock
    window->show();
    window->runTimer->stop();
    IndexButton* menu = window->indexButton;
    menu->show();
    menu->ShowMenu();
    QTest::mouseClick(menu->statisticsButton, Qt::LeftButton);
    ASSERT_NE(gStatisticsWidget, nullptr);
    EXPECT_EQ(gStatisticsWidget->parentWidget(), window.get());
    EXPECT_EQ(gStatisticsWidget->geometry(), window->rect());
    EXPECT_TRUE(gStatisticsWidget->isVisible());
    QTest::mouseClick(gStatisticsWidget->returnButton, Qt::LeftButton);
    EXPECT_FALSE(gStatisticsWidget->isVisible());
    // Destroying the window must also clear the global pointer, or later users would reach a
    // deleted screen.
    window.reset();
    EXPECT_EQ(gStatisticsWidget, nullptr);
}

TEST_F(MainWindowTest, TheTemperatureChartScreenOpensInsideTheWindowAndExitLeadsBack)
{
    Build();
    window->show();
    TemperatureChartWidget* screen = gTemperatureChartWidget;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parentWidget(), window.get());
    // An embedded child, not a top-level window, which is why its geometry can be compared with
    // the window's rectangle.
    EXPECT_FALSE(screen->isWindow());
    EXPECT_FALSE(screen->isVisible());
    screen->show();
    // show() alone has to fit the screen to the window; nothing here sets its size.
    EXPECT_EQ(screen->geometry(), window->rect());
    QTest::mouseClick(screen->exitButton, Qt::LeftButton);
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(MainWindowTest, ADestroyedKeypadIsMadeAgainEveryTime)
{
    Build();
    // The second round deletes the replacement, which shows that a remade keypad is watched just
    // like the first.
    for (int round = 0; round < 2; ++round) {
        NumberInput* old = gNumberInput;
        delete old;
        // No events are processed in between: the new keypad must exist as soon as delete returns.
        ASSERT_NE(gNumberInput, nullptr);
        EXPECT_NE(gNumberInput, old);
    }
}

}  // namespace
