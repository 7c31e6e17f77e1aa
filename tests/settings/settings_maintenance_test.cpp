// The settings screen's maintenance actions: what each asks, records and
// runs, in order, with the commands recorded and the USB stick a folder of
// the test; the parameter groups and the copies on real files.

#include "settingsfixture.h"

#include "mainwindowfixture.h"

#include "cameraglobals.h"
#include "checkbox.h"
#include "choosebox.h"
#include "choosecalinumwidget.h"
#include "colorbutton.h"
#include "combobox.h"
#include "edit.h"
#include "editbox.h"
#include "editdatetime.h"
#include "langtext.h"
#include "uilayout.h"
#include "customionamewidget.h"
#include "dialoganswerers.h"
#include "maintenance.h"
#include "mainwindowbase.h"
#include "modifytimewidget.h"
#include "passwordhash.h"
#include "recordingcommandrunner.h"
#include "recordremarks.h"
#include "usbdisk.h"
#include "warnbox.h"
#include "widgetchangecamera.h"

#include <QApplication>
#include <QDateEdit>
#include <QDirIterator>
#include <QFileDialog>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimeEdit>
#include <QLineEdit>
#include <QTimer>

#include <deque>
#include <map>

namespace {

// The recording runner with a look at the working folder as each command
// runs.
class ScriptedRunner : public RecordingCommandRunner {
public:
    // The base class records the command and settles its exit code before the hook is called. A
    // hook therefore finds the command already in the log, and anything it scripts takes effect
    // from the next command on.
    int Execute(const QString& program, const QStringList& arguments) override
    {
        const int code = RecordingCommandRunner::Execute(program, arguments);
        if (onRun)
            onRun(program);
        return code;
    }
    int Capture(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output) override
    {
        // As in Execute, the output is filled before the hook runs. A hook that changes the
        // scripted output of "blkid" while "blkid" runs leaves this answer as it was, and the next
        // "blkid" gives the new one.
        const int code = RecordingCommandRunner::Capture(program, arguments, timeoutMs, output);
        if (onRun)
            onRun(program);
        return code;
    }
    // Gets the program name without its arguments. It may stay empty, which is why both callers
    // test it first.
    std::function<void(const QString&)> onRun;
};

// What the actions ask of the main window, written into the same list as
// the commands.
class RecordingHost : public MainWindowBase {
public:
    // Keeps a reference, so the list must outlive the host. Sharing one list with the command
    // runner lets a test compare the order of records, closings and commands in a single
    // expectation.
    explicit RecordingHost(QStringList& log) : log(log) {}
    void InsertRecord(const QString& text) override { log << "record: " + text; }
    void FLushAll() override { log << "close"; }
    // Notes the value of showCamera at the moment of the call, so a test sees what the caller had
    // set before it asked for the new layout.
    void ChangeCammer() override { log << QString("layout %1").arg(showCamera); }
    QStringList& log;
};

// Confirmed with a fixed date and time in its editor.
class ScriptedTimeDialog : public ModifyTimeWidget {
public:
    // Returns at once without showing a window. The date and time are filled in even for a refused
    // dialog, so a caller that ignored the result would run a visible "date -s 2027-03-04
    // 05:06:07".
    int exec() override
    {
        dateTimeEdit->dateEdit->setDate(QDate(2027, 3, 4));
        dateTimeEdit->timeEdit->setTime(QTime(5, 6, 7));
        return confirmed ? Accepted : Rejected;
    }
    bool confirmed = true;
};

// Stands in for the dialog that asks for the number of calibration points. It logs the prompt and
// the starting selection, then makes its own choice.
class ScriptedPointDialog : public ChooseCaliNumWidget {
public:
    explicit ScriptedPointDialog(QStringList& log) : log(log) {}
    int exec() override
    {
        // Logged before the choice is made, so the index is the one the caller opened the dialog
        // with. The previous run leaves its own choice in the box, so "from 0" on a later run
        // shows that the caller resets it.
        log << "points: " + message + QString(" from %1").arg(pointCountCombo->currentIndex());
        pointCountCombo->setCurrentIndex(choice);
        return confirmed ? Accepted : Rejected;
    }
    int choice = 0;
    bool confirmed = true;
    QStringList& log;
};

// Picks `file` in the next file dialog, or cancels it when empty, and notes
// how the dialog was opened.
class FileDialogAnswer {
public:
    // Must be created before the action under test, because the action blocks inside the dialog's
    // own event loop and this timer is what answers from within it. It must also live until the
    // action returns.
    explicit FileDialogAnswer(const QString& file)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, file] {
            // Polls every 10 ms until a file dialog is the active modal window. Other modal
            // windows fail the cast and are left alone.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Read before the dialog is answered, while it still shows the folder, title and
            // filters its caller gave it.
            folder = dialog->directory().absolutePath();
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                // As typed into its name field (selectFile leaves a field
                // that has the focus alone).
                if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(file);
                // Called by name because accept is protected in QFileDialog. As a slot it can
                // still be reached through the meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        timer_.start();
    }
    QString folder, title;
    QStringList filters;

private:
    QTimer timer_;
};

// Column 1 of the text table, matching the gLanguage = 1 that SetUp chooses.
QString English(int row)
{
    return gLangText[row][1];
}
// The line the choose box writes for a question with this text. Told does the same for a warning
// and Recorded for an entry in the machine's record.
QString Asked(int row)
{
    return "ask: " + English(row);
}
QString Told(int row)
{
    return "tell: " + English(row);
}
QString Recorded(int row)
{
    return "record: " + English(row);
}

// Every file below the folders (relative to the working folder), with its
// bytes; folders appear with a trailing '/'.
std::map<QString, QByteArray> Tree(const QStringList& roots)
{
    // Sorted by path, so two snapshots compare equal whatever order the file system lists its
    // entries in.
    std::map<QString, QByteArray> files;
    const QDir here(QDir::currentPath());
    for (const QString& root : roots) {
        const QFileInfo top(root);
        // A root may be a single file such as "PARAM.db". It is stored under the name given,
        // without a slash.
        if (top.isFile()) {
            QFile file(root);
            file.open(QIODevice::ReadOnly);
            files[root] = file.readAll();
            continue;
        }
        // A root that does not exist adds nothing, so a folder that vanished makes two snapshots
        // differ instead of failing here.
        if (!top.isDir())
            continue;
        // The folder gets an entry of its own, which keeps an empty folder distinct from a missing
        // one.
        files[root + "/"] = {};
        // Hidden entries are included so that a leftover staging folder, whose name begins with a
        // dot, is seen. Linked folders are not entered, as the iterator is not told to follow
        // links.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = here.relativeFilePath(path);
            if (QFileInfo(path).isDir()) {
                files[relative + "/"] = {};
            } else {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                files[relative] = file.readAll();
            }
        }
    }
    return files;
}

// The direct children, hidden ones included, sorted by name with capitals first, so "PARAM.db"
// precedes "cammer11". A missing folder gives an empty list just like an empty one, so a test that
// cares must check existence separately.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

class MaintenanceTest : public SettingsScreenTest {
protected:
    void SetUp() override
    {
        SettingsScreenTest::SetUp();
        // The counts are globals shared with other tests, so they are kept here and put back in
        // TearDown.
        savedCameras = gCameraCount;
        savedSteps = gDetectStepCount;
        // Two cameras with two steps each make the folders in use "cammer11", "cammer12",
        // "cammer21" and "cammer22", camera number first. "cammer13" and "cammer31" then lie
        // outside the counts, and several tests use them for that.
        gCameraCount = 2;
        gDetectStepCount = 2;
        gMainWindowBase = &host;
        gChooseBox = &chooseBox;
        gWarnBox = &warnBox;
        // Waits return at once, so the tests do not sit through the pauses between steps.
        SetPauseForTest([](int) {});
        // Ending the process would end the test run as well, so the exit code goes into the log as
        // "exit 0" and the code after the call goes on running.
        SetProcessEndForTest([this](int code) { log << QString("exit %1").arg(code); });
        // The mount point is the temporary folder itself. As the mount commands are only recorded,
        // files put there stay visible before and after a "mount" or "umount".
        SetUsbMountPointForTest(stick.path());
        SetProcMountsPathForTest(work.filePath("mounts"));
        // A fixed time gives the export folder a known name, "2026-12-18_10.20.30".
        MoJuWizard::SetClockForTest([] { return QDateTime(QDate(2026, 12, 18), QTime(10, 20, 30)); });
        // The shipped parameters, as the main window loads them: a record
        // that Confirm takes back unchanged.
        for (const auto& [connection, file] : {std::pair{"dbIn", "PARAM.db"}, {"dbT", "SN.db"}}) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
            db.setDatabaseName(work.filePath(file));
            // A failure here leaves SetUp at once, and the test body is then not run.
            ASSERT_TRUE(db.open());
        }
        live.Load();
        // The shipped algorithms want every parameter shown; Confirm would
        // tick the box and ask to save that.
        live.showAllParams = 1;
        // Must come after Load, which sets gLanguage from the stored record. Set earlier, it could
        // be overwritten and the texts would no longer match those from English.
        gLanguage = 1;
        Build();
        Open();
    }
    void TearDown() override
    {
        // The hooks are global and some capture this fixture or locals of a test, so each is taken
        // out again before the next test starts.
        SetFileCopyFailureForTest(nullptr);
        SetMoveFailureForTest(nullptr);
        SetPauseForTest(nullptr);
        SetProcessEndForTest(nullptr);
        SetUsbMountPointForTest(QString());
        SetProcMountsPathForTest("/proc/mounts");
        MoJuWizard::SetClockForTest(nullptr);
        // The three globals point at members of this fixture and would dangle once it is
        // destroyed.
        gMainWindowBase = nullptr;
        gChooseBox = nullptr;
        gWarnBox = nullptr;
        gCameraCount = savedCameras;
        gDetectStepCount = savedSteps;
        SettingsScreenTest::TearDown();
        for (const char* connection : {"dbIn", "dbT"}) {
            // The false keeps Qt from opening the connection just to close it. The handle is a
            // temporary that is gone at the end of this statement, as removeDatabase on the next
            // line needs a connection nobody holds.
            QSqlDatabase::database(connection, false).close();
            QSqlDatabase::removeDatabase(connection);
        }
    }

    // A stick on "/dev/sdb1" that the mount puts on the stick folder.
    void InsertStick()
    {
        // Two devices, of which the ext4 one comes first. The mount commands the tests expect name
        // "/dev/sdb1", so picking simply the first device would show up in the log.
        runner.outputs["blkid"] = "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n";
        // The recorded mount changes nothing on the machine, so the table that shows the stick as
        // mounted is written in advance.
        work.write("mounts", "/dev/sdb1 " + stick.path().toUtf8() + " vfat rw 0 0\n");
    }
    // What mounting the inserted stick runs.
    QStringList MountCommands() const
    {
        // The mount point is released before the mount, also the first time. The order is part of
        // the expectation.
        return {"blkid", "umount " + stick.path(), "mount /dev/sdb1 " + stick.path()};
    }
    // The rows of "PARAM.db", where the live record is saved.
    static QStringList StoredParameters()
    {
        QSqlQuery query(QSqlDatabase::database("dbIn"));
        // Sorted by name so that two readings can be compared as lists. Tests take one before an
        // action and one after it to see whether the record was saved.
        query.exec("SELECT name, value FROM sysparam ORDER BY name");
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString() + "=" + query.value(1).toString();
        return rows;
    }
    // Camera folders 1..2 x 1..2 with a picture each, and a template below
    // a folder of their own in the first.
    void MakeCameraFolders()
    {
        // Each picture holds the name of its folder, so a copy that ended up in the wrong folder
        // changes the snapshot.
        for (const char* folder : {"cammer11", "cammer12", "cammer21", "cammer22"})
            work.write(QString("%1/template0.bmp").arg(folder), QByteArray("picture of ") + folder);
        // A file one level deeper, which a copy that does not descend into subfolders would lose.
        work.write("cammer11/masks/ignore.png", "mask");
    }
    QStringList Groups() const
    {
        QStringList names;
        for (int i = 0; i < screen->paraGroupCombo->count(); ++i)
            names << screen->paraGroupCombo->itemText(i);
        return names;
    }
    // On the Advanced page, opened afresh: the backup's Confirm leaves the
    // screen.
    void BackUp(const QString& name, std::deque<bool> answers)
    {
        Reopen();
        ShowPage(4);
        screen->paraGroupNameEdit->setText(name);
        // Replaces whatever is left from an earlier call, so an unused answer cannot slip into
        // this backup. The first answer is for the backup itself, the second for covering an
        // existing group.
        chooseBox.answers = std::move(answers);
        Tap(screen->groupBackupButton);
    }
    void SelectGroup(const QString& name)
    {
        const int index = screen->paraGroupCombo->findText(name);
        // Leaves this helper but not the calling test, which goes on with the old selection. The
        // added text names the group that was not found.
        ASSERT_GE(index, 0) << name.toStdString();
        screen->paraGroupCombo->setCurrentIndex(index);
    }
    void ShowPage(int page)
    {
        // Sets the page directly instead of tapping a navigation button, so a test can start on a
        // page whatever is visible at that moment.
        screen->currentPage = page;
        screen->DoChangePage();
    }

    // The order of these members matters: the log refers into the runner, and the host and both
    // boxes are built from the log. Members are initialised in the order they are declared, so the
    // runner has to stay first.
    ScriptedRunner runner;
    QStringList& log = runner.commands;
    RecordingHost host{log};
    // The planned answers in turn; no when none is left.
    ScriptedChooseBox chooseBox{&log, false};
    RecordingWarnBox warnBox{&log};
    QTemporaryDir stick;
    int savedCameras = 0;
    int savedSteps = 0;
};

// ---- password ---------------------------------------------------------------------

TEST_F(MaintenanceTest, APasswordChangeKeepsOnlyTheHashOfTheFirst32CharactersInTheEditingRecord)
{
    // Eight characters longer than the 32 that count, so cutting the password and keeping it whole
    // give different results.
    const QString forty = "1234567890123456789012345678901234567890";
    // An empty field gives message 278 whichever of the two it is, two different texts give 280,
    // and a change gives 279.
    const struct {
        QString typed, repeated;
        int message;
        bool changed;
    } cases[] = {
        {"", "", 278, false},
        {"4711", "", 278, false},
        {"", "4711", 278, false},
        {"4711", "4712", 280, false},
        {"4711", "4711", 279, true},
        {forty, forty, 279, true},
    };
    ShowPage(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + "/" + c.repeated.toStdString());
        log.clear();
        // Starts each case with an empty password again; otherwise the hash from an earlier case
        // could pass for the result of this one.
        edit = live;
        screen->newPasswordEdit->setText(c.typed);
        screen->confirmPasswordEdit->setText(c.repeated);
        Tap(screen->changePasswordButton);
        EXPECT_EQ(log, QStringList{Told(c.message)});
        const QByteArray stored(edit.password);
        // The change stays in the editing record. The live record is still without a password at
        // this point.
        EXPECT_EQ(QByteArray(live.password), QByteArray());
        if (!c.changed) {
            EXPECT_EQ(stored, QByteArray());
            // A refused entry stays in the field, while a successful change clears both fields.
            EXPECT_EQ(screen->newPasswordEdit->text(), c.typed);
            continue;
        }
        EXPECT_TRUE(PasswordHash::IsHash(stored));
        EXPECT_NE(stored, c.typed.left(32).toLatin1());
        // For "4711" the first 32 characters are the whole text. For the long entry they end in
        // "...9012", and the full 40 characters must then fail to match, as checked below.
        EXPECT_TRUE(PasswordHash::Matches(c.typed.left(32), stored));
        if (c.typed.size() > 32) {
            EXPECT_FALSE(PasswordHash::Matches(c.typed, stored));
        }
        EXPECT_EQ(screen->newPasswordEdit->text(), "");
        EXPECT_EQ(screen->confirmPasswordEdit->text(), "");
    }
}

// ---- export to the stick ----------------------------------------------------------

TEST_F(MaintenanceTest, ExportCopiesTheWorkingFolderAsBinAoiThenEmptiesTheRawFramesOfTheCamerasInUse)
{
    InsertStick();
    // Six folders: four inside the two by two counts, one with a third step and one of a third
    // camera. The last two are copied but must not be emptied.
    for (const char* folder : {"cammer11", "cammer12", "cammer21", "cammer22", "cammer13", "cammer31"})
        work.write(QString("originalimage/%1/frame.bmp").arg(folder), folder);
    bool framesAtSync = false;
    // Looks at the disk at the moment "sync" runs. The frames must still be there, because until
    // the data is written out the copy on the stick cannot replace them.
    runner.onRun = [&](const QString& program) {
        if (program == "sync")
            framesAtSync = QFile::exists("originalimage/cammer22/frame.bmp");
    };
    ShowPage(4);
    chooseBox.answers = {true};
    Tap(screen->exportButton);

    // The success message comes after the umount, so the user is told only when the stick has been
    // released.
    EXPECT_EQ(log, QStringList{Asked(324)} + MountCommands()
                       + QStringList({"sync", "umount " + stick.path(), Told(147)}));
    EXPECT_TRUE(framesAtSync);
    // The working folder itself, under the name it has on the panel.
    const QString copy = stick.filePath("2026-12-18_10.20.30/bin-AOI");
    EXPECT_EQ(Entries(stick.filePath("2026-12-18_10.20.30")), QStringList{"bin-AOI"});
    // Compares the names at the top level. The bytes are checked below on two samples, the
    // parameter file and one raw frame.
    EXPECT_EQ(Entries(copy), Entries(work.path()));
    QFile param(copy + "/PARAM.db");
    ASSERT_TRUE(param.open(QIODevice::ReadOnly));
    EXPECT_EQ(param.readAll(), work.read("PARAM.db"));
    QFile frame(copy + "/originalimage/cammer22/frame.bmp");
    ASSERT_TRUE(frame.open(QIODevice::ReadOnly));
    EXPECT_EQ(frame.readAll(), "cammer22");
    // Emptied: cameras 1..2, steps 1..2; kept: the others.
    for (const char* folder : {"cammer11", "cammer12", "cammer21", "cammer22"}) {
        // Checked on its own because Entries is also empty for a folder that is missing. The
        // folders must remain, with nothing in them.
        EXPECT_TRUE(QDir(QString("originalimage/%1").arg(folder)).exists()) << folder;
        EXPECT_EQ(Entries(QString("originalimage/%1").arg(folder)), QStringList()) << folder;
    }
    EXPECT_EQ(Entries("originalimage/cammer13"), QStringList{"frame.bmp"});
    EXPECT_EQ(Entries("originalimage/cammer31"), QStringList{"frame.bmp"});
}

TEST_F(MaintenanceTest, AFailedExportKeepsTheRawFramesLeavesNoPartialCopyAndSaysSo)
{
    InsertStick();
    work.write("originalimage/cammer11/frame.bmp", "frame");
    work.write("originalimage/cammer12/frame.bmp", "frame");
    // Fails on one folder only, so files copied before it may already be on the stick and have to
    // be removed again.
    SetFileCopyFailureForTest([](const QString& from) { return from.contains("originalimage/cammer12/"); });
    chooseBox.answers = {true};
    screen->SlotExportData();
    // The stick is synced and released after a failure too, and the message is 615 instead of 147.
    EXPECT_EQ(log, QStringList{Asked(324)} + MountCommands()
                       + QStringList({"sync", "umount " + stick.path(), Told(615)}));
    // Nothing at all remains, so the dated folder goes together with the partial copy.
    EXPECT_EQ(Entries(stick.path()), QStringList());
    EXPECT_EQ(Entries("originalimage/cammer11"), QStringList{"frame.bmp"});
    EXPECT_EQ(Entries("originalimage/cammer12"), QStringList{"frame.bmp"});

    // A stick that does not take the copy either, nor its sync.
    log.clear();
    SetFileCopyFailureForTest(nullptr);
    // This time all files are copied and the sync reports an error. That must count as a failed
    // export, or the frames would be deleted with their copy perhaps not yet on the stick.
    runner.exitCodes["sync"] = 1;
    chooseBox.answers = {true};
    screen->SlotExportData();
    EXPECT_EQ(log.last(), Told(615));
    EXPECT_EQ(Entries("originalimage/cammer11"), QStringList{"frame.bmp"});
}

TEST_F(MaintenanceTest, WithoutAStickTheExportAsksToInsertOneUntilItMountsOrTheUserGivesUp)
{
    // Declined: nothing more.
    chooseBox.answers = {true, false};
    screen->SlotExportData();
    // Nothing was scripted for "blkid", so no device is found and neither umount nor mount is run.
    EXPECT_EQ(log, QStringList({Asked(324), "blkid", Asked(320)}));
    EXPECT_EQ(Entries(stick.path()), QStringList());

    // Inserted while the question is open.
    log.clear();
    bool inserted = false;
    runner.onRun = [&](const QString& program) {
        // The first "blkid" has already given its empty answer when this inserts the stick, so the
        // question still comes. The search after it finds the device. The flag keeps the stick
        // from being inserted twice.
        if (program == "blkid" && !inserted) {
            inserted = true;
            InsertStick();
        }
    };
    chooseBox.answers = {true, true};
    screen->SlotExportData();
    // Entries 0 to 2 are the first round, which ends in the question. Entries 3 to 5 are the
    // second search and the mount that follows from it.
    EXPECT_EQ(log.mid(0, 3), QStringList({Asked(324), "blkid", Asked(320)}));
    EXPECT_EQ(log.mid(3, 3), MountCommands());
    EXPECT_EQ(log.last(), Told(147));

    // No to the first question: not even a mount.
    log.clear();
    chooseBox.answers = {false};
    screen->SlotExportData();
    EXPECT_EQ(log, QStringList{Asked(324)});
}

// ---- program update and factory set ---------------------------------------------

TEST_F(MaintenanceTest, AnUpdatePackageIsPlacedUnderItsFixedNameByItsEndingThenTheMachineRestarts)
{
    // The ending alone selects the target, and it is compared with its case: "MONITOR-17.TAR.GZ"
    // is ignored although "monitor-17.tar.gz" is taken.
    const struct {
        const char* file;
        const char* target;  // null: ignored without a message
    } cases[] = {
        {"monitor-17.tar.gz", "newupdate.tar.gz"},
        {"monitor-17.tar.xz", "newupdate.tar.xz"},
        {"monitor-17.rar", "newupdate.rar"},
        {"MONITOR-17.TAR.GZ", nullptr},
        {"monitor-17", nullptr},
    };
    InsertStick();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        log.clear();
        // Clears the packages of earlier cases, so that the one found afterwards must come from
        // this case.
        for (const char* old : {"newupdate.tar.gz", "newupdate.tar.xz", "newupdate.rar"})
            QFile::remove(old);
        QFile package(stick.filePath(c.file));
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(QByteArray("package ") + c.file);
        package.close();

        // Lives until the end of this pass of the loop and answers the dialog that SlotUpdateApp
        // opens and waits for.
        FileDialogAnswer dialog(c.file);
        chooseBox.answers = {true};
        screen->SlotUpdateApp();
        EXPECT_EQ(dialog.folder, stick.path());
        EXPECT_EQ(dialog.title, "选择投影数据文件目录");
        EXPECT_EQ(dialog.filters, QStringList{"*.[r,t]ar*"});
        if (!c.target) {
            // The question is asked before the ending is looked at. A yes to a file with another
            // ending then does nothing: no copy, no close, no restart.
            EXPECT_EQ(log, MountCommands() + QStringList{Asked(323)});
            EXPECT_EQ(Entries(".").filter("newupdate"), QStringList());
            continue;
        }
        // The databases are closed and the disk synced before the reboot, so the package and the
        // records are on the disk when the machine goes down.
        EXPECT_EQ(log, MountCommands() + QStringList({Asked(323), "close", "sync", "reboot"}));
        EXPECT_EQ(work.read(c.target), QByteArray("package ") + c.file);
        EXPECT_EQ(Entries(".").filter("newupdate"), QStringList{c.target});
    }
}

TEST_F(MaintenanceTest, AnUpdateStopsOnACancelledDialogANoOrAFailedCopy)
{
    InsertStick();
    QFile package(stick.filePath("monitor.tar.gz"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("new package");
    package.close();
    work.write("newupdate.tar.gz", "older package");

    {
        // The block ends the timer with the object. Still alive, it would cancel the dialog of the
        // next case as well.
        FileDialogAnswer cancel("");
        screen->SlotUpdateApp();
        EXPECT_EQ(log, MountCommands());
    }
    {
        log.clear();
        FileDialogAnswer pick("monitor.tar.gz");
        chooseBox.answers = {false};
        screen->SlotUpdateApp();
        EXPECT_EQ(log, MountCommands() + QStringList{Asked(323)});
    }
    {
        log.clear();
        // The copy fails after the yes, so message 621 is told and neither close nor reboot may
        // follow.
        SetFileCopyFailureForTest([](const QString& from) { return from.endsWith("monitor.tar.gz"); });
        FileDialogAnswer pick("monitor.tar.gz");
        chooseBox.answers = {true};
        screen->SlotUpdateApp();
        EXPECT_EQ(log, MountCommands() + QStringList({Asked(323), Told(621)}));
    }
    // Checked once for all three cases: none of them may touch a package that is already waiting.
    EXPECT_EQ(work.read("newupdate.tar.gz"), "older package");
    EXPECT_EQ(Entries(".").filter("newupdate"), QStringList{"newupdate.tar.gz"});
}

TEST_F(MaintenanceTest, TheFactorySetRestartsOnlyWhenTheClearingPackageIsInPlace)
{
    // This question is the table text with a question mark added, so Asked does not fit.
    const QString question = "ask: " + English(551) + "?";
    ShowPage(4);

    // The package is missing: said, and no restart.
    chooseBox.answers = {true};
    Tap(screen->factorySetButton);
    EXPECT_EQ(log, QStringList({question, Told(622)}));
    EXPECT_FALSE(QFile::exists("newupdate.tar.gz"));

    // A copy that fails keeps the pending package that was there.
    log.clear();
    work.write("paraGroup/default/20clearsh.tar.gz", "clearing package");
    work.write("newupdate.tar.gz", "pending package");
    // The clearing package exists now but cannot be copied. The pending package must survive, so
    // it may not be removed before the copy has succeeded.
    SetFileCopyFailureForTest([](const QString& from) { return from.endsWith("20clearsh.tar.gz"); });
    chooseBox.answers = {true};
    Tap(screen->factorySetButton);
    EXPECT_EQ(log, QStringList({question, Told(622)}));
    EXPECT_EQ(work.read("newupdate.tar.gz"), "pending package");

    log.clear();
    SetFileCopyFailureForTest(nullptr);
    chooseBox.answers = {false};
    Tap(screen->factorySetButton);
    EXPECT_EQ(log, QStringList{question});

    log.clear();
    chooseBox.answers = {true};
    Tap(screen->factorySetButton);
    EXPECT_EQ(log, QStringList({question, "close", "sync", "reboot"}));
    EXPECT_EQ(work.read("newupdate.tar.gz"), "clearing package");
    // The package is copied rather than moved, so the factory set can be used again later.
    EXPECT_TRUE(QFile::exists("paraGroup/default/20clearsh.tar.gz"));
}

// ---- parameter groups -------------------------------------------------------------

TEST_F(MaintenanceTest, AGroupBackupChangedAndRestoredGivesBackIdenticalFiles)
{
    MakeCameraFolders();
    const QStringList current = {"cammer11", "cammer12", "cammer21", "cammer22", "PARAM.db"};
    const auto backedUp = Tree(current);
    ShowPage(4);
    BackUp("mould A", {true});
    EXPECT_EQ(log, QStringList{Asked(283)});
    // "default" stands at index 0 and the new group at index 1. That index is what goes into the
    // live record and, as "1", into "sysadd.txt".
    EXPECT_EQ(Groups(), QStringList({"default", "mould A"}));
    EXPECT_EQ(screen->paraGroupCombo->currentText(), "mould A");
    EXPECT_EQ(live.paraGroupIndex, 1);
    EXPECT_EQ(work.read("sysadd.txt"), "1\n");
    EXPECT_EQ(Entries("paraGroup/mould A"), QStringList({"PARAM.db", "cammer11", "cammer12", "cammer21", "cammer22"}));
    // Hidden entries would be listed too, so this also shows that no staging folder is left
    // behind.
    EXPECT_EQ(Entries("paraGroup"), QStringList({"default", "mould A"}));

    // Changed afterwards: a template replaced, one added, a camera folder
    // gone, the parameters rewritten; and a camera beyond the counts.
    work.write("cammer11/template0.bmp", "retrained");
    // Not in the backup, so it has to disappear. A restore that copied over the existing folder
    // would leave it there and fail the comparison below.
    work.write("cammer12/template1.bmp", "added");
    QDir("cammer21").removeRecursively();
    work.write("PARAM.db", "other parameters");
    work.write("cammer31/template0.bmp", "camera 3");
    // Set back to the default group in memory and in the file, so that the 1 found after the
    // restore was written by the restore.
    live.paraGroupIndex = 0;
    work.write("sysadd.txt", "0\n");

    log.clear();
    SelectGroup("mould A");
    chooseBox.answers = {true};
    Tap(screen->groupRestoreButton);
    // The record entry is written before the databases are closed, and the reboot comes last.
    EXPECT_EQ(log, QStringList({Asked(285), "record: Restore the parameter group to mould A", "close", "reboot"}));
    EXPECT_EQ(Tree(current), backedUp);
    // Camera 3 is beyond the counts and not in this group, so the restore leaves it alone.
    EXPECT_EQ(Entries("cammer31"), QStringList{"template0.bmp"});
    EXPECT_EQ(live.paraGroupIndex, 1);
    EXPECT_EQ(work.read("sysadd.txt"), "1\n");
    EXPECT_EQ(Entries(".").filter(".paragroup"), QStringList());
}

TEST_F(MaintenanceTest, ARestoreReplacesTheCurrentCameraFoldersAndMergesTheOthersOfTheGroup)
{
    MakeCameraFolders();
    // The group is built by hand so that it holds one folder of a camera in use and one of a
    // camera beyond the counts, which are treated differently.
    work.write("paraGroup/g/PARAM.db", "group parameters");
    work.write("paraGroup/g/cammer11/template5.bmp", "group template");
    // cammer12, cammer21 and cammer22 are not in the group.
    work.write("paraGroup/g/cammer31/template0.bmp", "group camera 3");
    work.write("cammer31/template0.bmp", "camera 3");
    work.write("cammer31/template1.bmp", "camera 3, second");
    // The folder was made behind the screen's back, so the list must be read again before the
    // group can be selected.
    screen->ParaGroupUpdateList();
    SelectGroup("g");
    chooseBox.answers = {true};
    screen->SlotParaGroupRestore();
    EXPECT_EQ(log.last(), "reboot");
    // Replaced as a whole: the old "template0.bmp" and the "masks" folder are gone.
    EXPECT_EQ(Entries("cammer11"), QStringList{"template5.bmp"});
    // Folders of cameras in use that the group does not have are removed, so no template of the
    // former set-up stays active.
    for (const char* gone : {"cammer12", "cammer21", "cammer22"})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone;
    // Beyond the counts the folders are merged: the file with the same name is overwritten and the
    // other one is kept.
    EXPECT_EQ(work.read("cammer31/template0.bmp"), "group camera 3");
    EXPECT_EQ(work.read("cammer31/template1.bmp"), "camera 3, second");
    EXPECT_EQ(work.read("PARAM.db"), "group parameters");
}

TEST_F(MaintenanceTest, ARestoreWhoseCopyFailsLeavesTheWorkingFolderAndTheGroupIndexAsTheyWere)
{
    MakeCameraFolders();
    ShowPage(4);
    BackUp("g1", {true});
    // Makes the working folder differ from the group, so a restore that went through in part would
    // change the snapshot.
    work.write("cammer12/template0.bmp", "newer");
    work.write("sysadd.txt", "0\n");
    live.paraGroupIndex = 0;
    const QStringList watched = {"cammer11", "cammer12", "cammer21", "cammer22", "PARAM.db", "sysadd.txt"};
    const auto before = Tree(watched);

    log.clear();
    // Fails on the third of the four camera folders, when earlier ones can already have been
    // copied. These copies must not have reached the working folder.
    SetFileCopyFailureForTest([](const QString& from) { return from.contains("paraGroup/g1/cammer21/"); });
    SelectGroup("g1");
    chooseBox.answers = {true};
    Tap(screen->groupRestoreButton);
    // No record, close or reboot follows a failed restore; the program goes on with the old
    // parameters.
    EXPECT_EQ(log, QStringList({Asked(285), Told(619)}));
    EXPECT_EQ(Tree(watched), before);
    EXPECT_EQ(live.paraGroupIndex, 0);
    EXPECT_EQ(Entries(".").filter(".paragroup"), QStringList());

    // Answered no: nothing at all.
    log.clear();
    SetFileCopyFailureForTest(nullptr);
    chooseBox.answers = {false};
    Tap(screen->groupRestoreButton);
    EXPECT_EQ(log, QStringList{Asked(285)});
    EXPECT_EQ(Tree(watched), before);
}

// The copies are whole and the swap begins: one folder after another is
// moved aside and replaced by its staged copy. A move that fails part way
// puts back every folder swapped before it, so that the working folder is
// never half one set-up and half another.
TEST_F(MaintenanceTest, ARestoreWhoseMoveFailsMidSwapPutsBackTheFoldersAlreadySwapped)
{
    MakeCameraFolders();
    ShowPage(4);
    BackUp("g1", {true});
    for (const char* folder : {"cammer11", "cammer12", "cammer21", "cammer22"})
        work.write(QString("%1/template0.bmp").arg(folder), QByteArray("retrained ") + folder);
    work.write("PARAM.db", "newer parameters");
    work.write("sysadd.txt", "0\n");
    live.paraGroupIndex = 0;
    const QStringList watched = {"cammer11", "cammer12", "cammer21", "cammer22", "PARAM.db", "sysadd.txt"};
    const auto before = Tree(watched);
    const auto group = Tree({"paraGroup/g1"});
    // Each case names one move by its source and target. Old folders go to ".paragroup-replaced",
    // and the copies wait in ".paragroup-restore" until they are moved into place.
    const struct {
        const char* what;
        const char* from;  // the move that fails
        const char* to;
    } cases[] = {
        {"the first folder cannot go aside", "cammer11", ".paragroup-replaced/cammer11"},
        {"a staged folder cannot go into place", ".paragroup-restore/cammer21", "cammer21"},
        {"a folder cannot go aside after two were swapped", "cammer22", ".paragroup-replaced/cammer22"},
        {"the last entry cannot go into place", ".paragroup-restore/PARAM.db", "PARAM.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // Both ends must match. Moving "cammer11" aside can thus fail while the opposite move,
        // from ".paragroup-replaced/cammer11" back to "cammer11", still works, and that move is
        // what the undo needs.
        SetMoveFailureForTest([&](const QString& from, const QString& to) { return from == c.from && to == c.to; });
        SelectGroup("g1");
        chooseBox.answers = {true};
        Tap(screen->groupRestoreButton);
        SetMoveFailureForTest(nullptr);
        EXPECT_EQ(log, QStringList({Asked(285), Told(619)}));
        EXPECT_EQ(Tree(watched), before);
        // The group itself must not suffer, so it can be restored on the next attempt. The
        // following cases rely on this.
        EXPECT_EQ(Tree({"paraGroup/g1"}), group);
        EXPECT_EQ(live.paraGroupIndex, 0);
        EXPECT_EQ(Entries(".").filter(".paragroup"), QStringList());
    }
}

TEST_F(MaintenanceTest, ACoverWhoseNewGroupCannotGoIntoPlaceKeepsTheOldGroup)
{
    MakeCameraFolders();
    ShowPage(4);
    BackUp("g1", {true});
    const auto first = Tree({"paraGroup/g1"});
    work.write("cammer11/template0.bmp", "retrained");

    log.clear();
    // The new backup is complete in the hidden folder ".g1.new", and just the final move to its
    // real name fails.
    SetMoveFailureForTest([](const QString& from, const QString& to) {
        return from.endsWith("/.g1.new") && to.endsWith("paraGroup/g1");
    });
    BackUp("g1", {true, true});
    SetMoveFailureForTest(nullptr);
    EXPECT_EQ(log, QStringList({Asked(283), Asked(284), Told(618)}));
    // Compared with its bytes: the old picture and not the retrained one, so the old group was
    // kept or put back whole.
    EXPECT_EQ(Tree({"paraGroup/g1"}), first);
    EXPECT_EQ(Entries("paraGroup"), QStringList({"default", "g1"}));
}

TEST_F(MaintenanceTest, CoveringAGroupAsksFirstAndNeverMixesTwoBackups)
{
    MakeCameraFolders();
    ShowPage(4);
    BackUp("g1", {true});
    // Marks the old backup. The file survives wherever the old group is kept and must be gone
    // after a real cover.
    work.write("paraGroup/g1/cammer11/only in the old backup.bmp", "old");
    const auto first = Tree({"paraGroup/g1"});
    work.write("cammer11/template0.bmp", "retrained");

    // No to the cover: untouched.
    log.clear();
    BackUp("g1", {true, false});
    EXPECT_EQ(log, QStringList({Asked(283), Asked(284)}));
    EXPECT_EQ(Tree({"paraGroup/g1"}), first);

    // A cover whose copy fails keeps the old group whole.
    log.clear();
    // Fails on the parameter file, so the camera folders may already be copied when the backup
    // gives up.
    SetFileCopyFailureForTest([](const QString& from) { return from.endsWith("PARAM.db"); });
    BackUp("g1", {true, true});
    EXPECT_EQ(log, QStringList({Asked(283), Asked(284), Told(618)}));
    EXPECT_EQ(Tree({"paraGroup/g1"}), first);
    EXPECT_EQ(Entries("paraGroup"), QStringList({"default", "g1"}));

    // Yes: the new backup alone.
    log.clear();
    SetFileCopyFailureForTest(nullptr);
    // Puts the index back to the default group, so the 1 expected below must come from the cover.
    work.write("sysadd.txt", "0\n");
    BackUp("g1", {true, true});
    EXPECT_EQ(log, QStringList({Asked(283), Asked(284)}));
    EXPECT_FALSE(QFile::exists("paraGroup/g1/cammer11/only in the old backup.bmp"));
    EXPECT_EQ(work.read("paraGroup/g1/cammer11/template0.bmp"), "retrained");
    EXPECT_EQ(Groups(), QStringList({"default", "g1"}));
    EXPECT_EQ(work.read("sysadd.txt"), "1\n");
    EXPECT_EQ(Entries("paraGroup"), QStringList({"default", "g1"}));
}

TEST_F(MaintenanceTest, AGroupFolderTheListDoesNotShowIsCoveredOnlyAfterAsking)
{
    MakeCameraFolders();
    // A folder without a "PARAM.db". It is not in the list, so the check for an existing group has
    // to look at the disk and not at the list.
    work.write("paraGroup/made elsewhere/keep.txt", "kept");
    ShowPage(4);
    BackUp("made elsewhere", {true, false});
    EXPECT_EQ(log, QStringList({Asked(283), Asked(284)}));
    EXPECT_EQ(work.read("paraGroup/made elsewhere/keep.txt"), "kept");

    log.clear();
    BackUp("made elsewhere", {true, true});
    EXPECT_EQ(log, QStringList({Asked(283), Asked(284)}));
    EXPECT_FALSE(QFile::exists("paraGroup/made elsewhere/keep.txt"));
    EXPECT_EQ(Groups(), QStringList({"default", "made elsewhere"}));
    EXPECT_EQ(screen->paraGroupCombo->currentText(), "made elsewhere");
}

TEST_F(MaintenanceTest, ACopiedFolderTakesWhatItsLinksPointToAndLeavesOutLinksToNothingOrBackIntoIt)
{
    work.write("tree/picture.bmp", "picture");
    work.write("elsewhere/table.txt", "table");
    // The links have absolute targets, one for each kind: a file, a folder outside the tree,
    // nothing, and the tree itself.
    ASSERT_TRUE(QFile::link(work.filePath("tree/picture.bmp"), "tree/picture link.bmp"));
    ASSERT_TRUE(QFile::link(work.filePath("elsewhere"), "tree/elsewhere"));
    ASSERT_TRUE(QFile::link(work.filePath("nothing"), "tree/dangling"));
    ASSERT_TRUE(QFile::link(work.filePath("tree"), "tree/loop"));
    // Leaving out a link is not a failure, so the copy still reports success. Following "loop"
    // would copy the tree into itself without end.
    ASSERT_TRUE(CopyFolder("tree", "copy"));
    EXPECT_EQ(Entries("copy"), QStringList({"elsewhere", "picture link.bmp", "picture.bmp"}));
    // The copy holds the file and not a link, so it stays complete on another disk or after the
    // original is gone.
    EXPECT_FALSE(QFileInfo("copy/picture link.bmp").isSymLink());
    EXPECT_EQ(work.read("copy/picture link.bmp"), "picture");
    EXPECT_EQ(work.read("copy/elsewhere/table.txt"), "table");
}

TEST_F(MaintenanceTest, GroupNamesOtherThanOnePlainFolderNameAndTheDefaultGroupAreRefused)
{
    MakeCameraFolders();
    // The whole group folder is watched as well, so a name that reached beyond or inside it would
    // show up in the comparison.
    const QStringList watched = {"cammer11", "cammer12", "cammer21", "cammer22", "PARAM.db", "paraGroup"};
    const auto before = Tree(watched);
    const QStringList groupsBefore = Entries("paraGroup");
    // An empty name has its own message, 282. Names with a slash, a leading dot or a step upwards
    // give 616, and "default" gives 617.
    const struct {
        QString name;
        int backupMessage, deleteMessage;  // 0: nothing happens
    } cases[] = {
        {"", 282, 0},         {"a/b", 616, 616},       {"..", 616, 616},  {".", 616, 616},
        {"../x", 616, 616},   {".hidden", 616, 616},   {"/", 616, 616},   {"default", 617, 617},
    };
    ShowPage(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        log.clear();
        BackUp(c.name, {true, true});
        // The refusal comes before the question: both answers would have been yes, and neither was
        // asked for.
        EXPECT_EQ(log, QStringList{Told(c.backupMessage)});

        // The list only ever holds folder names; a stray entry is refused
        // as well.
        log.clear();
        // Fills the list by hand to reach the checks of delete and restore with names a normal
        // listing would not contain. For the empty name it stays empty, and delete then does
        // nothing.
        screen->paraGroupCombo->clear();
        if (!c.name.isEmpty())
            screen->paraGroupCombo->addItem(c.name);
        chooseBox.answers = {true};
        Tap(screen->groupDeleteButton);
        EXPECT_EQ(log, c.deleteMessage ? QStringList{Told(c.deleteMessage)} : QStringList());

        if (c.name != "default" && !c.name.isEmpty()) {
            log.clear();
            chooseBox.answers = {true};
            Tap(screen->groupRestoreButton);
            EXPECT_EQ(log, QStringList{Told(616)});
        }
        EXPECT_EQ(Tree(watched), before);
        EXPECT_EQ(Entries("paraGroup"), groupsBefore);
    }
}

TEST_F(MaintenanceTest, DeletingAGroupTakesItOffTheListAndTheDisk)
{
    MakeCameraFolders();
    ShowPage(4);
    BackUp("g1", {true});
    BackUp("g2", {true});
    ASSERT_EQ(Groups(), QStringList({"default", "g1", "g2"}));

    log.clear();
    SelectGroup("g1");
    chooseBox.answers = {false};
    Tap(screen->groupDeleteButton);
    EXPECT_EQ(log, QStringList{Asked(287)});
    EXPECT_TRUE(QFileInfo("paraGroup/g1").isDir());

    log.clear();
    chooseBox.answers = {true};
    Tap(screen->groupDeleteButton);
    EXPECT_EQ(log, QStringList{Asked(287)});
    EXPECT_EQ(Groups(), QStringList({"default", "g2"}));
    EXPECT_EQ(Entries("paraGroup"), QStringList({"default", "g2"}));
    // The name field follows the selection, so it does not keep the name of the deleted group.
    EXPECT_EQ(screen->paraGroupNameEdit->text(), screen->paraGroupCombo->currentText());
}

// ---- clock and touch calibration ---------------------------------------------------

TEST_F(MaintenanceTest, TheClockIsSetThenSavedRecordedAndRestartedButNotRestartedWhenItCouldNotBeSet)
{
    // Takes the place of the screen's own dialog. The test keeps the pointer to switch `confirmed`
    // later and does not delete it.
    auto* dialog = new ScriptedTimeDialog;
    delete screen->timeDialog;
    screen->timeDialog = dialog;
    // Changes one live value, 3 to 4 or anything else to 3, so that the record differs from the
    // stored one. Without this a save would write the same rows and could not be noticed.
    live.filterSize = live.filterSize == 3 ? 4 : 3;
    const QStringList stored = StoredParameters();
    const QStringList clock = {"date -s 2027-03-04 05:06:07", "hwclock --systohc"};
    Reopen();
    ShowPage(4);

    for (const char* failing : {"date", "hwclock"}) {
        SCOPED_TRACE(failing);
        log.clear();
        runner.exitCodes = {{failing, 1}};
        chooseBox.answers = {true};
        Tap(screen->modifyTimeButton);
        // When "date" fails, the hardware clock is not touched, so one command is expected. When
        // "hwclock" fails, both have run. Either way message 623 follows.
        EXPECT_EQ(log, QStringList{Asked(402)} + clock.mid(0, QString(failing) == "date" ? 1 : 2)
                           + QStringList{Told(623)});
        EXPECT_EQ(StoredParameters(), stored);
        EXPECT_TRUE(screen->isVisible());
    }

    log.clear();
    runner.exitCodes.clear();
    dialog->confirmed = false;
    Tap(screen->modifyTimeButton);
    // A cancelled dialog ends the action before the question is asked.
    EXPECT_EQ(log, QStringList());

    dialog->confirmed = true;
    chooseBox.answers = {false};
    Tap(screen->modifyTimeButton);
    EXPECT_EQ(log, QStringList{Asked(402)});

    log.clear();
    chooseBox.answers = {true};
    Tap(screen->modifyTimeButton);
    // The record is written after both clock commands and before the databases are closed.
    EXPECT_EQ(log, QStringList{Asked(402)} + clock + QStringList({Recorded(401), "close", "reboot"}));
    EXPECT_NE(StoredParameters(), stored);
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(MaintenanceTest, TouchCalibrationRunsTheProgramWithThePointCountChosenThenRestarts)
{
    auto* dialog = new ScriptedPointDialog(log);
    delete screen->calibrationDialog;
    screen->calibrationDialog = dialog;
    const QString asked = "points: " + English(459) + " from 0";
    ShowPage(4);
    // The position in the list selects the argument: 0 gives 4 points, 1 gives 9 and 2 gives 25.
    for (const auto& [choice, points] : {std::pair{0, "4"}, {1, "9"}, {2, "25"}}) {
        SCOPED_TRACE(points);
        log.clear();
        dialog->choice = choice;
        Tap(screen->calibrateButton);
        EXPECT_EQ(log, QStringList({asked, QString("./tsc ") + points, "close", "reboot"}));
    }
    log.clear();
    dialog->confirmed = false;
    Tap(screen->calibrateButton);
    EXPECT_EQ(log, QStringList{asked});
}

// ---- shutdown, exit, language -------------------------------------------------------

TEST_F(MaintenanceTest, ShutdownSavesRecordsAndClosesTheDatabasesAfterTheRestartAnswer)
{
    live.filterSize = live.filterSize == 3 ? 4 : 3;
    const QStringList stored = StoredParameters();
    // The first answer is for the shutdown, the second for the restart: yes runs "reboot", no runs
    // "init 0". The declined case has to stay first, because once a case has saved the record the
    // stored rows differ from the first reading for good.
    const struct {
        std::deque<bool> answers;
        QStringList steps;
    } cases[] = {
        {{false}, {Asked(291)}},
        {{true, true}, {Asked(291), Recorded(292), Asked(293), "close", "reboot"}},
        {{true, false}, {Asked(291), Recorded(292), Asked(293), "close", "init 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps.last().toStdString());
        log.clear();
        // A confirmed shutdown leaves the screen, so it is opened again for each case.
        Reopen();
        chooseBox.answers = c.answers;
        Tap(screen->shutDownButton);
        EXPECT_EQ(log, c.steps);
        // Confirm ran (it leaves the screen) and the live record was saved.
        EXPECT_EQ(screen->isVisible(), c.steps.size() == 1);
        EXPECT_EQ(StoredParameters() != stored, c.steps.size() > 1);
    }
}

TEST_F(MaintenanceTest, ExitRecordsSavesAndEndsTheProcessWithoutClosingTheDatabases)
{
    live.filterSize = live.filterSize == 3 ? 4 : 3;
    const QStringList stored = StoredParameters();
    Reopen();
    ShowPage(4);
    chooseBox.answers = {false};
    Tap(screen->exitButton);
    EXPECT_EQ(log, QStringList{Asked(294)});
    EXPECT_EQ(StoredParameters(), stored);

    log.clear();
    chooseBox.answers = {true};
    Tap(screen->exitButton);
    // There is no "close" in this list, unlike shutdown and the language change.
    EXPECT_EQ(log, QStringList({Asked(294), Recorded(295), Told(296), "exit 0"}));
    EXPECT_NE(StoredParameters(), stored);
}

TEST_F(MaintenanceTest, ALanguageChangeRecordsInTheOldLanguageThenSavesTheNewOneAndEndsTheProcess)
{
    const QStringList stored = StoredParameters();
    // Its own language, outside the list, or declined: nothing changes.
    for (int index : {1, -1, 4})
        screen->SlotChangeLan(index);
    // 1 is the language in use, and -1 and 4 lie outside the list. None of them even leads to a
    // question.
    EXPECT_EQ(log, QStringList());
    chooseBox.answers = {false};
    screen->languageCombo->setCurrentIndex(2);
    EXPECT_EQ(log, QStringList{Asked(318)});
    EXPECT_EQ(gLanguage, 1);
    EXPECT_EQ(StoredParameters(), stored);

    log.clear();
    chooseBox.answers = {true};
    screen->languageCombo->setCurrentIndex(3);
    // Recorded gives the English text, so the entry was written while gLanguage was still 1.
    // Written after the switch, it would be in the new language.
    EXPECT_EQ(log, QStringList({Asked(318), Recorded(319), "close", "exit 0"}));
    EXPECT_EQ(gLanguage, 3);
    // Loaded again, the stored record says Japanese.
    gLanguage = 0;
    // A fresh record read from the database, so the value comes from what was stored and not from
    // memory.
    SystemParam reloaded;
    reloaded.Load();
    EXPECT_EQ(gLanguage, 3);
}

// ---- compact camera display ---------------------------------------------------------

TEST_F(MaintenanceTest, TheCompactDisplayHidesTheNavigationAndFactoryControlsAndShowsTheCurrentCameraAlone)
{
    ShowPage(1);
    screen->factoryParamCheck->SetChecked(true);
    ShowPage(1);
    screen->currentCamera = 1;
    // Starts at 2, so the "layout 1" expected below shows that the button changed it before asking
    // for the layout.
    host.showCamera = 2;
    const std::set<std::string> full = Shown();
    // Makes sure the controls are visible beforehand, as their absence later would otherwise prove
    // nothing.
    ASSERT_TRUE(full.count("speed") && full.count("defect") && full.count("clarity") && full.count("reorder"));

    Tap(screen->simpleDisplayButton);
    EXPECT_EQ(screen->simpleDisplay, 1);
    // The button shows text 299 while the compact display is on and text 300 while it is off.
    EXPECT_EQ(screen->simpleDisplayButton->text(), English(299));
    EXPECT_EQ(log, QStringList{"layout 1"});
    std::set<std::string> compact = Shown();
    for (const char* hidden : {"nav0", "nav1", "nav2", "nav3", "nav4", "nav5", "reorder", "speed", "defect",
                               "colorCamera", "angleCorrection", "showAllParams"})
        EXPECT_FALSE(compact.count(hidden)) << hidden;
    for (const char* kept : {"simpleDisplay", "switchCamera", "exposure", "gain", "clarity", "gamma"})
        EXPECT_TRUE(compact.count(kept)) << kept;

    // Off again: everything back, the main window still on the one camera.
    Tap(screen->simpleDisplayButton);
    EXPECT_EQ(screen->simpleDisplay, 0);
    EXPECT_EQ(screen->simpleDisplayButton->text(), English(300));
    // Still one entry: switching back does not ask the main window for another layout.
    EXPECT_EQ(log, QStringList{"layout 1"});
    EXPECT_EQ(Shown(), full);

    // Without the factory parameters they stay hidden when it ends.
    screen->factoryParamCheck->SetChecked(false);
    // Leaves the page and returns, so that it is built up again without the factory parameters.
    ShowPage(0);
    ShowPage(1);
    const std::set<std::string> plain = Shown();
    // Once on and once off. Restoring must go by the current settings; showing all hidden controls
    // again would reveal the factory ones here.
    Tap(screen->simpleDisplayButton);
    Tap(screen->simpleDisplayButton);
    EXPECT_EQ(Shown(), plain);

    // Left while on: the next visit starts with it off.
    Tap(screen->simpleDisplayButton);
    Reopen();
    EXPECT_EQ(screen->simpleDisplay, 0);
    EXPECT_EQ(screen->simpleDisplayButton->text(), English(300));
    EXPECT_TRUE(Shown().count("nav5"));
}

// ---- inside the main window -----------------------------------------------------------

class MaintenanceInWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetPauseForTest([](int) {});
        Build();
        // Keeps the window's periodic work from running in between and adding to what the tests
        // observe.
        window->runTimer->stop();
        gSystemParam->isPswUsed = 0;
        // As Confirm keeps it with the shipped algorithms: Confirm finds
        // nothing to save.
        gSystemParam->showAllParams = 1;
        window->show();
        settings = static_cast<WizardParaWidget*>(window->wizardParaWidget);
        // Drops the texts gathered while the window was built, so the list starts with the
        // questions of the test.
        answerer.texts.clear();
        window->SlotSystemPara();
    }
    void TearDown() override
    {
        SetPauseForTest(nullptr);
        MainWindowTest::TearDown();
    }
    WizardParaWidget* settings = nullptr;
};

TEST_F(MaintenanceInWindowTest, ShutdownKeepsTheRecordsOpenWhileItAsksAboutTheRestart)
{
    bool openDuringQuestion = false;
    // Runs while the question is open, the one moment at which the state of the databases matters
    // here. After the tap they are closed in any case.
    answerer.beforeAnswer = [&](QDialog*) {
        if (answerer.texts.last() == LangText(293))
            openDuringQuestion = window->recordDb.isOpen() && window->paramDb.isOpen();
    };
    // Yes to the shutdown and no to the restart, hence "init 0" as the last command.
    answerer.answers = {QDialog::Accepted, QDialog::Rejected};
    Tap(settings->shutDownButton);
    EXPECT_EQ(answerer.texts, QStringList({LangText(291), LangText(293)}));
    EXPECT_TRUE(openDuringQuestion);
    EXPECT_FALSE(window->recordDb.isOpen());
    EXPECT_FALSE(window->paramDb.isOpen());
    EXPECT_EQ(MachineCommands().last(), "init 0");
    // Read from the file after the window closed it: the entry was really written before the
    // database went away.
    EXPECT_EQ(Remarks(work.filePath("RECORD.db")).last(), LangText(292));
}

TEST_F(MaintenanceInWindowTest, TheReorderingAndIoNameButtonsHandTheScreenToTheirScreens)
{
    settings->SlotToCamera();
    Tap(settings->reorderButton);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(window->widgetChangeCamera->isVisible());
    // Hidden by hand before the settings are opened again for the second button.
    window->widgetChangeCamera->hide();

    window->SlotSystemPara();
    ASSERT_TRUE(settings->isVisible());
    Tap(settings->ioNameButton);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(window->customIoNameWidget->isVisible());
}

}  // namespace
