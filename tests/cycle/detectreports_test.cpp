// The GUI half with the main window's services: its operation record, the
// networking client and the temperature history in a real
// "TemperatureData.db".
#include "detectfixture.h"
#include "mainwindowbase.h"
#include "mainwindowdetectservices.h"
#include "network.h"
#include "tablerows.h"
#include "tempworkdir.h"
#include "temperaturechartdata.h"
#include "temperaturechartwidget.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QVariant>

namespace {

// Big enough for the 20 x 20 box at (4, 4) that RunStepOn uses for its ROIs.
const cv::Size kSize(64, 48);
constexpr int kStep = 1;

class RecordingMainWindow : public MainWindowBase {
public:
    void InsertRecord(const QString& text) override { records << text; }
    QStringList records;
};

// Each test calls RunStepOn once, which runs a real DetectAlgorithm on one step, then checks the
// globals, the recorded texts and the database rows it left behind.
class DetectReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureWidgetApplication();
        // QFile::copy does not overwrite, so a TemperatureData.db already in the folder fails the
        // set-up here and the test body is skipped.
        ASSERT_TRUE(QFile::copy("TemperatureDataNULL.db", "TemperatureData.db"));
        gMainWindowBase = &mainWindow;
    }
    void TearDown() override
    {
        // mainWindow is a member and dies after TearDown, so the global pointer must be cleared
        // first.
        gMainWindowBase = nullptr;
        // The engine makes these on first use; the next test starts without.
        delete gTemperatureChartData;
        gTemperatureChartData = nullptr;
        // Connection names are process-wide. Qt expects nothing to use a connection when it is
        // removed, so this follows the delete above.
        QSqlDatabase::removeDatabase(QStringLiteral("Temperature"));
        delete gNetClient;
        gNetClient = nullptr;
    }

    // Camera index 2: temperature ROIs 0 and 2 (reading 25.5 degrees), a
    // white area between them and a temperature ROI without a mask.
    void RunStepOn(int cameraType)
    {
        view = std::make_unique<TestView>(kSize, 2);
        view->cameraType = cameraType;
        // In hundredths of a degree: 2550 is stored as 25.5 in the history.
        view->temperatureReading = 2550;
        const cv::Rect box(4, 4, 20, 20);
        view->AddRect(kStep, box, AlgoTemperature, 0, 20, 40);
        view->AddRect(kStep, box, AlgoWhiteArea, 0, 100, 100);
        view->AddRect(kStep, box, AlgoTemperature, 0, 20, 40);
        // The fourth rectangle on a fresh view, so its index is 3; releasing its mask makes the
        // run report an error.
        const int broken = view->AddRect(kStep, box, AlgoTemperature, 0, 20, 40);
        view->activeMasks[kStep][broken].release();
        engine = std::make_unique<DetectAlgorithm>(view->activeRois, view.get());
        engine->services = DefaultDetectServices();
        engine->Detect(kStep);
    }

    std::vector<QSqlRecord> Rows(const QString& table) { return TableRows("TemperatureData.db", table); }

    // Declared first, so it is destroyed last, after the engine and view. The engine in turn goes
    // before the view whose ROIs it was given.
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    EngineSettings settings;
    RecordingMainWindow mainWindow;
    std::unique_ptr<TestView> view;
    std::unique_ptr<DetectAlgorithm> engine;
};

TEST_F(DetectReportsTest, NetworkCameraSamplesGoToHistoryAndRunErrorToOperationRecord)
{
    RunStepOn(8);

    // 2 is the camera index and 1 the step.
    EXPECT_EQ(mainWindow.records, QStringList{"REG RUN ERROR = 2, 1, -1"});
    EXPECT_FALSE(view->cameraOk);
    EXPECT_EQ(view->roiValue[kStep][0], 2550);

    ASSERT_NE(gTemperatureChartData, nullptr);
    ASSERT_NE(gTemperatureChartWidget, nullptr);
    // Keys are step and ROI index, not a running count: the white area at index 1 leaves a gap
    // between D1_T0 and D1_T2.
    const TemperatureCurves& curves = gTemperatureChartData->livePoints.at(2);
    ASSERT_EQ(curves.value("D1_T0").size(), 1);
    EXPECT_DOUBLE_EQ(curves.value("D1_T0")[0].y(), 25.5);
    EXPECT_EQ(curves.value("D1_T2").size(), 1);
    EXPECT_TRUE(curves.value("D1_T3").isEmpty());

    // Table names count from 1, so camera index 2 writes to camera3.
    const std::vector<QSqlRecord> rows = Rows("camera3");
    ASSERT_EQ(rows.size(), 1u);
    const QSqlRecord& row = rows[0];
    EXPECT_GT(row.value("insertTime").toLongLong(), 0);
    EXPECT_EQ(row.value("D1Time").toLongLong(), row.value("insertTime").toLongLong());
    EXPECT_DOUBLE_EQ(row.value("D1T0").toDouble(), 25.5);
    EXPECT_DOUBLE_EQ(row.value("D1T2").toDouble(), 25.5);
    // ROIs without a sample stay NULL rather than 0, which would read as a temperature.
    EXPECT_TRUE(row.value("D1T1").isNull());
    EXPECT_TRUE(row.value("D1T3").isNull());
    EXPECT_TRUE(row.value("D0Time").isNull());
    EXPECT_TRUE(Rows("camera1").empty());
}

TEST_F(DetectReportsTest, OtherCameraTypesTakeNoSamples)
{
    RunStepOn(6);

    // The reading still reaches the ROI value; only the history is left out.
    EXPECT_EQ(view->roiValue[kStep][0], 2550);
    EXPECT_EQ(gTemperatureChartData, nullptr);
    EXPECT_TRUE(Rows("camera3").empty());
}

TEST_F(DetectReportsTest, WithoutNetworkLinkNoResultIsListed)
{
    ASSERT_EQ(gNetClient, nullptr);
    RunStepOn(6);

    ASSERT_NE(gNetClient, nullptr);
    // The empty list below only means something while the link is down.
    ASSERT_LT(gNetClient->LinkState(), 1);
    EXPECT_TRUE(gNetClient->roiResults.isEmpty());
}

}  // namespace
