// Finding the cameras, binding them to screen slots, losing and restarting
// them, against the simulated SDKs.

#include "camerafixture.h"

#include "accesssettings.h"
#include "cameradiscovery.h"
#include "cameraglobals.h"
#include "globals.h"
#include "langtext.h"
#include "recordingcommandrunner.h"
#include "warnbox.h"

#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Fixture for the discovery tests. It starts from empty camera lists, a mask of 0 and eight
// unbound slots, and replaces the two address-setting steps and the pause with functions that
// write to one event list. A test sets up simulated devices and gSdkMask, calls EnumerateCameras,
// then compares the lists and the order of events.
class DiscoveryTest : public CameraTest {
protected:
    // Some tests call TearDown and SetUp themselves to run several cases in one body, so whatever
    // a case may change has to be reset here.
    void SetUp() override
    {
        CameraTest::SetUp();
        FillLangText();
        gLanguage = 1;
        ClearLists();
        gSdkMask = 0;
        gCameraLost = 0;
        gCameraLossCount = 0;
        // "0" marks a slot with no camera bound to it, and the order starts as the identity: view
        // 0 in slot 0, view 1 in slot 1 and so on.
        for (int slot = 0; slot < 8; ++slot) {
            gCameraSerials[slot] = QStringLiteral("0");
            gCameraOrder[slot] = slot;
        }
        events.clear();
        readdressed = 0;
        onPause = nullptr;
        seams.fixHikGigeCameraIps = [this] {
            events.push_back("fix");
            return 0;
        };
        // The result is read when discovery calls this, not when it is installed, so a test can
        // set readdressed after SetUp.
        seams.autoAssignGigeCameraIps = [this] {
            events.push_back("assign");
            return readdressed;
        };
        // Nothing sleeps: the requested time is only logged, for example as "pause 6000". onPause
        // runs at that point so a test can change the simulated devices during the wait.
        seams.pause = [this](int ms) {
            events.push_back("pause " + std::to_string(ms));
            if (onPause)
                onPause();
        };
        SetDiscoverySeamsForTest(&seams);
        SetInputDevicesPathForTest(workDir.filePath(QStringLiteral("proc/devices")));
        // Writes the table at the path just set, so that a test which lists no webcams still finds
        // a readable file with none in it.
        ListWebcams(0);
        warnBox = new WarnBox;
        gWarnBox = warnBox;
    }

    void TearDown() override
    {
        // The global is cleared before the box is deleted, so that no code run during the rest of
        // the teardown can reach a dead window through it.
        gWarnBox = nullptr;
        delete warnBox;
        SetDiscoverySeamsForTest(nullptr);
        CameraTest::TearDown();
        ClearLists();
    }

    static void ClearLists()
    {
        // The lists hold owning raw pointers. qDeleteAll frees the objects but leaves the pointers
        // in place, so the clear has to follow or the next pass would read or delete them again.
        qDeleteAll(gCamEntries);
        gCamEntries.clear();
        qDeleteAll(gCamTypeCounts);
        gCamTypeCounts.clear();
    }

    // The input-device table with `count` webcams among other devices.
    void ListWebcams(int count)
    {
        // The first two lines name no camera, so a count that took all the lines would come out
        // two too high.
        QByteArray table = "N: Name=\"Power Button\"\nN: Name=\"AT Translated Set 2 keyboard\"\n";
        // Even numbers are spelled "Camera" and odd ones "WEBCAM". A count of 2 gives "USB2.0
        // Camera 0" and "USB2.0 WEBCAM 1", which exercises both words and the upper case.
        for (int i = 0; i < count; ++i)
            table += "N: Name=\"USB2.0 " + QByteArray(i % 2 ? "WEBCAM" : "Camera") + " " + QByteArray::number(i) + "\"\n";
        workDir.write(QStringLiteral("proc/devices"), table);
    }

    // A picture sequence that capture device `index` plays.
    void MapWebcam(int index)
    {
        // Writes cam_000.png to cam_002.png. The zero padding to three digits has to agree with
        // the %03d in the pattern mapped below.
        for (int i = 0; i < 3; ++i)
            cv::imwrite(workDir.filePath(QStringLiteral("cam_%1.png").arg(i, 3, 10, QLatin1Char('0'))).toStdString(),
                        Solid(160, 120, cv::Scalar(30, 90, 150)));
        CameraSimulation::MapCaptureDevice(index, workDir.filePath(QStringLiteral("cam_%03d.png")).toStdString());
    }

    // The views the main window makes, one per entry in list order.
    void MakeViews()
    {
        // Needs the result of EnumerateCameras. qAsConst keeps the loop from detaching the shared
        // Qt list.
        for (const CameraEntry* entry : qAsConst(gCamEntries)) {
            CammerWidgetBase* view = OpenView(entry->cameraType, entry->sdkIndex, entry->address);
            // OpenView is given the type, index and address but not the serial, so the serial is
            // copied over afterwards. The size is that of the view's array, which the entry's
            // array must not fall short of.
            std::memcpy(view->serial, entry->serial, sizeof view->serial);
        }
    }

    // Flattens the found cameras to text such as "6 MIND00000001", type then serial, so that one
    // comparison checks both the contents and the order.
    static Strings EntryTypesAndSerials()
    {
        Strings out;
        for (const CameraEntry* e : qAsConst(gCamEntries))
            out.push_back(std::to_string(e->cameraType) + " " + e->serial);
        return out;
    }

    // The same for the per-type counts: "7:2" means two cameras of type 7.
    static Strings Counts()
    {
        Strings out;
        for (const CameraTypeCount* c : qAsConst(gCamTypeCounts))
            out.push_back(std::to_string(c->cameraType) + ":" + std::to_string(c->count));
        return out;
    }

    DiscoverySeams seams;
    // Shared by the three seams, so it shows their order relative to each other and not just that
    // they ran.
    Strings events;
    // What the address assignment reports back to discovery. Only a value above 0 leads to the
    // wait.
    int readdressed = 0;
    // May stay empty, in which case a pause has no effect beyond its log entry.
    std::function<void()> onPause;
    WarnBox* warnBox = nullptr;
};

CameraSimulation::MindDevice Mind(const std::string& serial)
{
    CameraSimulation::MindDevice d;
    d.serial = serial;
    return d;
}

// The maker can be chosen because the search keeps or drops a device by it.
CameraSimulation::MvsDevice Hik(const std::string& serial, const std::string& maker = "Hikrobot")
{
    CameraSimulation::MvsDevice d;
    d.serial = serial;
    d.manufacturer = maker;
    return d;
}

CameraSimulation::NetDevice Net(const std::string& address, const std::string& serial)
{
    CameraSimulation::NetDevice d;
    d.address = address;
    d.serial = serial;
    // Taken from the settings rather than written out here, so the simulated device follows
    // whatever password the program is set to use.
    d.password = AccessSettings::CameraPassword().toStdString();
    return d;
}

// ---- Enumeration ----------------------------------------------------------

TEST_F(DiscoveryTest, EnumerationListsNetworkHikrobotMindVisionCaptureInThatOrderWithTheirCounts)
{
    CameraSimulation::SetLocalAddresses({"192.168.3.10"});
    CameraSimulation::AddNetDevice(Net("192.168.3.64", "NETCAM-0001"));
    // A device of another maker, put first on purpose. It must be left out, and it shifts the
    // positions of the two that are kept.
    CameraSimulation::AddMvsDevice(Hik("OTHERMAKER01", "Basler"));
    CameraSimulation::AddMvsDevice(Hik("HIK000000001"));
    CameraSimulation::AddMvsDevice(Hik("GEV000000002", "GEV Vision"));
    CameraSimulation::AddMindDevice(Mind("MIND00000001"));
    ListWebcams(2);
    gSdkMask = 0x3c;

    EnumerateCameras();

    // The leading numbers are the camera types: 8 network, 7 Hikrobot, 6 MindVision, 12 capture.
    // Webcams get a serial made up from their index.
    EXPECT_EQ(EntryTypesAndSerials(), (Strings{"8 NETCAM-0001", "7 HIK000000001", "7 GEV000000002", "6 MIND00000001",
                                               "12 webcam0", "12 webcam1"}));
    EXPECT_EQ(Counts(), (Strings{"8:1", "7:2", "6:1", "12:2"}));
    EXPECT_EQ(std::string(gCamEntries[0]->address), "192.168.3.64");
    ASSERT_EQ(gMvsDevices.size(), 2);
    // The index counts the devices kept in gMvsDevices, not those the SDK lists. The GEV camera
    // was added third, at position 2, but is the second one kept, so its index is 1.
    EXPECT_EQ(gCamEntries[2]->sdkIndex, 1);
    // Capture devices count from zero within their own family: the sixth entry overall is the
    // second webcam.
    EXPECT_EQ(gCamEntries[5]->sdkIndex, 1);
    // Hikrobot addresses are fixed before its enumeration, MindVision's before its own.
    EXPECT_EQ(events, (Strings{"fix", "assign"}));
    EXPECT_EQ(Calls("NET_DVR_SetLogToFile"), Strings{"3 ./sdkLog1 false"});
    EXPECT_EQ(Calls("NET_DVR_SetLogPrint"), Strings{"true"});
    EXPECT_FALSE(gNetCameraResolutions.isEmpty());
}

TEST_F(DiscoveryTest, OnlyTheFamiliesInTheMaskAreSearched)
{
    // A camera of each family is present, so the absence of three of them from the result can only
    // come from the mask.
    CameraSimulation::SetLocalAddresses({"192.168.3.10"});
    CameraSimulation::AddNetDevice(Net("192.168.3.64", "NETCAM-0001"));
    CameraSimulation::AddMvsDevice(Hik("HIK000000001"));
    CameraSimulation::AddMindDevice(Mind("MIND00000001"));
    ListWebcams(1);
    gSdkMask = kSdkMindVision;

    EnumerateCameras();

    EXPECT_EQ(EntryTypesAndSerials(), Strings{"6 MIND00000001"});
    EXPECT_EQ(Counts(), Strings{"6:1"});
    // The other families are not searched and then filtered out: their SDKs get no login and no
    // enumeration call at all.
    EXPECT_EQ(CameraSimulation::CallCount("NET_DVR_Login_V40"), 0);
    EXPECT_EQ(CameraSimulation::CallCount("MV_CC_EnumDevices"), 0);
    // No "fix" entry, so the Hikrobot address step is skipped along with its enumeration.
    EXPECT_EQ(events, Strings{"assign"});
}

TEST_F(DiscoveryTest, MindVisionEnumerationWaitsSixSecondsOnlyAfterCamerasWereReaddressed)
{
    struct Case {
        int readdressed;
        Strings events;
        Strings entries;
    };
    // The result of the address assignment decides: 1 camera moved means a wait, while 0 (none
    // moved) and -1 go straight on to the enumeration.
    const Case cases[] = {
        {1, {"assign", "pause 6000"}, {"6 MIND00000001", "6 RESTARTED001"}},
        {0, {"assign"}, {"6 MIND00000001"}},
        {-1, {"assign"}, {"6 MIND00000001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readdressed);
        // Gives the case a fresh fixture. The framework's own SetUp is undone by the first pass,
        // and its TearDown closes the last one.
        TearDown();
        SetUp();
        CameraSimulation::AddMindDevice(Mind("MIND00000001"));
        // Has to come after SetUp, which puts the value back to 0.
        readdressed = c.readdressed;
        // A camera that comes up on its new address during the wait.
        onPause = [] { CameraSimulation::AddMindDevice(Mind("RESTARTED001")); };
        // The second camera exists only once the pause has run. Finding RESTARTED001 therefore
        // proves that the enumeration comes after the wait and not before it.
        gSdkMask = kSdkMindVision;

        EnumerateCameras();

        EXPECT_EQ(events, c.events);
        EXPECT_EQ(EntryTypesAndSerials(), c.entries);
    }
}

TEST_F(DiscoveryTest, NetworkProbeLogsInOncePerLocalNetworkAtHost64)
{
    CameraSimulation::SetLocalAddresses({"192.168.3.10", "10.1.7.2", "192.168.9.1"});
    CameraSimulation::AddNetDevice(Net("192.168.3.64", "NETCAM-0003"));
    CameraSimulation::AddNetDevice(Net("192.168.7.64", "NETCAM-0007"));
    CameraSimulation::AddNetDevice(Net("192.168.9.65", "NOT-AT-HOST-64"));

    QVector<CameraEntry> found;
    int count = -1;
    ASSERT_TRUE(FindNetworkCameras(&found, &count));

    // The SDK is pointed at the local addresses by their index in turn, one for each of the three
    // networks.
    EXPECT_EQ(Calls("NET_DVR_SetValidIP"), (Strings{"0 false", "1 false", "2 false"}));
    EXPECT_EQ(Calls("NET_DVR_Login_V40"),
              (Strings{"192.168.3.64 8000 admin", "192.168.7.64 8000 admin", "192.168.9.64 8000 admin"}));
    ASSERT_EQ(count, 2);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(std::string(found[0].serial), "NETCAM-0003");
    EXPECT_EQ(std::string(found[1].address), "192.168.7.64");
    // The index counts cameras found. Here it is 1 for the second find.
    EXPECT_EQ(found[1].sdkIndex, 1);
    EXPECT_EQ(found[1].cameraType, CamNetDvr);
    EXPECT_EQ(std::string(gLocalIpTable[1]), "10.1.7.2");
    // Every probe login is given back.
    EXPECT_EQ(CameraSimulation::CallCount("NET_DVR_Logout"), 2);
    // The SDK stays initialised after the probe. Of three logins two succeed, and just those two
    // are logged out again.
    EXPECT_EQ(CameraSimulation::CallCount("NET_DVR_Cleanup"), 0);
}

TEST_F(DiscoveryTest, WebcamsAreTheLinesOfTheCopiedInputTableNamingCameraOrWebcamInAnyCase)
{
    // Three of the five lines count: "Camera", "webcam" and "WEBCAM". The button and the Sysfs
    // line contain neither word in any case.
    workDir.write(QStringLiteral("proc/devices"),
                  "N: Name=\"Power Button\"\nN: Name=\"USB2.0 Camera\"\nN: Name=\"HD webcam C270\"\n"
                  "N: Name=\"Integrated WEBCAM\"\nS: Sysfs=/devices/platform/i8042\n");

    EXPECT_EQ(CountUsbWebcams(), 3);
    // The table is not read in place but from a copy named "devices" in the working directory.
    EXPECT_TRUE(QFile::exists(workDir.filePath(QStringLiteral("devices"))));
}

TEST_F(DiscoveryTest, AFailedCopyOfTheInputTableCountsNoWebcamsEvenWithAnOlderCopyLeft)
{
    RecordingCommandRunner runner;
    // The older copy lists one camera, while the table from SetUp lists none. A count of 1 can
    // thus only come from this file.
    workDir.write(QStringLiteral("devices"), "N: Name=\"USB2.0 Camera\"\n");

    // With a failing exit code the older copy must not be read, since it may describe devices long
    // unplugged.
    runner.exitCode = 1;
    EXPECT_EQ(CountUsbWebcams(), 0);
    // The same file now counts, because the copy is reported as successful. The runner only
    // records the command, so the planted file is still the one that is read.
    runner.exitCode = 0;
    EXPECT_EQ(CountUsbWebcams(), 1);
    EXPECT_EQ(runner.commands.first(), "cp -f " + workDir.filePath(QStringLiteral("proc/devices")) + " .");
}

// ---- Binding by serial ----------------------------------------------------

TEST_F(DiscoveryTest, StoredSerialsBringTheirCamerasToTheFrontInSlotOrder)
{
    struct Case {
        const char* what;
        std::vector<QString> stored;
        Strings found;
        Strings sorted;
    };
    // Bound cameras move to the front in slot order and the rest keep their found order. In the
    // first case slot 0 pulls B forward, slot 1 pulls A behind it, and C remains. In the third,
    // slot 2 is the only bound one, so C lands at position 0, not at 2: the sort leaves no gaps
    // for free slots.
    const Case cases[] = {
        {"B in slot 0, A in slot 1", {"SERIAL-B-000", "SERIAL-A-000"}, {"SERIAL-A-000", "SERIAL-C-000", "SERIAL-B-000"},
         {"SERIAL-B-000", "SERIAL-A-000", "SERIAL-C-000"}},
        {"a serial of no camera", {"0", "SERIAL-X-000"}, {"SERIAL-A-000", "SERIAL-C-000", "SERIAL-B-000"},
         {"SERIAL-A-000", "SERIAL-C-000", "SERIAL-B-000"}},
        {"only slot 2 bound", {"0", "", "SERIAL-C-000"}, {"SERIAL-A-000", "SERIAL-C-000", "SERIAL-B-000"},
         {"SERIAL-C-000", "SERIAL-A-000", "SERIAL-B-000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLists();
        // The stored lists are shorter than eight, so the remaining slots are filled with "0".
        // Otherwise serials of the previous case would take part in the sort.
        for (size_t slot = 0; slot < 8; ++slot)
            gCameraSerials[slot] = slot < c.stored.size() ? c.stored[slot] : QStringLiteral("0");
        for (const std::string& serial : c.found) {
            auto* entry = new CameraEntry;
            entry->cameraType = CamMindVision;
            // The copy stops one short of the array so that its last byte is left for the
            // terminator.
            std::strncpy(entry->serial, serial.c_str(), sizeof entry->serial - 1);
            // The list now owns the entry, and ClearLists frees it in the next pass or in
            // TearDown.
            gCamEntries.append(entry);
        }

        SortCamerasBySerial();

        Strings sorted;
        for (const CameraEntry* e : qAsConst(gCamEntries))
            sorted.push_back(e->serial);
        EXPECT_EQ(sorted, c.sorted);
    }
}

TEST_F(DiscoveryTest, CaptureCamerasAreNeverBoundByFreeSlots)
{
    CameraSimulation::AddMindDevice(Mind("MIND00000001"));
    ListWebcams(2);
    gCameraSerials[0] = QString();  // a slot whose row held no serial
    // The only real binding. It sits behind an empty slot and before a "0" one, so both spellings
    // of a free slot are met during the sort, and neither may pull a webcam ahead of the bound
    // camera.
    gCameraSerials[1] = QStringLiteral("MIND00000001");
    gCameraSerials[2] = QStringLiteral("0");
    gSdkMask = kSdkMindVision | kSdkCapture;

    EnumerateCameras();

    EXPECT_EQ(EntryTypesAndSerials(), (Strings{"6 MIND00000001", "12 webcam0", "12 webcam1"}));
}

// Adds the settings database to the fixture. It works on a temporary copy of the working folder,
// so the rows written by the tests do not reach the original file.
class SerialStoreTest : public DiscoveryTest {
protected:
    void SetUp() override
    {
        DiscoveryTest::SetUp();
        // The connection name is what ties the pieces together: the helpers below look the
        // database up as "dbT".
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbT"));
        db.setDatabaseName(shipped.filePath(QStringLiteral("SN.db")));
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        // The handle returned here is a temporary that is gone at the end of the statement. Qt
        // needs that, as removeDatabase must not meet a handle still in use. The false keeps the
        // lookup from opening the connection again.
        QSqlDatabase::database(QStringLiteral("dbT"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("dbT"));
        DiscoveryTest::TearDown();
    }

    // The view is owned by views, while the host gets a plain pointer at the next free index.
    // Calling this twice fills indexes 0 and 1 and leaves gCameraCount at 2.
    void AddView(const char* serial)
    {
        CameraEntry entry;
        entry.cameraType = CamMindVision;
        std::strncpy(entry.serial, serial, sizeof entry.serial - 1);
        views.push_back(std::make_unique<CammerWidgetBase>(nullptr, entry));
        host.cammerWidgets[gCameraCount++] = views.back().get();
    }

    // Updates an existing row and does not insert one. If the row were missing the statement would
    // still succeed without changing anything, and Rows would then report "<missing>".
    static void SetRow(int slot, const QString& value)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbT")));
        q.prepare(QStringLiteral("update sysparam set value = ? where name = ?"));
        q.addBindValue(value);
        q.addBindValue(QStringLiteral("serialNB%1").arg(slot));
        ASSERT_TRUE(q.exec());
    }

    static QStringList Rows()
    {
        QStringList rows;
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbT")));
        for (int slot = 0; slot < 8; ++slot) {
            q.prepare(QStringLiteral("select value from sysparam where name = ?"));
            q.addBindValue(QStringLiteral("serialNB%1").arg(slot));
            // An absent row gets its own text, so it cannot be mistaken for a freed slot, which
            // reads "0".
            rows << (q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<missing>"));
        }
        return rows;
    }

    // Destroyed with the fixture object, which is after TearDown, so the database is closed before
    // its folder goes away.
    TempWorkDir shipped{TempWorkDir::CopyOfWorkingFolder};
};

TEST_F(SerialStoreTest, ViewSerialsAreStoredInTheSlotsChosenOnTheRenumberingScreen)
{
    // A leftover in a slot that no current view uses. Saving has to free it, or the old camera
    // would stay bound to slot 5.
    SetRow(5, QStringLiteral("FORMER-CAMERA-5"));
    AddView("SERIAL-AAA-01");
    AddView("SERIAL-BBB-02");
    // The two views swap places: view 0 goes to slot 1 and view 1 to slot 0.
    gCameraOrder[0] = 1;
    gCameraOrder[1] = 0;

    SaveCameraSerialNumbers(false);

    EXPECT_EQ(Rows(), (QStringList{"SERIAL-BBB-02", "SERIAL-AAA-01", "0", "0", "0", "0", "0", "0"}));
    // The serials in memory follow the rows, so a sort in the same run already uses the new
    // binding.
    EXPECT_EQ(gCameraSerials[0], "SERIAL-BBB-02");
    // The records number the slots from 1, while the row names and arrays number them from 0.
    EXPECT_EQ(host.records, (QStringList{"Save SN 1: SERIAL-BBB-02", "Save SN 2: SERIAL-AAA-01"}));
}

TEST_F(SerialStoreTest, ClearingFreesAllEightRowsAndRecordsNothingWithoutViews)
{
    // All eight rows start out with a serial, so a row that is skipped would show in the
    // comparison.
    for (int slot = 0; slot < 8; ++slot)
        SetRow(slot, QStringLiteral("STORED-SERIAL-%1").arg(slot));

    SaveCameraSerialNumbers(true);

    EXPECT_EQ(Rows(), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_TRUE(host.records.isEmpty());
}

// ---- Loss and restart -----------------------------------------------------

// One camera family as the loss tests drive it.
struct Family {
    const char* name;
    // Limits the search to this family, so that Start can expect exactly one camera.
    int mask;
    // Adds one device and returns its id.
    std::function<int(DiscoveryTest*)> add;
    // Takes the device away or gives it back.
    std::function<void(DiscoveryTest*, int id, bool present)> setPresent;
    // Makes its open fail from now on (0: opens again).
    std::function<void(DiscoveryTest*, int id, int error)> failOpen;
};

// Drives one camera through loss and return. The using lines make two protected helpers public
// because the Family functions are not members and call them through a pointer to this class.
class CameraLossTest : public DiscoveryTest {
public:
    using DiscoveryTest::ListWebcams;
    using DiscoveryTest::MapWebcam;

    // Where the pictures of the next device added come from.
    CameraSimulation::FrameSource frames;

protected:
    // Finds the family's one camera and opens its view.
    CammerWidgetBase* Start(const Family& f)
    {
        // The frame source must be set before this call, since the device takes its copy of frames
        // when it is added.
        deviceId = f.add(this);
        gSdkMask = f.mask;
        EnumerateCameras();
        MakeViews();
        // Opening writes records of its own. They are dropped here so that the tests can compare
        // the loss records from the first one on.
        host.records.clear();
        // A null result covers both a wrong number of cameras and one that was found but did not
        // open. The view stays owned by the fixture.
        return gCameraCount == 1 && host.cameraOpened[0] ? views[0].get() : nullptr;
    }

    QStringList LossRecords() const { return host.records.filter(QStringLiteral("Camera Lost")); }
    // The restart attempts as the 500 ms timer makes them, closer together,
    // until no camera is lost or 5 s have passed.
    static void RetryUntilNoCameraIsLost()
    {
        // Bounds the loop, so a camera that does not return leaves gCameraLost set for the
        // caller's check instead of hanging the test.
        QDeadlineTimer deadline(5000);
        while (gCameraLost && !deadline.hasExpired()) {
            RetryLostCameras();
            QThread::msleep(20);
        }
    }

    // What the family's add function returned. For the capture family it is 0, and its other
    // functions ignore it.
    int deviceId = 0;
};

// The device with the test's frame source.
template <typename Device>
Device Framed(Device device, DiscoveryTest* t)
{
    // The cast holds only because the families are used from CameraLossTest tests. With a plain
    // DiscoveryTest the object would have no frames member to read.
    device.frames = static_cast<CameraLossTest*>(t)->frames;
    return device;
}

// SetVanished takes the opposite sense of present, hence the negation here and in the next two
// families.
const Family kMindFamily{
    "MindVision", kSdkMindVision,
    [](DiscoveryTest* t) { return CameraSimulation::AddMindDevice(Framed(Mind("MIND00000001"), t)); },
    [](DiscoveryTest*, int id, bool present) { CameraSimulation::SetVanished(id, !present); },
    [](DiscoveryTest*, int id, int error) { CameraSimulation::SetOpenFailure(id, error); }};

const Family kHikFamily{
    "Hikrobot", kSdkHikrobot,
    [](DiscoveryTest* t) { return CameraSimulation::AddMvsDevice(Framed(Hik("HIK000000001"), t)); },
    [](DiscoveryTest*, int id, bool present) { CameraSimulation::SetVanished(id, !present); },
    [](DiscoveryTest*, int id, int error) { CameraSimulation::SetOpenFailure(id, error); }};

// There is no way given to make its open fail. Calling the empty function would throw, so the test
// of failed reopens leaves this family out.
const Family kNetFamily{"network", kSdkNetCamera,
                        [](DiscoveryTest* t) {
                            CameraSimulation::SetLocalAddresses({"192.168.3.10"});
                            return CameraSimulation::AddNetDevice(Framed(Net("192.168.3.64", "NETCAM-0001"), t));
                        },
                        [](DiscoveryTest*, int id, bool present) { CameraSimulation::SetVanished(id, !present); },
                        nullptr};

// A capture camera consists of two independent parts: the line in the input table says that it is
// there, and the mapped picture sequence lets it open. Presence changes only the first and an open
// failure only the second.
const Family kCaptureFamily{
    "capture", kSdkCapture,
    [](DiscoveryTest* t) {
        static_cast<CameraLossTest*>(t)->ListWebcams(1);
        static_cast<CameraLossTest*>(t)->MapWebcam(0);
        return 0;
    },
    [](DiscoveryTest* t, int, bool present) { static_cast<CameraLossTest*>(t)->ListWebcams(present ? 1 : 0); },
    [](DiscoveryTest* t, int, int error) {
        // Only zero or not zero matters here. The error number itself is not passed on, unlike in
        // the SDK families.
        if (error)
            CameraSimulation::MapCaptureDevice(0, "");
        else
            static_cast<CameraLossTest*>(t)->MapWebcam(0);
    }};

TEST_F(CameraLossTest, ARemovedCameraIsLostWithTheClampHeldUntilItIsBackAndRestarted)
{
    for (const Family* f : {&kMindFamily, &kHikFamily, &kNetFamily, &kCaptureFamily}) {
        SCOPED_TRACE(f->name);
        TearDown();
        SetUp();
        CammerWidgetBase* view = Start(*f);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->StartGrab());

        f->setPresent(this, deviceId, false);
        // The device is already gone at this point, so the check finds it missing and closes the
        // view.
        CheckCameraLost(0, true);

        EXPECT_EQ(host.records, QStringList{"The 1th Camera Lost, 1"});
        EXPECT_EQ(gCameraLost, 1);
        // The holds add up over the test: 1 at the loss, 2 after the tick that finds nothing, 3
        // after the tick that restarts the camera, and no more after that.
        EXPECT_EQ(host.clampHolds, 1);
        EXPECT_FALSE(host.cameraOpened[0]);
        EXPECT_FALSE(view->cameraOk);
        EXPECT_TRUE(warnBox->isVisible());
        EXPECT_EQ(warnBox->message, gLangText[39][1]);

        // A second loss while the first is handled is not counted again.
        CheckCameraLost(0, true);
        // The running count is what the record prints as "1th". Counting the same loss again would
        // shift the numbers of later records.
        EXPECT_EQ(gCameraLossCount, 1);
        EXPECT_EQ(LossRecords().size(), 1);

        // Every tick while it is missing holds the clamp and tries again.
        EXPECT_TRUE(RetryLostCameras());
        EXPECT_EQ(host.clampHolds, 2);
        EXPECT_FALSE(host.cameraOpened[0]);
        EXPECT_EQ(gCameraLost, 1);

        f->setPresent(this, deviceId, true);
        EXPECT_TRUE(RetryLostCameras());

        // The tick that succeeds also holds the clamp and returns true. Only the tick after it
        // returns false.
        EXPECT_EQ(host.clampHolds, 3);
        EXPECT_TRUE(host.cameraOpened[0]);
        EXPECT_EQ(gCameraLost, 0);
        EXPECT_EQ(host.records.last(), "Camera Restart");
        EXPECT_EQ(LossRecords().size(), 1);
        EXPECT_FALSE(warnBox->isVisible());
        EXPECT_TRUE(host.supervisionRunning);
        std::vector<unsigned char> frame;
        // StartGrab is not called again in this test: a view that was grabbing when it was lost
        // delivers again after the restart.
        EXPECT_TRUE(WaitForFrame(*view, &frame));

        // Once it is back the tick goes on as usual.
        EXPECT_FALSE(RetryLostCameras());
        EXPECT_EQ(host.clampHolds, 3);
    }
}

TEST_F(CameraLossTest, ALossWhileDetectionIsStoppedLeavesTheOutputsButTheTickStillHoldsTheClamp)
{
    ASSERT_NE(Start(kMindFamily), nullptr);
    host.detectionStopped = true;

    CameraSimulation::SetVanished(deviceId, true);
    CheckCameraLost(0, true);

    EXPECT_EQ(gCameraLost, 1);
    // The loss is registered and the view closed, but with detection stopped the clamp is left
    // alone. The first hold comes from the tick, which does not look at that flag.
    EXPECT_EQ(host.clampHolds, 0);
    EXPECT_FALSE(host.cameraOpened[0]);
    EXPECT_TRUE(RetryLostCameras());
    EXPECT_EQ(host.clampHolds, 1);
}

TEST_F(CameraLossTest, ACameraWhoseDeviceIsBackButDoesNotReopenStaysLostWithTheClampHeld)
{
    // The network family is missing because it has no failOpen function.
    for (const Family* f : {&kMindFamily, &kHikFamily, &kCaptureFamily}) {
        SCOPED_TRACE(f->name);
        TearDown();
        SetUp();
        CammerWidgetBase* view = Start(*f);
        ASSERT_NE(view, nullptr);
        f->setPresent(this, deviceId, false);
        CheckCameraLost(0, true);
        ASSERT_EQ(gCameraLost, 1);

        f->failOpen(this, deviceId, -5);
        f->setPresent(this, deviceId, true);
        EXPECT_TRUE(RetryLostCameras());

        EXPECT_FALSE(host.cameraOpened[0]);
        EXPECT_EQ(gCameraLost, 1);
        EXPECT_EQ(host.clampHolds, 3);  // at the loss, by the tick, at the failed reopen
        // The failed reopen is counted as a loss of its own, which is where the "2th" comes from.
        EXPECT_EQ(LossRecords(), (QStringList{"The 1th Camera Lost, 1", "The 2th Camera Lost, 1"}));
        EXPECT_FALSE(host.records.contains(QStringLiteral("Camera Restart")));
        EXPECT_TRUE(warnBox->isVisible());

        // Retried every tick, recorded once.
        EXPECT_TRUE(RetryLostCameras());
        EXPECT_EQ(gCameraLost, 1);
        // A tick with a failing open holds twice, once for the tick and once for the failure: 3 +
        // 2 = 5. The records stay at two.
        EXPECT_EQ(host.clampHolds, 5);
        EXPECT_EQ(LossRecords().size(), 2);

        f->failOpen(this, deviceId, 0);
        EXPECT_TRUE(RetryLostCameras());
        EXPECT_TRUE(host.cameraOpened[0]);
        EXPECT_EQ(gCameraLost, 0);
        EXPECT_EQ(host.records.last(), "Camera Restart");
    }
}

struct SizeChangeCase {
    const char* what;
    const Family* family;
    // Pixels added to the size the camera had when it was lost. A 0 leaves that side unchanged.
    int extraWidth, extraHeight;
};

TEST_F(CameraLossTest, ACameraThatComesBackAtAnotherSizeStaysLostAndKeepsItsFrameSize)
{
    // Its buffers, templates and ROIs are those of the size it had: one
    // side changed alone is as much another size as both.
    const SizeChangeCase cases[] = {
        {"MindVision, both", &kMindFamily, 16, 16},   {"MindVision, width only", &kMindFamily, 16, 0},
        {"MindVision, height only", &kMindFamily, 0, 16}, {"Hikrobot, both", &kHikFamily, 16, 16},
        {"Hikrobot, width only", &kHikFamily, 16, 0}, {"Hikrobot, height only", &kHikFamily, 0, 16},
    };
    for (const SizeChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        gLensOptimize = 0;  // the MindVision picture is the whole sensor
        CammerWidgetBase* view = Start(*c.family);
        ASSERT_NE(view, nullptr);
        // Kept from before the loss, as the refused reopen must leave all three values in the view
        // untouched.
        const int width = view->imageWidth, height = view->imageHeight, bytes = view->frameBytes;
        c.family->setPresent(this, deviceId, false);
        CheckCameraLost(0, true);
        ASSERT_EQ(gCameraLost, 1);

        // Changed while the device is away, so the new size is first seen by the restart attempt.
        CameraSimulation::SetSensorSize(deviceId, width + c.extraWidth, height + c.extraHeight);
        c.family->setPresent(this, deviceId, true);
        EXPECT_TRUE(RetryLostCameras());
        EXPECT_FALSE(host.cameraOpened[0]);
        EXPECT_EQ(gCameraLost, 1);
        // A refused size costs the same holds as a failed open: at the loss, by the tick, and at
        // the refusal.
        EXPECT_EQ(host.clampHolds, 3);
        EXPECT_EQ(view->imageWidth, width);
        EXPECT_EQ(view->imageHeight, height);
        EXPECT_EQ(view->frameBytes, bytes);
        EXPECT_FALSE(host.records.contains(QStringLiteral("Camera Restart")));

        CameraSimulation::SetSensorSize(deviceId, width, height);
        EXPECT_TRUE(RetryLostCameras());
        EXPECT_TRUE(host.cameraOpened[0]);
        EXPECT_EQ(gCameraLost, 0);
        // Needed here because the view was not grabbing when it was lost, so the restart has
        // nothing to resume.
        ASSERT_TRUE(view->StartGrab());
        std::vector<unsigned char> frame;
        EXPECT_TRUE(WaitForFrame(*view, &frame));
        EXPECT_EQ(static_cast<int>(frame.size()), bytes);
    }
}

TEST_F(CameraLossTest, ACameraKeptLostRecordsItsFailureOncePerLossAndItsReturnOnce)
{
    // Retried on every lost-camera tick (twice a second), a camera whose
    // open fails or that comes back at another size must not write a
    // record each time.
    const auto retryTenTimes = [this] {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(RetryLostCameras());
    };
    gLensOptimize = 0;
    CammerWidgetBase* view = Start(kMindFamily);
    ASSERT_NE(view, nullptr);
    const int width = view->imageWidth, height = view->imageHeight;

    // The second round shows that the once-only rule starts afresh with a new loss. The numbers
    // run on: round 1 records losses 1 and 2, round 2 records 3 and 4.
    for (int loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        host.records.clear();
        CameraSimulation::SetVanished(deviceId, true);
        CheckCameraLost(0, true);
        CameraSimulation::SetOpenFailure(deviceId, -5);
        CameraSimulation::SetVanished(deviceId, false);
        retryTenTimes();
        EXPECT_EQ(gCameraLost, 1);
        // Ten attempts leave three records: the loss, the SDK's error, and the failed reopen
        // counted as a loss.
        EXPECT_EQ(host.records, (QStringList{QStringLiteral("The %1th Camera Lost, 1").arg(2 * loss - 1),
                                             "Mind Fail = -5",
                                             QStringLiteral("The %1th Camera Lost, 1").arg(2 * loss)}));

        CameraSimulation::SetOpenFailure(deviceId, 0);
        EXPECT_TRUE(RetryLostCameras());
        EXPECT_EQ(gCameraLost, 0);
        // Skips the three records checked above, so only what the successful attempt wrote is
        // compared.
        EXPECT_EQ(host.records.mid(3), (QStringList{"Mind Open 1 = 0", "Camera Restart"}));
    }

    // Back at another size: the SDK opens it, the monitor keeps it closed;
    // no "Mind Open" until it is kept.
    host.records.clear();
    CameraSimulation::SetVanished(deviceId, true);
    CheckCameraLost(0, true);
    CameraSimulation::SetSensorSize(deviceId, width + 16, height);
    CameraSimulation::SetVanished(deviceId, false);
    retryTenTimes();
    EXPECT_EQ(gCameraLost, 1);
    // Only two records this time. The SDK's open succeeds, so there is no "Mind Fail" line, and
    // the numbers continue from the four losses above.
    EXPECT_EQ(host.records, (QStringList{"The 5th Camera Lost, 1", "The 6th Camera Lost, 1"}));
    CameraSimulation::SetSensorSize(deviceId, width, height);
    EXPECT_TRUE(RetryLostCameras());
    EXPECT_EQ(host.records.mid(2), (QStringList{"Mind Open 1 = 0", "Camera Restart"}));
}

TEST_F(CameraLossTest, AFrameSourceThatBlocksHoldsUpNeitherTheLossCheckNorTheFrameHandOver)
{
    // A FIFO in place of the camera's image file holds the read of its next
    // picture. Meanwhile the GUI thread's loss check enumerates the family's
    // devices, finds the camera there but silent and takes it as lost, and
    // the cycle's frame hand-over goes on; neither waits for the read. The
    // camera's first frame after the read ends the loss.
    for (const Family* f : {&kMindFamily, &kHikFamily, &kNetFamily}) {
        SCOPED_TRACE(f->name);
        TearDown();
        SetUp();
        // With an external trigger a silent camera would not count as lost, and the check below
        // would find nothing.
        live.externalTrigger = 0;
        BlockingImageFile file(workDir.filePath(QStringLiteral("picture.png")), 90);
        // Set before Start, which hands the source to the device. It is replaced in each pass
        // because the file lives only that long.
        frames = file.Source();
        CammerWidgetBase* view = Start(*f);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->StartGrab());
        std::vector<unsigned char> frame;
        ASSERT_TRUE(WaitForFrame(*view, &frame));
        // Blocked only after a first frame has arrived, so the camera is known to deliver and its
        // silence afterwards is due to the held read.
        ASSERT_TRUE(file.Block());

        CheckCameraLost(0, true);
        TakeFrame(*view, &frame);

        // Had the watchdog ended the read, the two calls above might have returned only because of
        // that, and the test would prove nothing.
        EXPECT_FALSE(file.ReleasedByWatchdog());
        EXPECT_EQ(gCameraLost, 1);
        EXPECT_EQ(host.clampHolds, 1);
        // Unlike a removed camera, a silent one is still listed, so its view stays open while it
        // counts as lost.
        EXPECT_TRUE(host.cameraOpened[0]);
        EXPECT_EQ(LossRecords().size(), 1);
        EXPECT_TRUE(RetryLostCameras());
        EXPECT_EQ(gCameraLost, 1);
        // The read has to end before the retries start, as only a new frame can end this loss.
        file.Release();
        RetryUntilNoCameraIsLost();
        EXPECT_EQ(gCameraLost, 0);
        EXPECT_EQ(host.records.last(), "Camera Restart");
        EXPECT_EQ(LossRecords().size(), 1);
    }
}

// A camera that stops delivering while its device stays listed (a stream
// that stopped, a cable half out) cannot be judged: it is lost as a gone
// one is, until it delivers again, once whatever the attempts between. A
// capture device without frames is taken as gone. With the cameras waiting
// for an external trigger a pause is the machine's: no loss.
TEST_F(CameraLossTest, ACameraWithoutFramesIsLostUntilItDeliversUnlessItWaitsForATrigger)
{
    struct Case {
        const Family* family;
        int externalTrigger;
        bool lost;
    };
    const Case cases[] = {{&kMindFamily, 0, true},  {&kHikFamily, 0, true},  {&kNetFamily, 0, true},
                          {&kMindFamily, 1, false}, {&kHikFamily, 1, false}, {&kNetFamily, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family->name) + (c.externalTrigger ? ", external trigger" : ""));
        TearDown();
        SetUp();
        live.externalTrigger = c.externalTrigger;
        CammerWidgetBase* view = Start(*c.family);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->StartGrab());
        std::vector<unsigned char> frame;
        ASSERT_TRUE(WaitForFrame(*view, &frame));
        CameraSimulation::SetFramesStopped(deviceId, true);
        // Leaves time for a frame already under way to arrive. The TakeFrame that follows removes
        // it, so the loss check does not take an old picture for a sign of life.
        QThread::msleep(100);
        TakeFrame(*view, &frame);

        CheckCameraLost(0, true);

        EXPECT_EQ(gCameraLost, c.lost ? 1 : 0);
        EXPECT_EQ(LossRecords().size(), c.lost ? 1 : 0);
        EXPECT_EQ(host.clampHolds, c.lost ? 1 : 0);
        // The view's own flag follows the loss even though the device stays listed.
        EXPECT_EQ(view->cameraOk, !c.lost);
        if (!c.lost)
            continue;
        // Every attempt while it is silent holds the clamp and records
        // nothing more; its first frame ends the loss.
        for (int attempt = 0; attempt < 4; ++attempt)
            EXPECT_TRUE(RetryLostCameras());
        EXPECT_EQ(gCameraLost, 1);
        // One hold at the loss and one for each of the four attempts: 1 + 4 = 5.
        EXPECT_EQ(host.clampHolds, 5);
        EXPECT_EQ(LossRecords().size(), 1);
        EXPECT_FALSE(host.records.contains("Camera Restart"));

        CameraSimulation::SetFramesStopped(deviceId, false);
        // Repeated attempts are needed because the first frame comes some time after the camera is
        // released.
        RetryUntilNoCameraIsLost();
        EXPECT_EQ(gCameraLost, 0);
        EXPECT_EQ(host.records.last(), "Camera Restart");
        EXPECT_EQ(LossRecords().size(), 1);
        EXPECT_TRUE(host.cameraOpened[0]);
    }
    // For a capture device the trigger setting makes no difference: the table still lists it, yet
    // without frames it is lost and closed both times.
    for (int externalTrigger : {0, 1}) {
        SCOPED_TRACE(externalTrigger);
        TearDown();
        SetUp();
        live.externalTrigger = externalTrigger;
        ASSERT_NE(Start(kCaptureFamily), nullptr);
        CheckCameraLost(0, true);
        EXPECT_EQ(gCameraLost, 1);
        EXPECT_FALSE(host.cameraOpened[0]);
        EXPECT_EQ(LossRecords().size(), 1);
    }
}

TEST_F(CameraLossTest, ADemoViewIsNeverLost)
{
    // A view of type CamNone has no device behind it, so there is nothing whose absence could be
    // found.
    OpenView(CamNone);

    CheckCameraLost(0, true);

    EXPECT_EQ(gCameraLost, 0);
    EXPECT_TRUE(host.cameraOpened[0]);
    EXPECT_TRUE(host.records.isEmpty());
}

}  // namespace
