/*
 * Runs BringUpProcess on a temporary copy of the working folder and checks the process-wide
 * globals it leaves: the application, log, network client, mutexes, pixmaps and language table.
 * The fixture points the panel device at a path that does not exist, and a recording runner
 * collects the shell commands. Repeated bring-ups in one process keep the objects already there
 * but follow the simulation file anew, which two of the tests rely on. The last test covers the
 * way out, where a call ends the process with a given status.
 */
#include "camerasimulation.h"
#include "globals.h"
#include "langtext.h"
#include "logmanager.h"
#include "mapplication.h"
#include "mindvisionsdk.h"
#include "network.h"
#include "paneldevice.h"
#include "recordingcommandrunner.h"
#include "startup.h"
#include "tempworkdir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPixmap>

#include <string>
#include <vector>

namespace {

// A Qt application object goes on referring to argc and argv, so they live at namespace scope and
// not in a test body.
int gArgc = 1;
char gName[] = "startup_test";
char* gArgv[] = {gName, nullptr};

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opening this path fails, which is why the first test expects a negative gLedFd.
        PanelDevice::SetDevicePathForTest(work.filePath("no-such-led-device"));
        PanelDevice::SetIoPrivilegeCallEnabledForTest(false);
    }
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    RecordingCommandRunner runner;
};

TEST_F(StartUpTest, WithoutPanelDeviceAndWithAPictureMissingEverythingTheMainWindowNeedsExists)
{
    // The picture is removed before the bring-up so that its load fails; slot 3 must then hold a
    // null pixmap, not a null pointer.
    ASSERT_TRUE(QFile::remove(work.filePath("images/buttond.png")));

    BringUpProcess(gArgc, gArgv);

    EXPECT_LT(gLedFd, 0);
    ASSERT_NE(gApplication, nullptr);
    EXPECT_NE(gLogManager, nullptr);
    EXPECT_TRUE(QFileInfo(work.filePath("cnt_net/workspace/LOG")).isDir());
    ASSERT_NE(gNetClient, nullptr);

    ASSERT_NE(gIoMutex, nullptr);
    ASSERT_NE(gResultMutex, nullptr);
    EXPECT_NE(gIoMutex, gResultMutex);
    for (int slot = 0; slot < kCameraSlots; ++slot) {
        ASSERT_NE(gCamMutex[slot], nullptr) << slot;
        EXPECT_FALSE(gFrameReady[slot]) << slot;
        // tryLock proves that the bring-up left the mutex unlocked, and the unlock puts it back
        // for later tests.
        EXPECT_TRUE(gCamMutex[slot]->tryLock()) << slot;
        gCamMutex[slot]->unlock();
    }

    for (int slot = 0; slot < kPixmapSlots; ++slot) {
        ASSERT_NE(gPixmap[slot], nullptr) << slot;
        EXPECT_EQ(gPixmap[slot]->isNull(), slot == 3) << slot;  // buttond.png is missing
    }
    for (int slot = 0; slot < kNavPixmapSlots; ++slot) {
        ASSERT_NE(gNavPixmap[slot], nullptr) << slot;
        EXPECT_FALSE(gNavPixmap[slot]->isNull()) << slot;
    }

    EXPECT_EQ(gLangText[121][1], QStringLiteral("Confirm"));
    // Networking is off in the shipped configuration: both programs are stopped.
    EXPECT_EQ(runner.commands, QStringList({"killall -9 pynet_monitor", "killall -9 hls_avmn"}));
    // The version line is information only and reaches no file.
    EXPECT_FALSE(QFile::exists(work.filePath("cnt_net/workspace/LOG/log.txt")));
}

// The simulation file in the working folder sets the cameras up; without
// it the SDK calls find none, as on a machine without cameras.
TEST_F(StartUpTest, TheSimulationFileInTheWorkingFolderSetsUpTheCameras)
{
    const struct {
        const char* what;
        const char* file;  // null: no file
        bool active;
        std::vector<std::string> serials;
    } cases[] = {
        {"no file", nullptr, false, {}},
        {"two cameras", R"({"mindvision": [{"serial": "SIM-A"}, {"serial": "SIM-B"}]})", true, {"SIM-A", "SIM-B"}},
        {"a malformed file", R"({"mindvision": [{"serial": "SIM-A", "colour": true}]})", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file left by the previous case would otherwise make "no file" style cases see cameras.
        QFile::remove(work.filePath(QString::fromLatin1(CameraSimulation::kSimulationFileName)));
        if (c.file)
            work.write(QString::fromLatin1(CameraSimulation::kSimulationFileName), c.file);

        BringUpProcess(gArgc, gArgv);

        EXPECT_EQ(CameraSimulation::Active(), c.active);
        MindDeviceRecord records[4] = {};
        // Goes in as the capacity of records and comes back as the number of cameras found.
        int count = 4;
        ASSERT_EQ(CameraEnumerateDevice(records, &count), kMindStatusOk);
        std::vector<std::string> serials;
        for (int i = 0; i < count; ++i)
            serials.push_back(records[i].serial);
        EXPECT_EQ(serials, c.serials);
    }
}

TEST_F(StartUpTest, ObjectsThatAlreadyExistAreKept)
{
    // An earlier test in the same process may have created the application already; it is made
    // here only when this test runs first or alone.
    if (!gApplication)
        gApplication = new MApplication(gArgc, gArgv);
    MApplication* application = gApplication;

    BringUpProcess(gArgc, gArgv);
    LogManager* logManager = gLogManager;
    CLS_NETMN* client = gNetClient;
    BringUpProcess(gArgc, gArgv);

    EXPECT_EQ(gApplication, application);
    EXPECT_EQ(gLogManager, logManager);
    EXPECT_EQ(gNetClient, client);
}

TEST(ShutdownTest, ClearIOThreadFlagAndExitEndsTheProcessWithTheGivenStatus)
{
    gIOThreadRunning = true;
    // EXPECT_EXIT runs the statement in a child process, so the test program survives. Two
    // different codes show that the argument is passed on.
    EXPECT_EXIT(ClearIOThreadFlagAndExit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ClearIOThreadFlagAndExit(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
