/*
 * Checks how an ROI edit becomes change records, database rows and retraining. The first half
 * compares two plain stores, before and after, through RoiChangeRecords and SameStoredRois, with
 * no editor involved. The second half drives the editor: a test changes editRois, presses
 * endSetButton, and looks at the question asked, the active store, the rows and the detector
 * masks. Clearing detectMask beforehand makes retraining visible, because a mask that is filled
 * again shows that it ran.
 */
#include "editorfixture.h"

#include "detectalgorithm.h"

#include <QSqlQuery>

namespace {

// Two stores of camera 1 on a standard machine, for the records alone.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillLangText();
        gLanguage = 1;
        param.machineType = 0;
        gSystemParam = &param;
        gDetectStepCount = 2;
    }
    // The parameters belong to the fixture, so the global pointer must not outlive it.
    void TearDown() override { gSystemParam = nullptr; }

    // Appends at the step's current count and returns the new index. Records number ROIs from 1,
    // so index 3 is reported as area 4.
    static int AddRect(RoiStore& st, int step, QRect rect, int algorithm, int minWH, int sensitivity, int area)
    {
        const int r = st.roiCount[step]++;
        st.rects[step][r].rect = rect;
        st.shapeType[step][r] = RoiShapeRect;
        st.algorithm[step][r] = algorithm;
        st.minWH[step][r] = minWH;
        st.sensitivity[step][r] = sensitivity;
        st.area[step][r] = area;
        return r;
    }
    QStringList Records(bool* positioning = nullptr)
    {
        // A fresh flag on each call means the caller's variable is overwritten with true or false
        // and never keeps an earlier answer.
        bool flag = false;
        const QStringList out = RoiChangeRecords(before, after, &flag);
        if (positioning)
            *positioning = flag;
        return out;
    }

    SystemParam param;
    RoiStore before{0};
    RoiStore after{0};
};

// In these tests step index 1 is reported as Mold and step index 0 as Prod. The stores are made
// for camera index 0, which the text calls camera 1.
const QString kMold = "Detection Mold of camera 1 ";
const QString kProd = "Detection Prod of camera 1 ";
constexpr int kSpotMinWH = (200 << 8) | 20;  // maximum gray 200 (high byte), minimum 20 (low byte)

}  // namespace

TEST_F(RecordTest, AddedRoisAreRecordedWithTheirNumberAndDescription)
{
    for (int i = 0; i < 3; ++i)
        AddRect(before, 1, QRect(10 + 100 * i, 10, 50, 50), AlgoDefect, 3, 30, 50);
    after = before;
    AddRect(after, 1, QRect(400, 10, 50, 50), AlgoDefect, 3, 30, 50);
    // Added after the other ROI but expected first, since records go by step. For a spot ROI the
    // text takes the minimum area from sensitivity (100), the maximum area from area (5000), and
    // both gray limits from the two bytes of minWH.
    AddRect(after, 0, QRect(400, 10, 50, 50), AlgoSpot, kSpotMinWH, 100, 5000);
    EXPECT_EQ(Records(), (QStringList{
                             kProd + "Added rectangular  area 1, function is Spot Detection, the minimum gradation is "
                                     "20,the maximum gradation is 200, the minimum area is 100,the maximum area is 5000",
                             kMold + "Added rectangular  area 4, function is Defect Detection,the sensitivity is 30,, "
                                     "the filter size is 3, the alarm area is 50",
                         }));
}

TEST_F(RecordTest, DeletedRoisAreRecordedByTheirOldShapeAndKind)
{
    for (int i = 0; i < 4; ++i)
        AddRect(before, 1, QRect(10 + 100 * i, 10, 50, 50), i == 3 ? AlgoPosition : AlgoDefect, 3, 30, 50);
    after = before;
    // Lowering the count is all that a deletion needs here; the entries at index 2 and 3 stay in
    // the arrays but no longer count. They are reported as areas 3 and 4, and the second, a
    // positioning ROI, raises the flag.
    after.roiCount[1] = 2;
    bool positioning = false;
    EXPECT_EQ(Records(&positioning), (QStringList{kMold + "Deleted rectangular  area 3, function is Defect",
                                                  kMold + "Deleted rectangular  area 4, function is Position"}));
    EXPECT_TRUE(positioning);
}

namespace {

// One ROI before and after an edit. The three numbers mean different things by kind, for example
// area is the maximum area of a spot but the accuracy of a positioning ROI. The move shifts the
// new rectangle and leaves its size alone.
struct ChangeCase {
    const char* name;
    int oldKind, oldMinWH, oldSensitivity, oldArea;
    int newKind, newMinWH, newSensitivity, newArea;
    QPoint move;
    QString expected;  // after the header; empty: no record
};

}  // namespace

TEST_F(RecordTest, ChangedRoisRecordWhatChanged)
{
    const QString moved = ",Detection position has been modified";
    // When the kind changes, the raw numbers are reported without unpacking: a spot's minWH of
    // (200 << 8) | 20 appears as 51220. When a spot stays a spot, its bytes are compared
    // separately, so (200 << 8) | 35 reports only the minimum going from 20 to 35.
    const ChangeCase cases[] = {
        {"moved defect", AlgoDefect, 3, 30, 50, AlgoDefect, 3, 30, 50, {20, 0},
         "Changed the rectangular  area 1, The function is Defect detection" + moved},
        {"spot to defect with its defaults", AlgoSpot, kSpotMinWH, 100, 5000, AlgoDefect, 3, 30, 50, {},
         "Changed the rectangular  area 1, Changing the function from Spot Detto Defect detection, Changing the "
         "sensitivity  from 100 to 30, Changing the area  from 5000 to 50, Changing the minimun size from 51220 to 3"},
        {"spot minimum gray", AlgoSpot, kSpotMinWH, 100, 5000, AlgoSpot, (200 << 8) | 35, 100, 5000, {},
         "Changed the rectangular  area 1, The function is Spot detection , Changing the minimum gradation from 20 "
         "to 35"},
        {"spot maximum gray and area", AlgoSpot, kSpotMinWH, 100, 5000, AlgoSpot, (180 << 8) | 20, 100, 6000, {},
         "Changed the rectangular  area 1, The function is Spot detection \uFF0C"
         "Changing the maximum gradation from 200 to 180, Changing the maximum area from 5000 to 6000"},
        {"position accuracy", AlgoPosition, 60, 5, 80, AlgoPosition, 60, 5, 90, {},
         "Changed the rectangular  area 1, The function is Target positioning , Changing the positioning accuracy "
         "from 80 to 90"},
        {"kind changed, values and place kept", AlgoDefect, 3, 30, 50, AlgoIgnoreArea, 3, 30, 50, {}, ""},
        {"nothing changed", AlgoSpot, kSpotMinWH, 100, 5000, AlgoSpot, kSpotMinWH, 100, 5000, {}, ""},
        {"ignore area moved", AlgoIgnoreArea, 0, 0, 0, AlgoIgnoreArea, 0, 0, 0, {0, 5},
         "Changed the rectangular  area 1, The function is Ignore Area" + moved},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stores start empty for each case; otherwise AddRect would append a second ROI and
        // the numbers would drift.
        before = RoiStore(0);
        after = RoiStore(0);
        AddRect(before, 1, QRect(100, 100, 60, 40), c.oldKind, c.oldMinWH, c.oldSensitivity, c.oldArea);
        AddRect(after, 1, QRect(QPoint(100, 100) + c.move, QSize(60, 40)), c.newKind, c.newMinWH, c.newSensitivity,
                c.newArea);
        const QStringList expected = c.expected.isEmpty() ? QStringList{} : QStringList{kMold + c.expected};
        EXPECT_EQ(Records(), expected);
    }
}

TEST_F(RecordTest, SelectionFlagsAndUnusedSlotsAreNotChanges)
{
    AddRect(before, 1, QRect(100, 100, 60, 40), AlgoDefect, 3, 30, 50);
    after = before;
    after.rects[1][0].selected = true;
    after.rects[1][0].moveDx = 12;
    after.circles[1][0].radius = 99;  // the shape in use is the rectangle
    after.algorithm[1][7] = AlgoSpot;  // beyond the step's count
    after.rects[0][3].rect = QRect(1, 2, 3, 4);
    // Full equality does see these differences. SameStoredRois is the narrower comparison: it
    // passes over selection state, the shape not in use and entries beyond the step's count.
    ASSERT_NE(before, after);
    EXPECT_TRUE(SameStoredRois(before, after));
    EXPECT_TRUE(Records().isEmpty());

    after.ngOutput[0] = 2;
    EXPECT_FALSE(SameStoredRois(before, after));
    // The copy undoes the ngOutput change, so cavityChecks is the only difference left to detect.
    after = before;
    after.cavityChecks[1][3] = 2;
    EXPECT_FALSE(SameStoredRois(before, after));
}

TEST_F(RecordTest, PositioningRoisAddedOrChangedAskForPositionTraining)
{
    bool positioning = false;
    AddRect(after, 0, QRect(10, 10, 50, 50), AlgoPosition, 3, 30, 50);
    EXPECT_EQ(Records(&positioning),
              QStringList{kProd + "Added rectangular  area 1, function is Target Position,the search speed is 30, the "
                                  "positioning accuracy is 50, the least match is 3"});
    EXPECT_TRUE(positioning);

    // Starting from equal stores makes the move the only change, so the flag has to come from a
    // changed positioning ROI and not from an added one.
    before = after;
    after.rects[0][0].rect.translate(5, 0);
    Records(&positioning);
    EXPECT_TRUE(positioning);

    before = RoiStore(0);
    after = RoiStore(0);
    AddRect(before, 0, QRect(10, 10, 50, 50), AlgoDefect, 3, 30, 50);
    after = before;
    after.sensitivity[0][0] = 31;
    // The flag still holds true from the call before; a changed defect ROI must turn it to false.
    Records(&positioning);
    EXPECT_FALSE(positioning);
}

// The commit through the editor -------------------------------------------------------

namespace {

// Reads one value from the table of the first camera. The marker text for a row that is not there
// keeps it apart from a row with an empty value; a query that fails gives the marker too.
QString DbRow(const QString& name)
{
    QSqlQuery q(QSqlDatabase::database("dbIn"));
    q.prepare("select value from cammer0 where name = ?");
    q.addBindValue(name);
    q.exec();
    return q.next() ? q.value(0).toString() : QString("<missing>");
}

}  // namespace

TEST_F(EditorTest, EndSetRecordsSavesAndRetrainsTheChangedCamera)
{
    Make(2);
    host2.displayState = 3;
    editor->OpenEditor(true);
    CammerWidget* view = View(0);
    AddDisplayRect(*view->editRois, 1, QRect(100, 100, 200, 120));
    // Both masks are emptied so that the checks after the commit can tell which camera was trained
    // again.
    view->detector->detectMask[1] = cv::Mat();
    View(1)->detector->detectMask[1] = cv::Mat();

    QTest::mouseClick(editor->endSetButton, Qt::LeftButton);

    EXPECT_EQ(answer.asked, QStringList{English(72)});
    EXPECT_EQ(host2.records,
              QStringList{kMold + "Added rectangular  area 1, function is Defect Detection,the sensitivity is 30,, "
                                  "the filter size is 3, the alarm area is 50"});
    EXPECT_EQ(*view->activeRois, *view->editRois);
    EXPECT_EQ(DbRow("detect1").section(' ', 0, 0), "1");
    // The row name holds the step and the ROI index. The values begin with minWH, sensitivity and
    // area, and end with inclusive corners: 100 + 200 - 1 = 299 and 100 + 120 - 1 = 219.
    EXPECT_EQ(DbRow("ROI1-0"), "3 30 50 0 1 0 0 100 100 299 219");
    EXPECT_FALSE(view->detector->detectMask[1].empty());
    // The camera without changes is not retrained.
    EXPECT_TRUE(View(1)->detector->detectMask[1].empty());
    EXPECT_FALSE(editor->retrainPending[0]);
}

TEST_F(EditorTest, NoKeepsTheEditAsksAgainLaterAndStillRetrainsMarkedTemplates)
{
    Make(1);
    RaiseAlarm(1, {0});
    editor->SetSourceIndex(0);
    CammerWidget* view = View(0);
    AddDisplayRect(*view->editRois, 1, QRect(100, 100, 200, 120));
    editor->retrainPending[0] = true;
    view->detector->detectMask[1] = cv::Mat();

    // The reply is No for the first question. The edit then stays in editRois and nothing is
    // stored, yet the template mark set above still causes training and is cleared.
    answer.answers = {false};
    QTest::mouseClick(editor->endSetButton, Qt::LeftButton);
    EXPECT_EQ(answer.asked.size(), 1);
    EXPECT_EQ(view->activeRois->roiCount[1], 0);
    EXPECT_EQ(view->editRois->roiCount[1], 1);
    EXPECT_TRUE(host2.records.isEmpty());
    EXPECT_EQ(DbRow("ROI1-0"), "<missing>");
    EXPECT_FALSE(view->detector->detectMask[1].empty());
    EXPECT_FALSE(editor->retrainPending[0]);

    editor->SetSourceIndex(0);
    // The kept edit still differs from the active store, so the question comes again, and this
    // time the edit is taken over.
    QTest::mouseClick(editor->endSetButton, Qt::LeftButton);
    EXPECT_EQ(answer.asked.size(), 2);
    EXPECT_EQ(view->activeRois->roiCount[1], 1);
}

TEST_F(EditorTest, AnEditThatOnlyTouchedSelectionsCommitsWithoutAQuestion)
{
    Make(1);
    // The ROI goes into the active store before the editor opens, so it is part of the starting
    // state and not a change. What is touched afterwards is a selection flag and entry 5, beyond
    // the count of one.
    AddDisplayRect(*View(0)->activeRois, 1, QRect(100, 100, 200, 120));
    host2.displayState = 3;
    editor->OpenEditor(true);
    View(0)->editRois->rects[1][0].SetSelected(true);
    View(0)->editRois->algorithm[1][5] = AlgoSpot;
    QTest::mouseClick(editor->endSetButton, Qt::LeftButton);
    EXPECT_TRUE(answer.asked.isEmpty());
    EXPECT_TRUE(host2.records.isEmpty());
}

TEST_F(EditorTest, SharedMouldParametersAreMirroredIntoBothStores)
{
    param.syncMoldParams = 1;
    Make(1);
    host2.displayState = 3;
    host2.currentStep = 0;
    editor->OpenEditor(true);
    ASSERT_EQ(host2.editStep, 0);
    CammerWidget* view = View(0);
    AddDisplayRect(*view->editRois, 0, QRect(100, 100, 200, 120));
    QTest::mouseClick(editor->endSetButton, Qt::LeftButton);
    EXPECT_EQ(view->activeRois->roiCount[1], 1);
    EXPECT_EQ(view->activeRois->rects[1][0].rect, QRect(100, 100, 200, 120));
    EXPECT_EQ(view->editRois->roiCount[1], 1);
    // This comes first because two rows that are both missing would compare as equal in the next
    // check.
    EXPECT_NE(DbRow("ROI0-0"), "<missing>");
    EXPECT_EQ(DbRow("ROI1-0"), DbRow("ROI0-0"));
    // The mirrored copy in step 1 adds a row but no record of its own.
    EXPECT_EQ(host2.records.size(), 1);
}
