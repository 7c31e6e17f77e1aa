/*
 * Tests how a RoiStore moves between memory and the name/value rows of a camera's SQLite table. A
 * detect row holds one step's ROI count and cavity switches, and a ROI row holds one ROI. Tests
 * write rows directly or through SaveToDb; LoadFromDb then reads them, limits or replaces bad
 * values and fills the view's mask bank. Warnings go to the global gWarnBox, which the fixture
 * points at a recorder so that they can be counted. The fixture also sets the display size,
 * language and database connection, which must be ready before a load.
 */
#include "dialoganswerers.h"
#include "langtext.h"
#include "qtprinters.h"
#include "roistore.h"
#include "tempworkdir.h"
#include "visionlib.h"
#include "warnbox.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <random>

namespace {

// What a camera view hands the store: its scale and its mask bank.
struct View {
    // The two scales differ so that swapped axes show up: a 51 x 51 display rectangle becomes 51 /
    // 0.5 = 102 by 51 / 0.75 = 68.
    float roiScaleX = 0.5f;
    float roiScaleY = 0.75f;
    cv::Mat activeMasks[kDetectSteps][kMaxRois];
};

using Rows = std::map<QString, QString>;

// The table name is put into the text because SQL cannot bind names as values. A failed query
// gives an empty map, and of several rows with one name the last one read stays.
Rows AllRows(const QString& table = "cammer0")
{
    Rows rows;
    QSqlQuery q(QSqlDatabase::database("dbIn"));
    q.exec(QString("select name, value from %1").arg(table));
    while (q.next())
        rows[q.value(0).toString()] = q.value(1).toString();
    return rows;
}

QString Row(const QString& name)
{
    // A row that is absent must be told apart from a row with empty text, hence the marker.
    const Rows rows = AllRows();
    const auto it = rows.find(name);
    return it == rows.end() ? QString("<missing>") : it->second;
}

// The built working folder's PARAM.db, open on "dbIn", on a 1024 x 768 screen.
class RoiStoreTest : public ::testing::Test {
protected:
    // Language texts and gLanguage come first because the tests compare the warning's wording. If
    // the database does not open, warnBox stays null, which TearDown can still delete.
    void SetUp() override
    {
        EnsureWidgetApplication();
        FillLangText();
        gLanguage = 1;
        gShowW = 1024;
        gShowH = 768;
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "dbIn");
        db.setDatabaseName(work.filePath("PARAM.db"));
        ASSERT_TRUE(db.open());
        warnBox = new RecordingWarnBox;
        gWarnBox = warnBox;
    }
    // The global pointer is cleared before the recorder it points to is deleted. Passing false
    // fetches the connection without opening it again, and that handle is gone at the end of its
    // statement, before removeDatabase, which needs the connection to be unused.
    void TearDown() override
    {
        gWarnBox = nullptr;
        delete warnBox;
        QSqlDatabase::database("dbIn", false).close();
        QSqlDatabase::removeDatabase("dbIn");
    }

    // Values are bound by position, so their order must follow the question marks in the
    // statement.
    static bool Exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(QSqlDatabase::database("dbIn"));
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec();
    }
    // Deleting first makes this work whether or not the row exists, and leaves one row of that
    // name.
    static void SetRow(const QString& name, const QString& value, const QString& table = "cammer0")
    {
        Exec(QString("delete from %1 where name = ?").arg(table), {name});
        ASSERT_TRUE(Exec(QString("insert into %1 (name, value) values (?, ?)").arg(table), {name, value}));
    }
    static void DeleteRow(const QString& name) { Exec("delete from cammer0 where name = ?", {name}); }
    // Loading also fills the masks of the fixture's view, which the tests check alongside the
    // store. The store lives on the heap because its fixed arrays are large.
    std::unique_ptr<RoiStore> Loaded(int camera = 0)
    {
        auto store = std::make_unique<RoiStore>(camera);
        store->LoadFromDb(&view);
        return store;
    }

    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    RecordingWarnBox* warnBox = nullptr;
    View view;
};

// A store filled with random ROIs of every known shape within the ranges
// that loading keeps.
std::unique_ptr<RoiStore> RandomStore(unsigned seed)
{
    std::mt19937 random(seed);
    // Both ends are included: in(0, 2) takes the remainder by 3 and gives 0, 1 or 2.
    auto in = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    auto store = std::make_unique<RoiStore>(0);
    int most = 0;
    for (int s = 0; s < kDetectSteps; ++s) {
        // Step 2 is filled to the limit so that the highest ROI index is saved and loaded as well.
        store->roiCount[s] = s == 2 ? kMaxRois : in(0, 12);
        most = std::max(most, store->roiCount[s]);
        for (int& c : store->cavityChecks[s])
            c = in(0, 2);
        for (int r = 0; r < store->roiCount[s]; ++r) {
            // The range takes in negative values and values above 65535, so storing this field in
            // 16 bits would be noticed.
            store->minWH[s][r] = in(-5, 70000);
            store->sensitivity[s][r] = in(0, 255);
            store->area[s][r] = in(0, 100000);
            store->algorithm[s][r] = in(0, 10);
            const int shape = std::array<int, 3>{RoiShapeRect, RoiShapePolygon, RoiShapeCircle}[in(0, 2)];
            store->shapeType[s][r] = shape;
            if (shape == RoiShapeRect) {
                // Coordinates stay within 3 to 1021 and 3 to 765 because loading moves others to
                // those limits, and the round trip would then differ. The corners are drawn
                // independently, so inverted rectangles occur and must survive too.
                store->rects[s][r].rect.setCoords(in(3, 1021), in(3, 765), in(3, 1021), in(3, 765));
            } else if (shape == RoiShapeCircle) {
                RoiCircle& c = store->circles[s][r];
                c.centerX = in(3, 1021);
                c.centerY = in(3, 765);
                c.radius = in(0, 300);
                // Loading limits the inner radius to the outer one, so a larger value would not
                // come back.
                c.innerRadius = in(0, c.radius);
            } else {
                // The first ROI of step 5, if it becomes a polygon, may have up to the full number
                // of points, which tests long rows.
                std::vector<QPoint> points(size_t(in(1, s == 5 && r == 0 ? kMaxPolygonPoints : 40)));
                for (QPoint& p : points)
                    p = QPoint(in(3, 1021), in(3, 765));
                store->polygons[s][r].SetPoints(int(points.size()), points.data());
            }
        }
    }
    // The NG output belongs to the ROI index and is shared by the steps, but it is stored within
    // ROI rows. Indexes at or above the largest count have no row, so a value there would be lost;
    // they stay as they are.
    for (int r = 0; r < most; ++r)
        store->ngOutput[r] = in(0, 3);
    return store;
}

// Compares what the rows hold, not the selection or the derived image geometry: the saved store
// never had its image geometry computed, so operator== would be too strict here. Counts and shape
// types are asserted because the comparisons after them depend on both.
void ExpectSameStoredContent(const RoiStore& a, const RoiStore& b)
{
    EXPECT_TRUE(std::equal(std::begin(a.ngOutput), std::end(a.ngOutput), std::begin(b.ngOutput)));
    for (int s = 0; s < kDetectSteps; ++s) {
        ASSERT_EQ(a.roiCount[s], b.roiCount[s]) << "step " << s;
        EXPECT_TRUE(std::equal(std::begin(a.cavityChecks[s]), std::end(a.cavityChecks[s]), std::begin(b.cavityChecks[s])));
        for (int r = 0; r < a.roiCount[s]; ++r) {
            SCOPED_TRACE(testing::Message() << "step " << s << " ROI " << r);
            EXPECT_EQ(a.minWH[s][r], b.minWH[s][r]);
            EXPECT_EQ(a.sensitivity[s][r], b.sensitivity[s][r]);
            EXPECT_EQ(a.area[s][r], b.area[s][r]);
            EXPECT_EQ(a.algorithm[s][r], b.algorithm[s][r]);
            ASSERT_EQ(a.shapeType[s][r], b.shapeType[s][r]);
            switch (a.shapeType[s][r]) {
            case RoiShapeRect:
                EXPECT_EQ(a.rects[s][r].rect, b.rects[s][r].rect);
                break;
            case RoiShapeCircle:
                EXPECT_EQ(a.circles[s][r].centerX, b.circles[s][r].centerX);
                EXPECT_EQ(a.circles[s][r].centerY, b.circles[s][r].centerY);
                EXPECT_EQ(a.circles[s][r].radius, b.circles[s][r].radius);
                EXPECT_EQ(a.circles[s][r].innerRadius, b.circles[s][r].innerRadius);
                break;
            default:
                EXPECT_EQ(a.polygons[s][r].count, b.polygons[s][r].count);
                EXPECT_EQ(a.polygons[s][r].points, b.polygons[s][r].points);
            }
        }
    }
}

TEST_F(RoiStoreTest, RandomStoresSurviveSaveAndLoad)
{
    // Each seed saves over the rows of the one before, so leftovers from a larger store would be
    // noticed too.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const std::unique_ptr<RoiStore> saved = RandomStore(seed);
        ASSERT_TRUE(saved->SaveToDb());
        const std::unique_ptr<RoiStore> loaded = Loaded();
        ExpectSameStoredContent(*saved, *loaded);
        EXPECT_TRUE(warnBox->shown.isEmpty());
        // Every loaded ROI has the mask its shape builds at the view's scale.
        for (int s = 0; s < kDetectSteps; ++s) {
            for (int r = 0; r < loaded->roiCount[s]; ++r) {
                // The expected mask is built from the loaded shape, which carries the scale given
                // by the view. This checks that each mask landed in the slot of its step and ROI.
                cv::Mat expected;
                if (loaded->shapeType[s][r] == RoiShapeRect)
                    expected = loaded->rects[s][r].CreateMask();
                else if (loaded->shapeType[s][r] == RoiShapeCircle)
                    expected = loaded->circles[s][r].CreateMask();
                else
                    expected = loaded->polygons[s][r].CreateMask();
                const cv::Mat& got = view.activeMasks[s][r];
                // Sizes must agree before the pixels are compared, as OpenCV throws on a mismatch;
                // the check for empty skips the count where there are no pixels.
                ASSERT_EQ(got.size(), expected.size()) << "step " << s << " ROI " << r;
                EXPECT_EQ(got.empty() ? 0 : cv::countNonZero(got != expected), 0);
            }
        }
    }
}

TEST_F(RoiStoreTest, RowsAreWrittenInTheStoredTextFormat)
{
    RoiStore store(0);
    // The count covers four ROIs, one for each known shape and one unknown, so each form of row is
    // written once.
    store.roiCount[0] = 4;
    store.cavityChecks[0][1] = 2;
    store.cavityChecks[0][7] = 2;
    store.minWH[0][0] = 3;
    store.sensitivity[0][0] = 25;
    store.area[0][0] = 100;
    store.shapeType[0][0] = RoiShapeRect;
    store.rects[0][0].rect.setCoords(50, 50, 100, 100);
    store.shapeType[0][1] = RoiShapeCircle;
    store.circles[0][1].centerX = 300;
    store.circles[0][1].centerY = 200;
    store.circles[0][1].radius = 40;
    store.circles[0][1].innerRadius = 10;
    store.shapeType[0][2] = RoiShapePolygon;
    const QPoint points[] = {{100, 100}, {200, 100}, {150, 180}};
    store.polygons[0][2].SetPoints(3, points);
    store.algorithm[0][2] = AlgoSimilarity;
    store.shapeType[0][3] = 3;  // unknown
    store.minWH[0][3] = 7;
    store.ngOutput[3] = 2;
    ASSERT_TRUE(store.SaveToDb());

    // The count comes first, then the eight cavity switches; indexes 1 and 7 were set to 2.
    EXPECT_EQ(Row("detect0"), "4 0 2 0 0 0 0 0 2");
    EXPECT_EQ(Row("detect1"), "0 0 0 0 0 0 0 0 0");
    // The order is minWH, sensitivity, area, algorithm, shape, NG output, point count, then the
    // geometry, here left, top, right and bottom.
    EXPECT_EQ(Row("ROI0-0"), "3 25 100 0 1 0 0 50 50 100 100");
    // Both radii share one number, the inner one in the upper 16 bits: 10 * 65536 + 40 = 655400.
    EXPECT_EQ(Row("ROI0-1"), "0 0 0 0 4 0 0 300 200 655400");
    // The point count 3 is followed by x and y pairs, each with a space after it, so the row ends
    // in a space.
    EXPECT_EQ(Row("ROI0-2"), "0 0 0 6 2 0 3 100 100 200 100 150 180 ");
    // An unknown shape is written up to the NG output, with no point count or geometry. The 2
    // comes from ngOutput[3].
    EXPECT_EQ(Row("ROI0-3"), "7 0 0 0 3 2 ");
}

// One row of the loading table: what to put into the database, how many warnings to expect and
// what to check in the store and the masks.
struct LoadCase {
    const char* name;
    Rows rows;                       // rows of cammer0 set before loading
    std::vector<QString> deleted;    // rows removed before loading
    int warnings;                    // messages the operator sees
    std::function<void(const RoiStore&, const View&)> check;
};

// GoogleTest finds this function by the argument's type and uses it to print a parameter;
// otherwise it would show the bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoiStoreLoad : public RoiStoreTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RoiStoreLoad, FollowsTheLoadingRules)
{
    const LoadCase& c = GetParam();
    // Rows are set before others are removed, and both happen before the load. Rows not mentioned
    // keep what the working folder's copy contains.
    for (const auto& row : c.rows)
        SetRow(row.first, row.second);
    for (const QString& name : c.deleted)
        DeleteRow(name);
    const std::unique_ptr<RoiStore> store = Loaded();
    // The number of warnings is part of each rule, as many repairs are meant to happen silently.
    ASSERT_EQ(warnBox->shown.size(), c.warnings);
    for (const QString& text : warnBox->shown)
        EXPECT_EQ(text, "Camera parameter file error!");
    c.check(*store, view);
}

// Checks the values a ROI gets when its row is missing or holds an unusable polygon. They replace
// the whole row: a polygon row starting 5 6 7 does not keep those numbers.
void ExpectDefaultRoi(const RoiStore& store, const View& view, int s, int r)
{
    EXPECT_EQ(store.shapeType[s][r], RoiShapeRect);
    EXPECT_EQ(store.rects[s][r].rect, QRect(QPoint(50, 50), QPoint(100, 100)));
    EXPECT_EQ(store.minWH[s][r], 3);
    EXPECT_EQ(store.sensitivity[s][r], 25);
    EXPECT_EQ(store.area[s][r], 100);
    EXPECT_EQ(store.algorithm[s][r], 0);
    EXPECT_EQ(store.ngOutput[r], 0);
    // 51 x 51 display pixels at 0.5 x 0.75.
    EXPECT_EQ(view.activeMasks[s][r].size(), cv::Size(102, 68));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RoiStoreLoad,
    ::testing::Values(
        LoadCase{"CountAboveFifty", {{"detect1", "51 1 1 1 1 1 1 1 1"}, {"ROI1-0", "1 2 3 0 1 0 0 10 10 60 60"}}, {}, 1,
                 [](const RoiStore& s, const View&) {
                     // One above the limit of 50 sets the count to 0 with a warning, and the ROI
                     // row is not counted in. The switches after the bad count are still read.
                     EXPECT_EQ(s.roiCount[1], 0);
                     EXPECT_EQ(s.cavityChecks[1][0], 1);
                 }},
        LoadCase{"NegativeCount", {{"detect0", "-1"}, {"detect4", "60"}}, {}, 2,
                 [](const RoiStore& s, const View&) {
                     // Each bad count warns by itself, hence two messages for two steps.
                     EXPECT_EQ(s.roiCount[0], 0);
                     EXPECT_EQ(s.roiCount[4], 0);
                 }},
        LoadCase{"MissingDetectRowIsAdded", {}, {"detect3"}, 0,
                 [](const RoiStore& s, const View&) {
                     // A missing detect row is no error: the load adds it with the text 0, without
                     // the switches, and shows no warning.
                     EXPECT_EQ(s.roiCount[3], 0);
                     EXPECT_EQ(Row("detect3"), "0");
                     for (int c : s.cavityChecks[3])
                         EXPECT_EQ(c, 0);
                 }},
        LoadCase{"CountWithoutCavitySwitches", {{"detect0", "1"}, {"ROI0-0", "9 9 9 1 1 1 0 10 10 60 60"}}, {}, 0,
                 [](const RoiStore& s, const View& v) {
                     // A row holding just the count is valid; the switches it lacks read as 0, and
                     // the step's ROI loads as usual.
                     EXPECT_EQ(s.roiCount[0], 1);
                     for (int c : s.cavityChecks[0])
                         EXPECT_EQ(c, 0);
                     EXPECT_EQ(s.algorithm[0][0], 1);
                     EXPECT_EQ(v.activeMasks[0][0].size(), cv::Size(102, 68));
                 }},
        LoadCase{"PolygonWithoutPoints", {{"detect0", "1"}, {"ROI0-0", "5 6 7 3 2 2 0 "}}, {}, 0,
                 [](const RoiStore& s, const View& v) { ExpectDefaultRoi(s, v, 0, 0); }},
        LoadCase{"PolygonOfTooManyPoints", {{"detect0", "1"}, {"ROI0-0", "5 6 7 3 2 2 9000 10 10 20 20 "}}, {}, 0,
                 [](const RoiStore& s, const View& v) { ExpectDefaultRoi(s, v, 0, 0); }},
        LoadCase{"MissingRoiRow", {{"detect0", "2"}, {"ROI0-0", "1 1 1 1 1 3 0 10 10 60 60"}}, {"ROI0-1"}, 0,
                 [](const RoiStore& s, const View& v) {
                     // The default goes to the ROI without a row and leaves its neighbour with the
                     // values it was stored with.
                     ExpectDefaultRoi(s, v, 0, 1);
                     EXPECT_EQ(s.minWH[0][0], 1);
                 }},
        LoadCase{"CornersOutsideTheDisplay", {{"detect0", "2"}, {"ROI0-0", "1 1 1 0 1 0 0 0 0 5000 5000"},
                                              {"ROI0-1", "1 1 1 0 1 0 0 -40 -7 1022 766"}}, {}, 0,
                 [](const RoiStore& s, const View&) {
                     // Each coordinate is limited by itself to 3 up to the display size minus 3,
                     // so 1022 becomes 1021, 766 becomes 765 and -40 becomes 3.
                     EXPECT_EQ(s.rects[0][0].rect, QRect(QPoint(3, 3), QPoint(1021, 765)));
                     EXPECT_EQ(s.rects[0][1].rect, QRect(QPoint(3, 3), QPoint(1021, 765)));
                 }},
        LoadCase{"PolygonPointsOutsideTheDisplay", {{"detect0", "1"}, {"ROI0-0", "0 0 0 0 2 0 3 -5 2 2000 100 500 9999 "}},
                 {}, 0,
                 [](const RoiStore& s, const View&) {
                     // Limits work per coordinate here too: (2000, 100) keeps its y and (500,
                     // 9999) keeps its x.
                     EXPECT_EQ(s.polygons[0][0].points, (std::vector<QPoint>{{3, 3}, {1021, 100}, {500, 765}}));
                 }},
        LoadCase{"PackedRadii", {{"detect0", "2"}, {"ROI0-0", "0 0 0 0 4 0 0 300 200 655400"},
                                 {"ROI0-1", "0 0 0 0 4 0 0 1 900 3276840"}}, {}, 0,
                 [](const RoiStore& s, const View&) {
                     // 655400 = 10 * 65536 + 40 gives inner radius 10 and radius 40; 3276840 = 50
                     // * 65536 + 40 gives 50 and 40.
                     EXPECT_EQ(s.circles[0][0].radius, 40);
                     EXPECT_EQ(s.circles[0][0].innerRadius, 10);
                     EXPECT_EQ(s.circles[0][1].radius, 40);
                     EXPECT_EQ(s.circles[0][1].innerRadius, 40) << "inner radius 50 is limited to the radius";
                     EXPECT_EQ(s.circles[0][1].centerX, 3);
                     EXPECT_EQ(s.circles[0][1].centerY, 765);
                 }},
        LoadCase{"RingTooLargeForTheDisplay", {{"detect0", "1"}, {"ROI0-0", "0 0 0 0 4 0 0 500 400 -1"}}, {}, 0,
                 [](const RoiStore& s, const View& v) {
                     // In -1 each bit is set, so the lower 16 bits read as 65535. The radius is
                     // kept as stored, and the mask is left empty.
                     EXPECT_EQ(s.circles[0][0].radius, 65535);
                     EXPECT_TRUE(v.activeMasks[0][0].empty()) << "detection reports it instead of allocating it";
                 }},
        LoadCase{"NgOutputOutOfRange", {{"detect0", "2"}, {"ROI0-0", "0 0 0 0 1 7 0 10 10 60 60"},
                                        {"ROI0-1", "0 0 0 0 1 -2 0 10 10 60 60"}}, {}, 0,
                 [](const RoiStore& s, const View&) {
                     // A value out of range becomes 0 and is not moved to the nearest limit: 7
                     // does not turn into 3.
                     EXPECT_EQ(s.ngOutput[0], 0);
                     EXPECT_EQ(s.ngOutput[1], 0);
                 }},
        LoadCase{"NgOutputOfTheLastStepWins", {{"detect0", "1"}, {"ROI0-0", "0 0 0 0 1 2 0 10 10 60 60"},
                                               {"detect5", "1"}, {"ROI5-0", "0 0 0 0 1 3 0 10 10 60 60"}}, {}, 0,
                 [](const RoiStore& s, const View&) { EXPECT_EQ(s.ngOutput[0], 3); }},
        LoadCase{"TextEndsTheNumbers", {{"detect0", "2"}, {"ROI0-0", "3 25 x 7 1 2 0 90 90 200 200"},
                                        {"ROI0-1", "3 25 100 0 1 0 0 50"}}, {}, 0,
                 [](const RoiStore& s, const View&) {
                     // Reading stops at the x, so the fields after it are 0, including the 7, 1
                     // and 2 that follow it in the text.
                     EXPECT_EQ(s.sensitivity[0][0], 25);
                     EXPECT_EQ(s.area[0][0], 0);
                     EXPECT_EQ(s.algorithm[0][0], 0);
                     EXPECT_EQ(s.shapeType[0][0], 0) << "an unknown shape: no geometry read";
                     // Left is the last number present. The other three read as 0 and are then
                     // limited to 3, which leaves an inverted rectangle.
                     EXPECT_EQ(s.rects[0][1].rect, QRect(QPoint(50, 3), QPoint(3, 3))) << "cut short";
                 }}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(RoiStoreTest, UnknownShapeKeepsTheGeometryAndMaskItHad)
{
    SetRow("detect0", "1");
    SetRow("ROI0-0", "0 0 0 0 1 0 0 10 10 60 60");
    RoiStore store(0);
    store.LoadFromDb(&view);
    const QRect rect = store.rects[0][0].rect;
    // Copying a cv::Mat shares its pixels and keeps them alive. The old buffer therefore cannot be
    // freed and given out again at the same address, which makes the pointer comparison below
    // reliable.
    const cv::Mat mask = view.activeMasks[0][0];
    ASSERT_FALSE(mask.empty());

    // The first six numbers still load, but shape 3 has no geometry to read, so the rectangle 200
    // to 300 in this row must be ignored.
    SetRow("ROI0-0", "4 5 6 1 3 1 0 200 200 300 300");
    store.LoadFromDb(&view);
    EXPECT_EQ(store.shapeType[0][0], 3);
    EXPECT_EQ(store.minWH[0][0], 4);
    EXPECT_EQ(store.ngOutput[0], 1);
    EXPECT_EQ(store.rects[0][0].rect, rect);
    EXPECT_EQ(view.activeMasks[0][0].data, mask.data);
}

TEST_F(RoiStoreTest, MissingTableLoadsAnEmptyStore)
{
    // Loading from a missing table is silent and gives steps without ROIs. Saving does not create
    // the table but returns false.
    const std::unique_ptr<RoiStore> store = Loaded(9);
    for (int s = 0; s < kDetectSteps; ++s)
        EXPECT_EQ(store->roiCount[s], 0);
    EXPECT_TRUE(warnBox->shown.isEmpty());
    EXPECT_FALSE(store->SaveToDb());
}

TEST_F(RoiStoreTest, LoadingWithoutAMessageBoxStillClearsTheCount)
{
    // Just the global is cleared; the fixture's own pointer still owns the recorder, so TearDown
    // deletes it as usual.
    gWarnBox = nullptr;
    SetRow("detect2", "99");
    EXPECT_EQ(Loaded()->roiCount[2], 0);
}

TEST_F(RoiStoreTest, SaveDeletesTheRowsOfRemovedRois)
{
    RoiStore store(0);
    store.roiCount[0] = 5;
    for (int r = 0; r < 5; ++r)
        store.shapeType[0][r] = RoiShapeRect;
    ASSERT_TRUE(store.SaveToDb());
    // Going from 5 ROIs to 3 must remove rows 3 and 4 and keep row 2, the last one in use.
    store.roiCount[0] = 3;
    ASSERT_TRUE(store.SaveToDb());
    EXPECT_NE(Row("ROI0-2"), "<missing>");
    EXPECT_EQ(Row("ROI0-3"), "<missing>");
    EXPECT_EQ(Row("ROI0-4"), "<missing>");

    // With the step full, the highest row is index 49 and none is left over to delete.
    store.roiCount[1] = kMaxRois;
    ASSERT_TRUE(store.SaveToDb());
    EXPECT_NE(Row("ROI1-49"), "<missing>");
    EXPECT_EQ(Row("detect1").section(' ', 0, 0), "50");
}

TEST_F(RoiStoreTest, NgOutputIsWrittenIntoEveryStepOfItsIndex)
{
    // There is one NG output per ROI index, so index 0 of steps 0 and 3 must carry the same value.
    // Field 5, counted from 0, is its place in the row.
    RoiStore store(0);
    store.roiCount[0] = 1;
    store.roiCount[3] = 1;
    store.shapeType[0][0] = store.shapeType[3][0] = RoiShapeRect;
    store.ngOutput[0] = 2;
    ASSERT_TRUE(store.SaveToDb());
    EXPECT_EQ(Row("ROI0-0").section(' ', 5, 5), "2");
    EXPECT_EQ(Row("ROI3-0").section(' ', 5, 5), "2");
}

// A statement failing half-way (here a trigger; on the machine a full disk
// or a power cut) must leave the old rows, never a mix.
TEST_F(RoiStoreTest, SaveIsAllOrNothing)
{
    std::unique_ptr<RoiStore> store = RandomStore(4);
    store->roiCount[0] = 2;
    ASSERT_TRUE(store->SaveToDb());
    const Rows before = AllRows();

    // In SQLite raise(abort) undoes just the failing statement and leaves the transaction open, so
    // SaveToDb must itself roll back what it wrote before.
    ASSERT_TRUE(Exec("create trigger refuse before insert on cammer0 when new.name = 'ROI6-3' "
                     "begin select raise(abort, 'disk full'); end"));
    store->roiCount[0] = 1;
    store->roiCount[6] = 5;
    // These changes to ROI0-0, the count of step 0 and the count of step 6 would show in the rows
    // if part of the save were kept.
    store->minWH[0][0] += 1;
    for (int r = 0; r < 5; ++r)
        store->shapeType[6][r] = RoiShapeRect;
    // With its row gone, ROI6-3 has to be inserted, which fires the trigger. The comparison
    // snapshot is taken after this deletion, as the deletion itself is not part of the save.
    DeleteRow("ROI6-3");
    const Rows withoutRow = AllRows();
    EXPECT_FALSE(store->SaveToDb());
    EXPECT_EQ(AllRows(), withoutRow);
    EXPECT_EQ(withoutRow.at("ROI0-0"), before.at("ROI0-0"));
}

TEST_F(RoiStoreTest, SaveWithoutTheDatabaseFails)
{
    // The connection stays registered but closed, so the failure has to come back as a return
    // value.
    QSqlDatabase::database("dbIn", false).close();
    EXPECT_FALSE(RoiStore(0).SaveToDb());
}

TEST_F(RoiStoreTest, WholeStoresCopyAndCompare)
{
    const std::unique_ptr<RoiStore> active = RandomStore(5);
    // Copied straight into a heap object, which must start out equal to its source.
    auto edited = std::make_unique<RoiStore>(*active);
    EXPECT_TRUE(*edited == *active);
    for (int s = 0; s < kDetectSteps; ++s)
        for (int r = 0; r < active->roiCount[s]; ++r)
            if (active->shapeType[s][r] == RoiShapePolygon) {
                // Changes one point of the first polygon found. The copy must then differ while
                // the active store keeps its point, and assigning the active store back must
                // restore equality.
                edited->polygons[s][r].points[0] += QPoint(1, 0);
                EXPECT_TRUE(*edited != *active);
                EXPECT_NE(active->polygons[s][r].points[0], edited->polygons[s][r].points[0]) << "a deep copy";
                *edited = *active;
                EXPECT_TRUE(*edited == *active);
                edited->polygons[s][r].SetSelected(true);
                EXPECT_TRUE(*edited != *active) << "the selection is part of the record";
                return;
            }
    // Reached when the loop finds no polygon, so the test cannot pass without having checked
    // anything.
    FAIL() << "the random store has no polygon";
}

// Sixteen stores exist with eight cameras; their polygons hold only the
// points in use.
TEST_F(RoiStoreTest, EmptyStoreIsSmall)
{
    // sizeof counts the fixed arrays but not the points that the polygons' vectors hold on the
    // heap. At this bound, sixteen stores take less than 16 * 512 KB = 8 MB before their points.
    EXPECT_LT(sizeof(RoiStore), 512u * 1024u);
}

}  // namespace
