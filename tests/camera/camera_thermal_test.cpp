// Thermal camera control: temperature regions, readings, palette and the
// network camera's thermometry settings, against the simulated SDKs.

#include "camerafixture.h"

#include "accesssettings.h"
#include "cameraglobals.h"
#include "thermalcamera.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A view whose active ROIs the test sets.
class ThermalView : public CammerWidgetBase {
public:
    using CammerWidgetBase::CammerWidgetBase;
    // The step indexes the array directly, so a test may only ask for steps 0 to 7. A step the
    // test never filled gives an empty list.
    QVector<ActiveRoi> ActiveStepRois(int step) const override { return rois[step]; }
    QVector<ActiveRoi> rois[8];
};

// Builds a region the way the step parameters store it, with the thermal values packed into fields
// that also hold other bits. Both values have to fit in one byte, or they would spill into the
// neighbouring bits.
ActiveRoi Roi(int algorithm, int shape, int x1, int y1, int x2, int y2, int emissivity = 95, int reflected = 30)
{
    ActiveRoi r;
    r.algorithm = algorithm;
    r.shapeType = shape;
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    // Only the low byte of the first and the second byte of the third
    // parameter carry the thermal values.
    r.minWH = 0x1200 | emissivity;
    // With a reflected temperature of 30 this gives 0x341E07, whose second byte 0x1E is 30 again.
    // The bits around it are deliberately not zero, so code that forgets to mask or shift reads a
    // visibly wrong number. An emissivity of 95 likewise becomes 0x125F in minWH.
    r.area = 0x340000 | reflected << 8 | 0x07;
    return r;
}

// The tests expect only regions with algorithm 9 to reach the camera. The others merely occupy an
// index.
constexpr int kDefect = 0, kTemperature = 9;
constexpr int kRect = 1, kPolygon = 2, kRing = 4;

// Algorithm 9 on a rectangle is the one combination the tests expect to be pushed; a ring or a
// polygon with the same algorithm is skipped.
ActiveRoi Temperature(int x1, int y1, int x2, int y2, int emissivity = 95, int reflected = 30)
{
    return Roi(kTemperature, kRect, x1, y1, x2, y2, emissivity, reflected);
}

ActiveRoi Defect() { return Roi(kDefect, kRect, 0, 0, 10, 10); }

// Keeps its own list of views, because OpenView of the base fixture makes plain views whose
// regions a test cannot set. Each test opens a view, fills its rois, calls ConfigThermalRois and
// then checks the simulated call log, the stored settings or the readings.
class ThermalTest : public CameraTest {
protected:
    // The views go first, while the simulation and the global pointers they may use are still in
    // place; the base class clears only its own list. Tests with several cases also call this by
    // hand, and running it again with no views left does no harm.
    void TearDown() override
    {
        thermalViews.clear();
        CameraTest::TearDown();
    }

    // Does for a ThermalView what OpenView does for a plain view. The view is opened while
    // gCameraCount still names its slot, and the count goes up only afterwards.
    ThermalView* Open(int cameraType, const char* address = "")
    {
        CameraEntry entry;
        entry.cameraType = cameraType;
        std::strncpy(entry.address, address, sizeof entry.address - 1);
        thermalViews.push_back(std::make_unique<ThermalView>(nullptr, entry));
        ThermalView* view = thermalViews.back().get();
        view->OpenCamera();
        host.cammerWidgets[gCameraCount++] = view;
        return view;
    }

    // A thermal network camera at 384 x 288, opened.
    ThermalView* OpenNet(CameraSimulation::NetDevice device = {})
    {
        // The device comes in by value, so a test can preset details such as rule temperatures;
        // address and password are overwritten here in any case.
        device.address = "192.168.1.64";
        device.password = AccessSettings::CameraPassword().toStdString();
        // The id is kept because PushedRules and the tests look up the device's stored settings by
        // it.
        netId = CameraSimulation::AddNetDevice(device);
        NET_DVR_Init();
        ThermalView* view = Open(CamNetDvr, "192.168.1.64");
        // Slot 0 is right only for the first view a test opens.
        EXPECT_TRUE(host.cameraOpened[0]);
        return view;
    }

    // The MindVision thermal model, opened.
    ThermalView* OpenMind(const std::map<std::string, std::string>& replies = {},
                          const std::set<std::string>& failing = {}, const char* product = "MV-GF120-T")
    {
        // The device has to be known to the simulation before EnumerateMind lists it, and listed
        // before the view opens it by its index. The replies are keyed by the full command text,
        // including the number in brackets.
        CameraSimulation::MindDevice device;
        device.productName = product;
        device.serial = "THERMAL00001";
        device.commandReplies = replies;
        device.failingCommands = failing;
        CameraSimulation::AddMindDevice(device);
        EnumerateMind();
        ThermalView* view = Open(CamMindVision);
        EXPECT_TRUE(host.cameraOpened[0]);
        return view;
    }

    // Decodes the rule list last written to the simulated camera. It returns a value, so it cannot
    // use ASSERT and reports a wrong size with EXPECT.
    NetThermRuleList PushedRules() const
    {
        NetThermRuleList rules{};
        const std::vector<unsigned char> bytes = CameraSimulation::NetConfig(netId, kNetCmdSetThermRules);
        EXPECT_EQ(bytes.size(), sizeof rules);
        // Copies no more than either side holds. After a size mismatch the rest of the list stays
        // zero and the test goes on without reading past the bytes.
        std::memcpy(&rules, bytes.data(), std::min(bytes.size(), sizeof rules));
        return rules;
    }

    // Matches by prefix and keeps the log order, so "get_user_roi_" collects position, enable and
    // temperature queries alike, while a longer prefix picks out a single kind.
    static Strings MindCommands(const std::string& prefix)
    {
        Strings out;
        for (const std::string& c : Calls("CameraCommonCall"))
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    std::vector<std::unique_ptr<ThermalView>> thermalViews;
    int netId = 0;
};

TEST_F(ThermalTest, NetworkRulesTakeTheirPositionAndIdFromStepAndIndex)
{
    // Slot 0 belongs to the view opened next; the value comes back below as the distance of the
    // rule.
    live.distance[0] = 7;
    ThermalView* view = OpenNet();
    ASSERT_EQ(view->imageWidth, 384);
    ASSERT_EQ(view->imageHeight, 288);
    // Three defect regions come first so that the temperature region sits at index 3. This shows
    // that the index counts all regions of the step, not just the temperature ones.
    view->rois[0] = {Defect(), Defect(), Defect(), Temperature(101, 50, 140, 91, 95, 30)};
    while (view->rois[0].size() < 10)
        view->rois[0].append(Defect());
    // Index 10 of step 0 would take the rule of step 1's first region.
    view->rois[0].append(Temperature(0, 0, 20, 20));
    // Each step owns ten rules, so index 3 of step 1 lands at position 1 * 10 + 3 = 13, and the
    // ring and the polygon would land at 14 and 15.
    view->rois[1] = {Defect(), Defect(), Defect(), Temperature(10, 20, 110, 220, 90, 25),
                     Roi(kTemperature, kRing, 10, 10, 50, 50), Roi(kTemperature, kPolygon, 10, 10, 50, 50)};
    // Drops the calls made while opening, so that the log below holds only what ConfigThermalRois
    // does.
    CameraSimulation::ClearCallLog();

    view->ConfigThermalRois();

    // The list is read first, changed and written back.
    EXPECT_EQ(Calls("NET_DVR_GetSTDConfig"), Strings{std::to_string(kNetCmdGetThermRules)});
    EXPECT_EQ(Calls("NET_DVR_SetSTDConfig"), Strings{std::to_string(kNetCmdSetThermRules)});
    const NetThermRuleList rules = PushedRules();
    EXPECT_EQ(rules.size, sizeof rules);
    EXPECT_EQ(rules.presetNo, 1);

    const NetThermRule& point = rules.rules[3];
    EXPECT_EQ(point.enabled, 1);
    // Ids start at 1 and positions at 0, so position 3 has id 4.
    EXPECT_EQ(point.ruleId, 4);
    EXPECT_EQ(point.calibrationType, 0);
    EXPECT_STREQ(point.name, "3");
    // The rule holds the centre of the rectangle as a fraction of the image. The halves are whole
    // numbers: (101 + 140) / 2 = 120 and (50 + 91) / 2 = 70.
    EXPECT_FLOAT_EQ(point.point.x, 120 / 384.0f);
    EXPECT_FLOAT_EQ(point.point.y, 70 / 288.0f);
    EXPECT_FLOAT_EQ(point.emissivity, 0.95f);
    EXPECT_FLOAT_EQ(point.reflectiveTemperature, 30.0f);
    EXPECT_EQ(point.reflectiveEnabled, 1);
    EXPECT_EQ(point.distanceUnit, 2);
    EXPECT_FLOAT_EQ(point.distance, 7.0f);

    const NetThermRule& region = rules.rules[13];
    EXPECT_EQ(region.enabled, 1);
    EXPECT_EQ(region.ruleId, 14);
    EXPECT_EQ(region.calibrationType, 1);
    // The name is the index within the step, so this rule and the one at position 3 share a name
    // while their ids differ.
    EXPECT_STREQ(region.name, "3");
    ASSERT_EQ(region.region.pointCount, 4u);
    // The corners run from the top left by way of the top right and bottom right to the bottom
    // left.
    const float corners[4][2] = {{10, 20}, {110, 20}, {110, 220}, {10, 220}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(region.region.points[k].x, corners[k][0] / 384.0f) << k;
        EXPECT_FLOAT_EQ(region.region.points[k].y, corners[k][1] / 288.0f) << k;
    }
    EXPECT_FLOAT_EQ(region.emissivity, 0.90f);
    EXPECT_FLOAT_EQ(region.reflectiveTemperature, 25.0f);

    // Not temperature regions: other algorithms, rings, polygons, and an
    // index past the step's ten rules.
    for (int position : {0, 1, 2, 10, 14, 15})
        EXPECT_EQ(rules.rules[position].enabled, 0) << position;
}

TEST_F(ThermalTest, NetworkReadingIsTheRuleTemperatureOfStepAndIndexTimes100)
{
    CameraSimulation::NetDevice device;
    // Rule id 14 is step 1, index 3: 1 * 10 + 3 + 1. The three values are maximum, minimum and
    // average, as the readings below show.
    device.ruleTemperatures[14] = {41.7f, 20.2f, 30.9f};
    ThermalView* view = OpenNet(device);
    CameraSimulation::ClearCallLog();

    // The fraction is dropped before the multiplication: 41.7 becomes 41 and then 4100, not 4170.
    // Selector 1 asks for the maximum, 0 for the minimum and 3 for the average.
    EXPECT_EQ(view->GetRoiTemperature(1, 3, 1), 4100);
    EXPECT_EQ(view->GetRoiTemperature(1, 3, 0), 2000);
    EXPECT_EQ(view->GetRoiTemperature(1, 3, 3), 3000);
    EXPECT_EQ(Calls("NET_DVR_GetDVRConfig").front(), std::to_string(kNetCmdRuleTemperature) + " 14");

    // A rule the camera does not answer for, and regions it never got.
    EXPECT_EQ(view->GetRoiTemperature(1, 2, 3), -1);
    EXPECT_EQ(view->GetRoiTemperature(0, 10, 3), -1);
    EXPECT_EQ(view->GetRoiTemperature(2, 0, 3), -1);
}

TEST_F(ThermalTest, MindVisionReplyOf35_30_25GivesMaximumMinimumOrAverageTimes100)
{
    ThermalView* view = OpenMind({{"get_user_roi_temp(2)", "35 30 25"}});
    view->rois[0] = {Temperature(10, 12, 50, 40), Temperature(100, 80, 160, 120)};
    CameraSimulation::ClearCallLog();

    view->ConfigThermalRois();

    // User ROIs are numbered from 1 and take a size instead of a second corner. Both corners count
    // as inside, so 10 to 50 is 41 wide and 12 to 40 is 29 high.
    EXPECT_EQ(MindCommands("set_user_roi_pos"),
              (Strings{"set_user_roi_pos(1 10 12 41 29)", "set_user_roi_pos(2 100 80 61 41)"}));
    EXPECT_EQ(MindCommands("set_user_roi_enable"), (Strings{"set_user_roi_enable(1 true)", "set_user_roi_enable(2 true)"}));
    // Each region's position and enable state are queried as well. The prefix would also match
    // temperature queries, so this proves that configuring asks for none.
    EXPECT_EQ(MindCommands("get_user_roi_"), (Strings{"get_user_roi_pos(1)", "get_user_roi_enable(1)",
                                                       "get_user_roi_pos(2)", "get_user_roi_enable(2)"}));
    // The records count from 0, so user ROI 2 is record 1.
    const ThermalUserRoi& record = host.thermalParams.userRois[1];
    EXPECT_EQ((Strings{std::to_string(record.enabled), std::to_string(record.x), std::to_string(record.width),
                       std::to_string(record.y), std::to_string(record.height)}),
              (Strings{"1", "100", "61", "80", "41"}));

    // The reply lists maximum, average and minimum in that order, so selector 0 takes the third
    // number and selector 3 the second.
    EXPECT_EQ(view->GetRoiTemperature(0, 1, 1), 3500);
    EXPECT_EQ(view->GetRoiTemperature(0, 1, 0), 2500);
    EXPECT_EQ(view->GetRoiTemperature(0, 1, 3), 3000);
}

TEST_F(ThermalTest, AMindVisionReplyWithoutThreeNumbersOrARefusedQueryReadsMinusOne)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> replies;
        std::set<std::string> failing;
    };
    // The refused case has a perfectly good reply, which shows that a failed call alone is enough
    // for -1.
    const Case cases[] = {
        {"two numbers", {{"get_user_roi_temp(1)", "35 30"}}, {}},
        {"no reply", {}, {}},
        {"text", {{"get_user_roi_temp(1)", "hot"}}, {}},
        {"refused", {{"get_user_roi_temp(1)", "35 30 25"}}, {"get_user_roi_temp(1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a fresh simulation and slot 0. The framework has already run SetUp
        // once, hence the TearDown first.
        TearDown();
        SetUp();
        ThermalView* view = OpenMind(c.replies, c.failing);
        view->rois[0] = {Temperature(10, 10, 30, 30)};
        view->ConfigThermalRois();

        EXPECT_EQ(view->GetRoiTemperature(0, 0, 3), -1);
    }
}

TEST_F(ThermalTest, MindVisionRegionsOfBothStepsKeepTheirOwnUserRois)
{
    // The numbering runs on across the steps: the region of step 0 gets user ROI 1, the defect
    // region gets none, and the region of step 1 gets user ROI 2.
    ThermalView* view = OpenMind({{"get_user_roi_temp(1)", "35 30 25"}, {"get_user_roi_temp(2)", "50 45 40"}});
    view->rois[0] = {Temperature(10, 10, 30, 30), Defect()};
    view->rois[1] = {Temperature(200, 100, 260, 150)};

    view->ConfigThermalRois();

    EXPECT_EQ(MindCommands("set_user_roi_pos"),
              (Strings{"set_user_roi_pos(1 10 10 21 21)", "set_user_roi_pos(2 200 100 61 51)"}));
    EXPECT_EQ(view->GetRoiTemperature(0, 0, 1), 3500);
    EXPECT_EQ(view->GetRoiTemperature(1, 0, 1), 5000);
    // Nothing was pushed for these.
    EXPECT_EQ(view->GetRoiTemperature(0, 1, 1), -1);
    EXPECT_EQ(view->GetRoiTemperature(2, 0, 1), -1);
}

TEST_F(ThermalTest, TheCameraHasEightUserRoisAndFurtherRegionsReadMinusOne)
{
    ThermalView* view = OpenMind({{"get_user_roi_temp(8)", "35 30 25"}});
    // Six regions here and three in step 1 make nine. Index 1 of step 1 is the eighth and still
    // gets a user ROI; index 2 is the ninth and goes without.
    for (int i = 0; i < 6; ++i)
        view->rois[0].append(Temperature(10 * i, 0, 10 * i + 5, 5));
    for (int i = 0; i < 3; ++i)
        view->rois[1].append(Temperature(10 * i, 50, 10 * i + 5, 55));

    view->ConfigThermalRois();

    EXPECT_EQ(MindCommands("set_user_roi_pos").size(), 8u);
    EXPECT_EQ(view->GetRoiTemperature(1, 1, 1), 3500);
    EXPECT_EQ(view->GetRoiTemperature(1, 2, 1), -1);
}

// A view without thermometry reads 0, whereas a thermal view that has no value for a region reads
// -1. Callers can tell the two apart.
TEST_F(ThermalTest, ViewsThatAreNotThermalPushNothingAndReadZero)
{
    struct Case {
        const char* what;
        int cameraType;
    };
    const Case cases[] = {{"MindVision model without thermometry", CamMindVision}, {"demo view", CamNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ThermalView* view = c.cameraType == CamMindVision ? OpenMind({}, {}, "MV-GE500C") : Open(CamNone);
        view->rois[0] = {Temperature(10, 10, 30, 30)};
        CameraSimulation::ClearCallLog();

        view->ConfigThermalRois();

        EXPECT_TRUE(CameraSimulation::CallLog().empty());
        EXPECT_EQ(view->GetRoiTemperature(0, 0, 1), 0);
    }
}

TEST_F(ThermalTest, NetworkOpenSetsTheExpertModeAndTheBasicParametersWithTheTemperatureRange)
{
    struct Case {
        int range;
        int sent;
    };
    // Range 0 is sent as 0xFF; the other ranges tested go out unchanged.
    const Case cases[] = {{0, 0xFF}, {1, 1}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        TearDown();
        SetUp();
        // This has to be set before OpenNet, because the basic parameters are sent while the
        // camera is being opened.
        live.temperatureRange[0] = c.range;

        OpenNet();

        NetThermMode mode{};
        const std::vector<unsigned char> modeBytes = CameraSimulation::NetConfig(netId, kNetCmdSetThermMode);
        // Stops the test on a wrong size, since the copy below reads a whole structure from the
        // bytes.
        ASSERT_EQ(modeBytes.size(), sizeof mode);
        std::memcpy(&mode, modeBytes.data(), sizeof mode);
        EXPECT_EQ(mode.size, 68u);
        EXPECT_EQ(mode.mode, 1);

        NetThermBasicParam basic{};
        const std::vector<unsigned char> basicBytes = CameraSimulation::NetConfig(netId, kNetCmdSetThermBasic);
        ASSERT_EQ(basicBytes.size(), sizeof basic);
        std::memcpy(&basic, basicBytes.data(), sizeof basic);
        EXPECT_EQ(basic.thermometryRange, c.sent);
        EXPECT_EQ(basic.enabled, 1);
        EXPECT_EQ(basic.streamOverlay, 1);
        EXPECT_EQ(basic.unit, 0);
        EXPECT_EQ(basic.showTemperatureStrip, 0);
        EXPECT_FLOAT_EQ(basic.emissivity, 0.2f);
        EXPECT_EQ(basic.distanceUnit, 2);
        EXPECT_EQ(basic.environmentTemperature, 28);
        EXPECT_EQ(basic.reflectiveEnabled, 1);
        EXPECT_EQ(basic.distance, 1);
        EXPECT_FLOAT_EQ(basic.reflectiveTemperature, 26.0f);
        // The sum is 3 when each of the three flags is 1.
        EXPECT_EQ(basic.showMaximum + basic.showMinimum + basic.showAverage, 3);
        EXPECT_EQ(basic.infoPosition, 1);
        EXPECT_EQ(basic.emissivityMode, 0xFF);

        const std::vector<unsigned char> setting = CameraSimulation::NetConfig(netId, kNetCmdSetDeviceSetting);
        ASSERT_EQ(setting.size(), static_cast<size_t>(kNetDeviceSettingSize));
        uint16_t value = 0;
        // The 16-bit value sits at byte offset 4 of the raw block and is copied out, so its
        // alignment does not matter.
        std::memcpy(&value, setting.data() + 4, sizeof value);
        EXPECT_EQ(value, 2);
    }
}

TEST_F(ThermalTest, PaletteGoesToTheThermalBlockAndTheMindVisionCamera)
{
    ThermalView* view = OpenMind();

    view->SetColorMode(3);

    EXPECT_EQ(host.thermalParams.palette, 3);
    EXPECT_EQ(CameraSimulation::LastCall("CameraSpecialControl"), std::to_string(kMindControlPalette) + " 3 0");
}

TEST_F(ThermalTest, ResettingTheThermalBlockGivesItsDefaults)
{
    // A plain CameraHost is needed here, because the fixture's main window overrides the reset and
    // merely counts the calls.
    CameraHost plainHost;
    // Fills every field with a value that is no default, so one the reset forgets shows up.
    std::memset(&plainHost.thermalParams, 0x5A, sizeof plainHost.thermalParams);

    plainHost.ResetThermalParameters();

    for (int i = 0; i < kThermalUserRois; ++i) {
        const ThermalUserRoi& r = plainHost.thermalParams.userRois[i];
        // The regions step diagonally across the image: number 2, for example, starts at x = 20 +
        // 80 = 100 and y = 20 + 60 = 80.
        EXPECT_EQ((std::vector<int>{r.enabled, r.x, r.width, r.y, r.height}),
                  (std::vector<int>{0, 20 + 40 * i, 40, 20 + 30 * i, 25}))
            << i;
    }
    EXPECT_EQ(plainHost.thermalParams.palette, 0);
}

}  // namespace
