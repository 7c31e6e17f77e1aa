/*
 * Checks the panel's lamp and backlight commands and the mounting of a USB stick without touching
 * real hardware. PanelTest records the command words that would go to the device and gives the
 * code a window to note the screen state in. UsbDiskTest replaces the shell commands by a
 * recording runner with prepared blkid output, and the system's mounts list by a file in its
 * working folder.
 */
#include "globals.h"
#include "mainwindowbase.h"
#include "paneldevice.h"
#include "panellamps.h"
#include "recordingcommandrunner.h"
#include "tempworkdir.h"
#include "testapp.h"
#include "usbdisk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PanelDevice::SetCommandRecorderForTest([this](unsigned long word) { sent.push_back(word); });
        gMainWindowBase = &window;
    }
    void TearDown() override
    {
        // The recorder holds a pointer to this fixture, so it is taken out before the fixture goes
        // away.
        PanelDevice::SetCommandRecorderForTest(nullptr);
        gMainWindowBase = nullptr;
        gLedFd = -1;
    }
    std::vector<unsigned long> sent;
    MainWindowBase window;
};

TEST_F(PanelTest, LampBitsAreKeptAndSentAsOneByte)
{
    gLedFd = 7;
    SetLedBit(6, 0);
    SetLedBit(7, 1);
    SetLedBit(4, 2);  // only the lowest bit of the value counts
    // The lamp byte is the lowest byte of the word. Clearing bit 6 gives 0xBF, bit 7 is on already
    // so the same byte is sent again, and clearing bit 4 gives 0xAF.
    EXPECT_EQ(sent, (std::vector<unsigned long>{0x5A0180BFUL, 0x5A0180BFUL, 0x5A0180AFUL}));
    EXPECT_EQ(gLedBits, 0xAF);
}

TEST_F(PanelTest, WithoutTheDeviceNothingIsSentButTheStateStillFollows)
{
    gLedFd = -1;
    gLedBits = 0xFF;
    SetLedBit(5, 0);
    SetBacklight(false);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(gLedBits, 0xDF);
    EXPECT_EQ(window.screenOff, 1);
    SetBacklight(true);
    EXPECT_EQ(window.screenOff, 0);
}

TEST_F(PanelTest, BacklightCommandsGoToTheDevice)
{
    gLedFd = 3;
    SetBacklight(false);
    SetBacklight(true);
    EXPECT_EQ(sent, (std::vector<unsigned long>{0x5A018A00UL, 0x5A018B00UL}));
}

class UsbDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        SetProcMountsPathForTest(work.filePath("mounts"));
    }
    void TearDown() override { SetProcMountsPathForTest("/proc/mounts"); }
    void Mounts(const QByteArray& text) { work.write("mounts", text); }
    TempWorkDir work;
    RecordingCommandRunner runner;
};

TEST_F(UsbDiskTest, TheFirstStickOffTheSystemDiskIsMounted)
{
    runner.outputs["blkid"] = "/dev/sda1: UUID=\"a\" TYPE=\"ext4\"\n"
                              "/dev/sda2: UUID=\"b\" TYPE=\"vfat\"\n"
                              "/dev/sdb1: LABEL=\"STICK\" TYPE=\"vfat\"\n";
    // The file stays as it is during the test, so this one line both causes the umount and
    // confirms the new mount.
    Mounts("/dev/sdb1 /mnt vfat rw 0 0\n");
    EXPECT_EQ(MountUsbDisk(), "/mnt");
    // "/mnt" was mounted once already: one umount before the mount.
    EXPECT_EQ(runner.commands, QStringList({"blkid", "umount /mnt", "mount /dev/sdb1 /mnt"}));
}

TEST_F(UsbDiskTest, NoStickIsFoundBeforeTheSystemDiskIsKnown)
{
    // A stick listed before the ext4 partition, a system disk without a stick, and no output at
    // all: each ends after blkid.
    const struct {
        const char* blkid;
    } cases[] = {
        {"/dev/sdb1: TYPE=\"vfat\"\n/dev/sda1: TYPE=\"ext4\"\n"},
        {"/dev/sda1: TYPE=\"ext4\"\n/dev/sda2: TYPE=\"ntfs\"\n"},
        {""},
    };
    for (const auto& c : cases) {
        runner.commands.clear();
        runner.outputs["blkid"] = c.blkid;
        Mounts("");
        EXPECT_EQ(MountUsbDisk(), "") << c.blkid;
        EXPECT_EQ(runner.commands, QStringList({"blkid"})) << c.blkid;
    }
}

TEST_F(UsbDiskTest, EveryMountOnMntIsUndoneAndAMountThatDidNotTakeIsReported)
{
    // The length is given because the text holds a zero byte: 51 bytes before it, the zero itself
    // and 4 bytes after it.
    runner.outputs["blkid"] = QByteArray("/dev/mmcblk0p2: TYPE=\"ext4\"\n/dev/sdc1: TYPE=\"exfat\"\0junk", 56);
    Mounts("/dev/sdx1 /mnt vfat rw 0 0\n/dev/sdy1 /mnt vfat rw 0 0\n");
    EXPECT_EQ(MountUsbDisk(), "");  // the mounts file does not show /dev/sdc1
    EXPECT_EQ(runner.commands, QStringList({"blkid", "umount /mnt", "umount /mnt", "mount /dev/sdc1 /mnt"}));
}

}  // namespace
