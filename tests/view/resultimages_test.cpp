/*
 * Checks the path of a result picture from the view that draws it into a shared buffer, through
 * the save request flag, to a JPEG in the folder of its slot. The fixture builds one 320 x 240
 * view, the folders and the buffers, then gives the saving thread a fake clock and a report
 * callback. Most tests set a flag and call SavePass directly, so the pass runs on the test's own
 * thread and files, counters and reports can be compared straight after it. One test starts the
 * real thread instead. Buffers, flags, counters and limits are globals, so tests that loop over
 * cases reset what the previous case left behind.
 */
#include "viewfixture.h"

#include "globals.h"
#include "langtext.h"
#include "network.h"
#include "resultimages.h"
#include "roistore.h"
#include "savefialimagethread.h"
#include "visionlib.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

// Local time that moves only by the pauses the thread takes.
class FakeClock : public ResultImageClock {
public:
    QDateTime Now() override { return now; }
    void Pause(int ms) override
    {
        pauses.push_back(ms);
        // File names carry the time to the second, so they follow from the pauses alone: one pause
        // of 1000 ms turns 10.20.30 into 10.20.31, while 200 ms leaves the name as it was.
        now = now.addMSecs(ms);
    }
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(10, 20, 30));
    std::vector<int> pauses;
};

struct Report {
    QJsonObject info;
    QString path;
};

// Copies the four bytes instead of casting the pointer, so the buffer needs no alignment. The mask
// drops the top byte, which is why expected colours are masked too before they are compared.
QRgb PixelOf(const unsigned char* rgb32, int width, QPoint p)
{
    QRgb value;
    std::memcpy(&value, rgb32 + 4 * (p.y() * width + p.x()), 4);
    return value & 0xFFFFFF;
}

// The limits leave out the grey 100 the frames are filled with, so only drawn marks count as red.
bool IsRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

bool IsGreen(QRgb c)
{
    return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60;
}

// Two cameras' result pictures with their folders below "./alarmimage".
class ResultImages : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        view = AddView(320, 240);
        FillFrame(view, 100);
        std::memset(view->positionedBuffer, 100, size_t(view->frameBytes));
        // Folders and picture buffers are set up after the view exists, since the buffers are
        // sized from the views. A test that adds a view has to call AllocateResultImages again.
        MakeResultFolders(host, 8);
        AllocateResultImages();
        gNgImageLimit = 5;
        gOkImageLimit = 5;
        thread.SetClock(&clock);
        thread.SetReport([this](const QJsonObject& info, const QString& path) { reports.push_back({info, path}); });
    }

    QStringList Files(int camera, int step, int kind) const
    {
        return host.alarmImageDirs[camera][step][kind].entryList({"*.jpg"}, QDir::Files, QDir::Name);
    }
    QString FilePath(int camera, int step, int kind, const QString& name) const
    {
        return QFileInfo(host.alarmImageDirs[camera][step][kind].filePath(name)).absoluteFilePath();
    }
    // Sets the flag under the mutex the running thread shares. Kind 0 is the NG picture and kind 1
    // the OK picture.
    void Request(int camera, int step, int kind)
    {
        QMutexLocker lock(gResultMutex);
        gSaveRequest[camera][step][kind] = true;
    }
    // Old pictures with modification times minutes apart, oldest first.
    void OldPictures(int camera, int step, int kind, const QStringList& names, const QDateTime& newest)
    {
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::black);
        for (int i = 0; i < names.size(); ++i) {
            const QString path = FilePath(camera, step, kind, names[i]);
            ASSERT_TRUE(small.save(path, "JPG"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // The last name gets the newest time and each earlier one a minute less: with seven
            // names the first is 360 seconds older than the last. The order in the list therefore
            // decides the age, whatever the names sort like.
            file.setFileTime(newest.addSecs(60 * (i - names.size() + 1)), QFileDevice::FileModificationTime);
        }
    }

    CammerWidget* view = nullptr;
    FakeClock clock;
    SaveFialImageThread thread;
    std::vector<Report> reports;
};

TEST_F(ResultImages, NgPictureShowsVerdictBoxesOutlinesAndNamesTheFirstFailingRoi)
{
    for (int r = 0; r < 3; ++r)
        AddRect(view, view->activeRois, view->activeMasks, 1, QRect(20 + 100 * r, 120, 60, 40));
    view->roiOk[1][0] = true;
    view->roiOk[1][1] = false;
    view->roiOk[1][2] = false;
    // The first entry holds the number of boxes and the boxes follow from index 1, so a single box
    // goes into slot 1.
    view->alarmBoxes[1][1][0][0] = 1;
    int* box = view->alarmBoxes[1][1][1];
    box[0] = 130, box[1] = 130, box[2] = 141, box[3] = 141;
    view->SaveFailImage(1, 0);

    const unsigned char* picture = gResultImages[0][1][0];
    // The number counts from one: ROI index 1 is the first that failed, so 2 is stored. That
    // leaves 0 free to mean that no ROI is named.
    EXPECT_EQ(gAlarmRoiNo[0][1], 2);
    EXPECT_TRUE(IsGreen(PixelOf(picture, 320, QPoint(20, 140))));   // passed ROI's outline
    EXPECT_TRUE(IsRed(PixelOf(picture, 320, QPoint(120, 140))));    // failed ROI's outline
    EXPECT_TRUE(IsRed(PixelOf(picture, 320, QPoint(130, 135))));    // its alarm box
    EXPECT_TRUE(IsRed(PixelOf(picture, 320, QPoint(140, 135))));
    EXPECT_EQ(PixelOf(picture, 320, QPoint(135, 135)), qRgb(100, 100, 100) & 0xFFFFFF);
    EXPECT_EQ(gResultImages[0][1][1][0], 0);  // the OK picture is untouched

    // A second failing run keeps the first number until the thread saved it.
    view->roiOk[1][1] = true;
    // ROI index 2 is now the first failing one and would give 3. The stored 2 has to stay, because
    // it belongs to the picture still waiting to be saved.
    view->SaveFailImage(1, 0);
    EXPECT_EQ(gAlarmRoiNo[0][1], 2);
}

TEST_F(ResultImages, StampingWritesTheClearMethodAndAdvancesTheResultCode)
{
    const struct {
        int code;
        int after;
        bool stamped;
    } cases[] = {
        {4, 9, true}, {5, 9, true}, {6, 9, true}, {7, 8, true}, {8, 10, true}, {3, 3, false}, {9, 9, false},
    };
    for (const auto& c : cases) {
        // Back to plain grey, or the red stamp of the case before would still be found in the
        // codes that must not stamp.
        std::memset(gResultImages[0][0][0], 100, 4 * size_t(view->pixelCount));
        host.resultCode[0][0] = c.code;
        view->UpdateFailImage(0, 0);
        EXPECT_EQ(host.resultCode[0][0], c.after) << c.code;
        bool red = false;
        for (int i = 0; i < view->pixelCount && !red; ++i)
            red = IsRed(PixelOf(gResultImages[0][0][0], 320, QPoint(i % 320, i / 320)));
        EXPECT_EQ(red, c.stamped) << c.code;
    }
}

TEST_F(ResultImages, PassStoresEachPictureInItsFolderCountsAndReportsIt)
{
    const struct {
        const char* what;
        bool ng, ok;
        int prefix;
        QStringList ngFiles, okFiles;
        int fails, totals;
        int reportedResult;  // -1 none
        std::vector<int> pauses;
    } cases[] = {
        {"NG picture", true, false, 3, {"3_2026-05-01_10.20.30.jpg"}, {}, 1, 1, 0, {200}},
        {"OK picture", false, true, 0, {}, {"2026-05-01_10.20.30.jpg"}, 0, 1, 1, {200}},
        {"re-check passed: both into the NG folder, the OK one reported",
         true,
         true,
         3,
         {"3_2026-05-01_10.20.30.jpg", "3_2026-05-01_10.20.31.jpg"},
         {},
         2,
         2,
         1,
         {1000, 200}},
    };
    for (const auto& c : cases) {
        // The clock is set back for every case, so a file left from the last one would take the
        // name and push the new picture to a suffixed one.
        for (int k = 0; k < 2; ++k)
            for (const QString& f : Files(0, 1, k))
                QFile::remove(FilePath(0, 1, k, f));
        reports.clear();
        clock.pauses.clear();
        clock.now = QDateTime(QDate(2026, 5, 1), QTime(10, 20, 30));
        gFailCount[0] = 0;
        gTotalCount[0] = 0;
        gAlarmRoiNo[0][1] = c.prefix;
        if (c.ng)
            Request(0, 1, 0);
        if (c.ok)
            Request(0, 1, 1);

        // When both kinds are requested, the NG picture is stored at 10.20.30, a pause of 1000 ms
        // follows, and the OK picture gets 10.20.31. Both carry the ROI number 3, so it may be
        // cleared only after the second name is built.
        thread.SavePass();

        EXPECT_EQ(Files(0, 1, 0), c.ngFiles) << c.what;
        EXPECT_EQ(Files(0, 1, 1), c.okFiles) << c.what;
        EXPECT_EQ(gFailCount[0].load(), c.fails) << c.what;
        EXPECT_EQ(gTotalCount[0].load(), c.totals) << c.what;
        EXPECT_EQ(clock.pauses, c.pauses) << c.what;
        EXPECT_FALSE(gSaveRequest[0][1][0] || gSaveRequest[0][1][1]) << c.what;
        // Only a pass that stored an NG picture uses up the ROI number; an OK picture alone leaves
        // it as it was.
        EXPECT_EQ(gAlarmRoiNo[0][1], c.ng ? 0 : c.prefix) << c.what;
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].info, QJsonObject({{"camera", 0}, {"detect", 1}, {"result", c.reportedResult}}))
            << c.what;
        const QStringList& folder = c.ng ? c.ngFiles : c.okFiles;
        EXPECT_EQ(reports[0].path, FilePath(0, 1, c.ng ? 0 : 1, folder.last())) << c.what;
        // Loading the reported file proves that the path leads to a complete picture and not just
        // to a name.
        const QImage saved(reports[0].path);
        EXPECT_EQ(saved.size(), QSize(320, 240)) << c.what;
    }
}

TEST_F(ResultImages, PassTakesPicturesByCameraIndexIntoTheSlotsFolderAndOnlyStepsInUse)
{
    // Camera 1 failed to open: camera 2 sits in slot 1.
    CammerWidget* second = AddView(160, 120, 2);
    AllocateResultImages();
    ASSERT_NE(gResultImages[2][0][0], nullptr);
    EXPECT_EQ(gResultImages[1][0][0], nullptr);
    second->SaveFailImage(0, 0);
    Request(2, 0, 0);
    // The step index equals the count, so it is one past the last step in use. The pass must leave
    // this flag standing, which the last check confirms.
    Request(0, gDetectStepCount, 0);  // beyond the steps in use
    thread.SavePass();
    // Stored in the folder of its screen slot ("camera2").
    EXPECT_TRUE(Files(2, 0, 0).isEmpty());
    ASSERT_EQ(Files(1, 0, 0).size(), 1);
    EXPECT_EQ(QImage(FilePath(1, 0, 0, Files(1, 0, 0)[0])).size(), QSize(160, 120));
    // Counters and reports go by camera index 2, while the folder goes by slot 1; mixing up the
    // two would credit another camera.
    EXPECT_EQ(gFailCount[2].load(), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].info.value("camera").toInt(), 2);
    EXPECT_TRUE(gSaveRequest[0][gDetectStepCount][0]);
}

TEST_F(ResultImages, ExistingPictureOfTheSameNameIsKeptAndTheNewOneGetsASuffix)
{
    const QDateTime now = clock.now;
    // Both the plain name and the one with suffix 1 are taken, so the next free suffix is 2. Two
    // old files and a new one stay below the limit of 5, so pruning does not interfere.
    OldPictures(0, 0, 0, {"2026-05-01_10.20.30.jpg", "2026-05-01_10.20.30_1.jpg"}, now);
    QFile first(FilePath(0, 0, 0, "2026-05-01_10.20.30.jpg"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray evidence = first.readAll();
    first.close();
    ASSERT_FALSE(evidence.isEmpty());
    Request(0, 0, 0);
    thread.SavePass();
    EXPECT_EQ(Files(0, 0, 0), QStringList({"2026-05-01_10.20.30.jpg", "2026-05-01_10.20.30_1.jpg",
                                           "2026-05-01_10.20.30_2.jpg"}));
    QFile old(FilePath(0, 0, 0, "2026-05-01_10.20.30.jpg"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), evidence);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].path, FilePath(0, 0, 0, "2026-05-01_10.20.30_2.jpg"));
}

TEST_F(ResultImages, PruningKeepsTheNewestPicturesUpToTheLimitWithTheNewOne)
{
    // Listed by age, not by name: the file starting with 1_ sorts before the others although it is
    // the fifth oldest. Pruning by name would delete the wrong ones.
    const QStringList old = {"2026-04-01_08.00.00.jpg", "2_2026-04-01_08.00.01.jpg", "2026-04-01_08.00.02.jpg",
                             "2026-04-01_08.00.03.jpg", "1_2026-04-01_08.00.04.jpg", "2026-04-01_08.00.05.jpg",
                             "2026-04-01_08.00.06.jpg"};
    const struct {
        const char* what;
        int limit;
        QDateTime oldNewest;  // the old pictures' times on disk
        // The new picture counts towards the limit. With limit 5, four of the seven old ones stay,
        // which is old.mid(3); with limit 3, two stay; with limit 1, none. In the last case every
        // old file is dated after the new one, which must survive all the same.
        QStringList kept;     // of the old ones
    } cases[] = {
        {"limit 5, seven old", 5, clock.now.addSecs(-3600), old.mid(3)},
        {"limit 1", 1, clock.now.addSecs(-3600), {}},
        {"clock set back: old pictures look newer", 3, QDateTime::currentDateTime().addDays(30), old.mid(5)},
    };
    for (const auto& c : cases) {
        for (const QString& f : Files(0, 0, 0))
            QFile::remove(FilePath(0, 0, 0, f));
        OldPictures(0, 0, 0, old, c.oldNewest);
        gNgImageLimit = c.limit;
        Request(0, 0, 0);
        thread.SavePass();
        QStringList expected = c.kept;
        expected << "2026-05-01_10.20.30.jpg";
        expected.sort();
        EXPECT_EQ(Files(0, 0, 0), expected) << c.what;
    }
}

TEST_F(ResultImages, PictureThatCannotBeWrittenIsNeitherReportedNorPrunedFor)
{
    OldPictures(0, 0, 0, {"2026-04-01_08.00.00.jpg", "2026-04-01_08.00.01.jpg"}, clock.now.addSecs(-60));
    gNgImageLimit = 1;
    // The new picture's name is taken by a folder, and so is the file the
    // next free name would be written through.
    QDir().mkpath(FilePath(0, 0, 0, "2026-05-01_10.20.30.jpg"));
    QDir().mkpath(FilePath(0, 0, 0, "2026-05-01_10.20.30_1.jpg.part"));
    Request(0, 0, 0);
    thread.SavePass();
    EXPECT_TRUE(reports.empty());
    // Files lists plain files only, so the folder that bears a picture's name is not counted here.
    EXPECT_EQ(Files(0, 0, 0).size(), 2);  // both old pictures, although the limit is 1
    EXPECT_EQ(gTotalCount[0].load(), 1);  // the result still counts
}

TEST_F(ResultImages, AlarmPictureIsDroppedWhileTheNetworkingLinkIsDown)
{
    work.write("cnt_net/config.json", R"({"device_worknetfunc": false})");
    CLS_NETMN client;
    gNetClient = &client;
    // This thread gets no report callback, so its report takes the default way to the network
    // client and not into the reports list.
    SaveFialImageThread real;
    real.SetClock(&clock);
    Request(0, 0, 0);
    real.SavePass();
    EXPECT_EQ(Files(0, 0, 0).size(), 1);
    EXPECT_EQ(client.LinkState(), -1);
    EXPECT_EQ(client.reactor->PendingCount(), 0);
    // The client is a local object, so the global pointer has to be cleared before it goes out of
    // scope.
    gNetClient = nullptr;
}

TEST_F(ResultImages, ThreadStoresRequestsUntilItIsStopped)
{
    thread.start();
    Request(0, 0, 1);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        {
            // The lock lives only inside this block. Held over the sleep below, it would keep the
            // thread from taking the request for most of the wait.
            QMutexLocker lock(gResultMutex);
            if (!gSaveRequest[0][0][1])
                break;
        }
        QThread::msleep(5);
    }
    // The folder is read only after the thread has ended, so the count cannot race with a file
    // still being written.
    thread.Stop();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(Files(0, 0, 1).size(), 1);
}

TEST_F(ResultImages, TemplateCaptureMakesTheGrabbedFrameTheStepsReference)
{
    // A row is 320 pixels and the pattern repeats after 200, so neighbouring rows differ and a
    // shifted row would show. Row 1, column 5 is pixel 325 and holds 125.
    for (int i = 0; i < view->pixelCount; ++i)
        view->grabBuffer[i] = static_cast<unsigned char>(i % 200);
    view->SaveReTrainImage(1);
    const QImage file(QStringLiteral("cammer12/template0.bmp"));
    ASSERT_EQ(file.size(), QSize(320, 240));
    EXPECT_EQ(file.depth(), 8);
    EXPECT_EQ(file.constScanLine(1)[5], (320 + 5) % 200);
    EXPECT_EQ(std::memcmp(view->templateImages[1][0], view->grabBuffer, size_t(view->pixelCount)), 0);
    EXPECT_EQ(std::memcmp(view->viewFrame, view->grabBuffer, size_t(view->pixelCount)), 0);
}

}  // namespace
