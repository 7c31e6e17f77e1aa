/*
 * Checks the editor's picture handling: adding, replacing, deleting and browsing templates, and
 * browsing recent NG frames and saved pictures. A test prepares the slot flags, the image buffers
 * and the files separately, since MarkSlots changes only the flags and the count. Buffers are
 * filled with one distinct byte value, so the first byte of viewFrame or of a file is enough to
 * tell which picture arrived. File times are set explicitly, which lets a test decide which file
 * is oldest or newest.
 */
#include "editorfixture.h"

#include <QDateTime>
#include <QDir>

TEST(TemplateNameTest, OnlyPlainNonNegativeNumbersAreSlotNumbers)
{
    // -1 means that the name is not a slot's. The whole name has to fit, so a sign, a space, a
    // further suffix or another extension rules it out, and so does a number too large for an int.
    const std::pair<const char*, int> cases[] = {
        {"template0.bmp", 0},     {"template7.bmp", 7},      {"template12.bmp", 12},
        {"template-5.bmp", -1},   {"template-a.bmp", -1},    {"templateX.bmp", -1},
        {"template.bmp", -1},     {"template3.bmp.bak", -1}, {"template99999999999.bmp", -1},
        {"template 3.bmp", -1},   {"template3.jpg", -1},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(TemplateNumberFromName(name), expected) << name;
}

namespace {

// Writes a file with the given modification time (seconds after a fixed
// start), so that "oldest" is decided by the test.
void WriteAged(const QString& path, int ageOrder, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    // The data is flushed before the time is set, since a write reaching the file later would
    // replace that time with the current one.
    file.flush();
    file.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(ageOrder), QFileDevice::FileModificationTime);
}

QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

}  // namespace

class PictureTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Set after the base SetUp and before a test calls Make, because a view sizes its template
        // slots from this count.
        gTemplateCount = 10;
    }
    // Area setting on the recent-NG page of step 2 of camera 1.
    void OpenOnRecentNg()
    {
        host2.displayState = 3;
        editor->OpenEditor(false);
        editor->SetSourceIndex(2);
    }
    // Resets the step's flags and then sets those listed; files and image buffers are not touched.
    // The count is the length of the list, so a slot must not be listed twice.
    void MarkSlots(CammerWidget* view, int step, std::initializer_list<int> filled)
    {
        std::fill(view->templateValid[step].begin(), view->templateValid[step].end(), 0);
        for (int t : filled)
            view->templateValid[step][t] = 1;
        view->templateCount[step] = int(filled.size());
    }
};

TEST_F(PictureTest, AddingFillsTheLowestFreeSlotAndWaitsForTheCommitToRetrain)
{
    Make(1);
    CammerWidget* view = View(0);
    // Slots 0 to 2 are taken, which makes 3 the lowest free one and template3.bmp the file to
    // expect.
    MarkSlots(view, 1, {0, 1, 2});
    view->recentNgCount[1] = 1;
    std::memset(view->recentNgImages[1][0], 33, size_t(view->frameBytes));
    OpenOnRecentNg();

    QTest::mouseClick(editor->addTempButton, Qt::LeftButton);

    EXPECT_EQ(view->templateCount[1], 4);
    EXPECT_EQ(view->templateValid[1][3], 1);
    std::vector<unsigned char> onDisk(size_t(view->pixelCount));
    ASSERT_TRUE(ReadFrameFile("cammer12/template3.bmp", 160, 120, 1, onDisk.data()));
    EXPECT_EQ(onDisk[0], 33);
    EXPECT_EQ(host2.records, QStringList{"Camerar 1 added a template"});
    // Adding only marks the camera; the empty list of RunAlgorithm calls shows that no training
    // has run yet.
    EXPECT_TRUE(editor->retrainPending[0]);
    EXPECT_TRUE(host2.Calls("RunAlgorithm").isEmpty());
}

namespace {

// One folder state and its outcome: the slot whose file must hold the new picture, the names that
// must have disappeared and the names that must keep their old content.
struct FullCase {
    const char* name;
    QStringList olderFiles;  // oldest first, all older than template0..9
    int written;
    QStringList gone;
    QStringList kept;
};

}  // namespace

TEST_F(PictureTest, AFullStepReplacesItsOldestTemplateButNeverTheReference)
{
    // In the first row template0 is oldest but is the reference, so template4, the next oldest, is
    // replaced. In the second the oldest number, 12, lies above the last slot: that file is
    // removed and the picture goes to slot 9, although template9 is the youngest. In the third the
    // names without a usable number and template00 are passed over, which leaves template6.
    const FullCase cases[] = {
        {"reference oldest", {"template0.bmp", "template4.bmp"}, 4, {}, {"template0.bmp"}},
        {"stray number above the slots", {"template12.bmp"}, 9, {"template12.bmp"}, {"template0.bmp"}},
        {"names without a usable number",
         {"template-5.bmp", "template-a.bmp", "templateX.bmp", "template00.bmp", "template6.bmp"},
         6,
         {},
         {"template-5.bmp", "template-a.bmp", "templateX.bmp", "template00.bmp", "template0.bmp"}},
    };
    Make(1);
    CammerWidget* view = View(0);
    view->recentNgCount[1] = 1;
    std::memset(view->recentNgImages[1][0], 33, size_t(view->frameBytes));
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so files of the case before cannot become the
        // oldest.
        QDir("cammer12").removeRecursively();
        int age = 0;
        for (const QString& name : c.olderFiles)
            WriteAged("cammer12/" + name, age++, "old");
        // Ages from 100 upwards keep these files younger than any in olderFiles, whose ages start
        // at 0. Names listed there are skipped so that their older time is not overwritten.
        for (int t = 0; t < 10; ++t)
            if (!c.olderFiles.contains(QString("template%1.bmp").arg(t)))
                WriteAged(QString("cammer12/template%1.bmp").arg(t), 100 + t, "old");
        MarkSlots(view, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        OpenOnRecentNg();

        QTest::mouseClick(editor->addTempButton, Qt::LeftButton);

        std::vector<unsigned char> onDisk(size_t(view->pixelCount));
        ASSERT_TRUE(ReadFrameFile(QString("cammer12/template%1.bmp").arg(c.written), 160, 120, 1, onDisk.data()));
        EXPECT_EQ(onDisk[0], 33);
        EXPECT_EQ(view->templateCount[1], 10);
        for (const QString& name : c.gone)
            EXPECT_FALSE(QFile::exists("cammer12/" + name)) << name.toStdString();
        for (const QString& name : c.kept) {
            QFile file("cammer12/" + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(file.readAll(), "old") << name.toStdString();
        }
    }
}

TEST_F(PictureTest, AFullStepOfAViewBehindAFailedCameraReplacesInItsOwnFolder)
{
    Make(1, QSize(160, 120), 2);  // slot 0, camera index 2
    CammerWidget* view = View(0);
    view->recentNgCount[1] = 1;
    std::memset(view->recentNgImages[1][0], 33, size_t(view->frameBytes));
    // Both folders get the same files, so a folder chosen by slot number would show up as a change
    // in cammer12. The view has camera index 2 and step index 1, which makes cammer32 the right
    // one.
    for (const char* dir : {"cammer12", "cammer32"}) {
        WriteAged(QString("%1/template12.bmp").arg(dir), 0, "old");
        for (int t = 0; t < 10; ++t)
            WriteAged(QString("%1/template%2.bmp").arg(dir).arg(t), 100 + t, "old");
    }
    MarkSlots(view, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    OpenOnRecentNg();

    QTest::mouseClick(editor->addTempButton, Qt::LeftButton);

    EXPECT_FALSE(QFile::exists("cammer32/template12.bmp"));
    std::vector<unsigned char> onDisk(size_t(view->pixelCount));
    ASSERT_TRUE(ReadFrameFile("cammer32/template9.bmp", 160, 120, 1, onDisk.data()));
    // Ten numbered templates and template12 make 11 files, so none was removed here.
    EXPECT_EQ(onDisk[0], 33);
    // The folder of slot 0's number belongs to another camera: untouched.
    EXPECT_EQ(FilesIn("cammer12").size(), 11);
    QFile other("cammer12/template9.bmp");
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "old");
}

TEST_F(PictureTest, DeleteAllKeepsTheReferenceByItsName)
{
    Make(1);
    for (const char* dir : {"cammer11", "cammer12"})
        for (const char* name : {"template-a.bmp", "template0.bmp", "template1.bmp", "template5.bmp", "templateB"})
            WriteAged(QString("%1/%2").arg(dir, name), 0);
    WriteAged("cammer12/ignorepoint.bmp", 0);
    CammerWidget* view = View(0);
    MarkSlots(view, 1, {0, 1, 5});

    editor->SlotTempDeleteAll();

    // Slots were marked only for step index 1, but the folder of step index 0 is cleared as well.
    // The ignore mask is not a template and stays.
    EXPECT_EQ(FilesIn("cammer11"), QStringList{"template0.bmp"});
    EXPECT_EQ(FilesIn("cammer12"), (QStringList{"ignorepoint.bmp", "template0.bmp"}));
    EXPECT_EQ(view->templateCount[1], 1);
    EXPECT_EQ(std::count(view->templateValid[1].begin(), view->templateValid[1].end(), 1), 1);
    EXPECT_EQ(view->templateValid[1][0], 1);
    EXPECT_TRUE(editor->retrainPending[0]);
    EXPECT_EQ(host2.records, QStringList{"Delete all templates"});
}

TEST_F(PictureTest, DeletingTheShownTemplateShowsTheNextAndRecordsItsNumber)
{
    Make(1);
    CammerWidget* view = View(0);
    MarkSlots(view, 1, {0, 2, 4, 6});
    for (int t : {2, 4, 6})
        std::memset(view->templateImages[1][t], 10 * t, size_t(view->frameBytes));
    WriteAged("cammer12/template4.bmp", 0);
    host2.displayState = 3;
    editor->OpenEditor(false);

    // The editor opens on the reference in slot 0, which cannot be deleted: a message is shown and
    // no question is asked.
    QTest::mouseClick(editor->deleteTempButton, Qt::LeftButton);
    EXPECT_EQ(answer.shown, QStringList{English(68)});

    // Two steps lead from slot 0 over 2 to 4, as empty slots are skipped.
    QTest::mouseClick(editor->nextButton, Qt::LeftButton);
    QTest::mouseClick(editor->nextButton, Qt::LeftButton);
    ASSERT_EQ(view->shownTemplate, 4);
    QTest::mouseClick(editor->deleteTempButton, Qt::LeftButton);

    EXPECT_EQ(answer.asked, QStringList{English(69)});
    EXPECT_EQ(view->templateValid[1][4], 0);
    EXPECT_EQ(view->templateCount[1], 3);
    EXPECT_FALSE(QFile::exists("cammer12/template4.bmp"));
    EXPECT_EQ(view->shownTemplate, 6);
    // 60 is the fill value of slot 6, so the picture on view has changed along with shownTemplate.
    // The record counts from 1 and therefore calls slot 4 the fifth template.
    EXPECT_EQ(view->viewFrame[0], 60);
    EXPECT_EQ(host2.records, QStringList{"Camera 1 has deleted the 5 template "});
    EXPECT_TRUE(editor->retrainPending[0]);
}

TEST_F(PictureTest, BrowsingTemplatesAndRecentNgFramesWrapsAround)
{
    gTemplateCount = 5;
    Make(1);
    CammerWidget* view = View(0);
    MarkSlots(view, 1, {0, 2, 4});
    for (int t = 0; t < 5; ++t)
        std::memset(view->templateImages[1][t], 10 + t, size_t(view->frameBytes));
    view->recentNgCount[1] = 5;  // only three are kept
    for (int i = 0; i < 3; ++i)
        std::memset(view->recentNgImages[1][i], 100 + i, size_t(view->frameBytes));
    host2.displayState = 3;
    editor->OpenEditor(false);

    // Clicks and returns the first byte on view, which names the picture: 10 + t for template slot
    // t and 100 + i for recent frame i.
    auto shownAfter = [&](ColorButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        return int(view->viewFrame[0]);
    };
    EXPECT_EQ(editor->nextButton->text(), English(560));
    EXPECT_EQ(shownAfter(editor->nextButton), 12);
    EXPECT_EQ(shownAfter(editor->nextButton), 14);
    // After slot 4 the next one is slot 0 again; the values 11 and 13 of the empty slots never
    // appear.
    EXPECT_EQ(shownAfter(editor->nextButton), 10);
    EXPECT_EQ(shownAfter(editor->prevButton), 14);

    editor->SetSourceIndex(2);
    EXPECT_EQ(editor->nextButton->text(), English(62));
    EXPECT_EQ(view->viewFrame[0], 100);
    EXPECT_EQ(shownAfter(editor->nextButton), 101);
    EXPECT_EQ(shownAfter(editor->nextButton), 102);
    // The counter says 5, but browsing wraps after the third frame, so it is limited to the frames
    // that are kept.
    EXPECT_EQ(shownAfter(editor->nextButton), 100);
    EXPECT_EQ(shownAfter(editor->prevButton), 102);
}

TEST_F(PictureTest, SavedPicturesAreListedNewestFirstAndBrowsedWithWrapAround)
{
    Make(2);
    const QString ok = "alarmimage/camera2/detect1/OK/";
    QImage picture(8, 6, QImage::Format_RGB32);
    int age = 0;
    for (const char* name : {"2024-03-01_08.00.00", "2024-03-01_09.00.00", "3_2024-03-01_10.00.00"}) {
        picture.fill(QColor(age * 50, 0, 0));
        ASSERT_TRUE(picture.save(ok + name + ".jpg"));
        QFile file(ok + name + ".jpg");
        // ReadWrite opens the file without emptying it, so the picture survives while its time is
        // set.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(age++), QFileDevice::FileModificationTime);
    }
    // The newest file in the folder, yet not a picture: it must neither be counted nor come first.
    WriteAged(ok + "notes.txt", 99);
    host2.displayState = 3;
    host2.currentStep = 0;
    editor->OpenEditor(false);
    // The second camera and step index 0 select the camera2/detect1 folder filled above.
    editor->cameraCombo->setCurrentIndex(1);
    editor->SetSourceIndex(3);

    EXPECT_EQ(editor->recordCamera, 1);
    EXPECT_EQ(editor->recordStep, 0);
    EXPECT_EQ(editor->recordCount, 3);
    EXPECT_EQ(editor->recordText, "3_2024-03-01_10.00.00");
    EXPECT_EQ(editor->recordImage.size(), QSize(8, 6));
    QStringList seen;
    // The list starts at the newest picture, so next goes back in time and the third press wraps
    // to the start. One press of prev from there lands on the last entry, index 2.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(editor->nextButton, Qt::LeftButton);
        seen << editor->recordText;
    }
    EXPECT_EQ(seen, (QStringList{"2024-03-01_09.00.00", "2024-03-01_08.00.00", "3_2024-03-01_10.00.00"}));
    QTest::mouseClick(editor->prevButton, Qt::LeftButton);
    EXPECT_EQ(editor->recordIndex, 2);
    EXPECT_EQ(editor->recordText, "2024-03-01_08.00.00");

    // The NG folder of that camera and step is empty: no name is shown.
    editor->SetSourceIndex(4);
    EXPECT_EQ(editor->recordOk, 0);
    EXPECT_EQ(editor->recordCount, 0);
    EXPECT_TRUE(editor->recordText.isEmpty());
    // With no entries there is nothing to wrap around, and the index has to stay 0.
    QTest::mouseClick(editor->nextButton, Qt::LeftButton);
    EXPECT_EQ(editor->recordIndex, 0);
}

TEST_F(PictureTest, TheTemplateTimeCaptionComesFromTheFile)
{
    Make(1);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which turns the fixed start of 8:00 into
    // 09.02.05.
    WriteAged("cammer12/template0.bmp", 3725);
    editor->GetTempTIme(0, 1, 0);
    EXPECT_EQ(gTemplateTimeText, "2024-03-01 09.02.05");
    // Slot 7 has no file, so the caption left by the call before must be cleared.
    editor->GetTempTIme(0, 1, 7);
    EXPECT_TRUE(gTemplateTimeText.isEmpty());
}
