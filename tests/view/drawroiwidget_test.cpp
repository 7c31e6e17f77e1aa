/*
 * Drives the editor panel through simulated clicks and selector changes, then checks what is left
 * behind: host state and its call log, result codes, regions, files on disk and the page in
 * gEditorSource. Each test puts settings into param and the globals first, then opens the panel
 * either directly with OpenEditor for area setting or through RaiseAlarm, which lands on the live
 * page. Questions and messages go through the scripted answer object, whose asked and shown lists
 * keep their texts. Table-driven tests rebuild the editor with MakeEditor wherever a row changes
 * the settings, so that the panel is built from that row's values.
 */
#include "editorfixture.h"

#include "machinetype.h"

#include <QDir>

namespace {

// One row of settings, the step the cycle stands on and the step the editor must open on. In the
// rows below moldSide is 0 for the left side, 1 for the right side and 2 for both.
struct StartStepCase {
    const char* name;
    int machineType;
    int productOn;  // stepEnabled[0]
    int sync;
    int moldSide;
    int currentStep;
    int expected;
};

}  // namespace

TEST_F(EditorTest, AreaSettingOpensOnTheStartStepOfTheMachineType)
{
    // The start step is not simply currentStep. With shared parameters the first row's step 1
    // becomes 0, and a two-colour machine working on its right side opens on 3 whether the cycle
    // stands on 0 or 2. A product step that is off moves the start from 0 to 1, while
    // multi-detection keeps a later step such as 3.
    const StartStepCase cases[] = {
        {"standard, product on", 0, 1, 0, 0, 1, 1},
        {"standard, product off", 0, 0, 0, 0, 0, 1},
        {"standard, shared parameters", 0, 1, 1, 0, 1, 0},
        {"auto parts, product off", 3, 0, 1, 0, 0, 1},
        {"two-colour right side from step 0", 1, 0, 0, 1, 0, 3},
        {"two-colour right side from step 2", 1, 0, 0, 1, 2, 3},
        {"two-colour left side, right mould step", 1, 1, 0, 0, 3, 1},
        {"two-colour both sides, shared", 1, 1, 1, 2, 2, 0},
        {"two-colour both sides, own", 1, 1, 0, 2, 2, 2},
        {"turntable left, product off", 2, 0, 0, 0, 2, 1},
        {"multi-detection from step 0, product off", 4, 0, 0, 0, 0, 1},
        {"multi-detection keeps a later step", 4, 1, 0, 0, 3, 3},
    };
    Make(1);
    for (const StartStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        param.machineType = c.machineType;
        param.stepEnabled[0] = c.productOn;
        param.syncMoldParams = c.sync;
        param.moldSide = c.moldSide;
        param.detectNum = 5;
        // The step count depends on both the machine type and detectNum, so it is derived again
        // for each row, before the editor is built.
        gDetectStepCount = StepCount(c.machineType, param.detectNum);
        MakeEditor();
        host2.displayState = 3;
        host2.currentStep = c.currentStep;
        editor->OpenEditor(false);
        EXPECT_EQ(host2.editStep, c.expected);
        // The selector has to agree with the host's step, or the operator would edit one step
        // while reading the name of another.
        EXPECT_EQ(editor->stepCombo->currentIndex(), c.expected);
        EXPECT_EQ(gEditorSource, 0);
    }
}

TEST_F(EditorTest, AnAlarmOpensTheLivePageOnTheStepThatRan)
{
    // With the product step off, area setting would open a standard machine on step 1. The alarm
    // has to open on step 0 all the same, because that is the step that ran.
    param.stepEnabled[0] = 0;
    Make(2);
    RaiseAlarm(0, {1});
    EXPECT_EQ(host2.editStep, 0);
    EXPECT_EQ(gEditorSource, 1);
    EXPECT_EQ(editor->sourceCombo->currentIndex(), 1);
    EXPECT_TRUE(editor->isVisibleTo(mainWindow.get()));
}

namespace {

// One page in one situation and the object names of the controls it must show. Pages are 0
// template, 1 live, 2 recent NG, 3 OK pictures and 4 NG pictures; displayState is 2 in an alarm
// and 3 in area setting.
struct PageCase {
    const char* name;
    int page;
    int drawGroup;
    int displayState;
    int cameras;
    QStringList shown;
};

}  // namespace

TEST_F(EditorTest, EachPageShowsItsOwnControls)
{
    // The controls that the template page shows in both of its groups, drawing and browsing.
    const QStringList template0 = {"dispSwitchButton", "sourceCombo", "cameraCombo", "stepCombo", "endSetButton",
                                   "opButton"};
    const PageCase cases[] = {
        {"template, drawing", 0, 1, 3, 2,
         template0 + QStringList{"drawRectButton", "drawCircleButton", "drawPolygonButton", "drawHandButton",
                                 "copyButton", "deleteRoiButton", "deleteAllButton"}},
        {"template, browsing", 0, 0, 3, 2, template0 + QStringList{"prevButton", "nextButton", "deleteTempButton"}},
        {"template, browsing in an alarm", 0, 0, 2, 2,
         template0 + QStringList{"prevButton", "nextButton", "deleteTempButton", "liveTempButton"}},
        {"live in an alarm", 1, 0, 2, 2,
         {"dispSwitchButton", "sourceCombo", "cameraCombo", "addTempButton", "noCheckButton", "helpButton",
          "liveTempButton", "reCheckButton"}},
        {"live in area setting", 1, 0, 3, 2, {"dispSwitchButton", "sourceCombo", "cameraCombo", "endSetButton"}},
        {"live, one camera", 1, 0, 3, 1, {"dispSwitchButton", "sourceCombo", "endSetButton"}},
        {"recent NG", 2, 0, 3, 2,
         {"dispSwitchButton", "sourceCombo", "cameraCombo", "stepCombo", "endSetButton", "prevButton", "nextButton",
          "addTempButton"}},
        {"OK pictures", 3, 0, 3, 2,
         {"dispSwitchButton", "sourceCombo", "cameraCombo", "stepCombo", "endSetButton", "prevButton",
          "nextButton"}},
        {"NG pictures, one camera", 4, 0, 2, 1,
         {"dispSwitchButton", "sourceCombo", "stepCombo", "endSetButton", "prevButton", "nextButton"}},
    };
    int made = 0;
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Views are only ever added, so a one-camera row after a two-camera row still has two
        // views. What hides the camera selector there is gCameraCount, set to 1 below.
        for (; made < c.cameras; ++made)
            AddView(160, 120);
        gCameraCount = c.cameras;
        param.stepEnabled[0] = param.stepEnabled[1] = 1;
        MakeEditor();
        host2.showCamera = 0;
        host2.displayState = c.displayState;
        editor->OpenEditor(false);
        editor->SetSourceIndex(c.page);
        // The template page opens in the browsing group, so one click on opButton brings up the
        // drawing group.
        if (c.drawGroup)
            QTest::mouseClick(editor->opButton, Qt::LeftButton);
        QStringList visible;
        // Only direct children count, since a combo box has inner widgets of its own. isVisibleTo
        // tells whether a control would show if the editor did, so the result does not hang on the
        // window really being on screen.
        for (QWidget* w : editor->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(editor.get()))
                visible << w->objectName();
        // Children come in the order of their creation and the table is written by group, so both
        // lists are sorted before they are compared.
        visible.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(visible, expected);
        // The button's label changes with the group: text 52 while drawing, 50 while browsing. The
        // other pages do not show it.
        if (c.page == 0) {
            EXPECT_EQ(editor->opButton->text(), English(c.drawGroup ? 52 : 50));
        }
    }
}

TEST_F(EditorTest, PanelSitsAtTheRightEdgeUntilUndocked)
{
    Make(1);
    host2.displayState = 3;
    editor->OpenEditor(false);
    // The left edge is at 1024 - 130 = 894; with a width of 120 the panel ends at 1014, which
    // leaves a margin of 10 pixels.
    EXPECT_EQ(editor->pos(), QPoint(1024 - 130, 0));
    EXPECT_EQ(editor->width(), 120);
    // The switch button undocks the panel to the top left corner.
    QTest::mouseClick(editor->dispSwitchButton, Qt::LeftButton);
    EXPECT_EQ(editor->pos(), QPoint(0, 0));
    // Entering a page docks it again.
    editor->SetSourceIndex(2);
    EXPECT_EQ(editor->pos(), QPoint(1024 - 130, 0));
}

TEST_F(EditorTest, RefusedGateKeepsThePageAndTheSelectorOnTheLivePage)
{
    Make(2);
    RaiseAlarm(1, {0});
    host2.passwordAnswer = 0;
    editor->sourceCombo->setCurrentIndex(0);
    EXPECT_EQ(gEditorSource, 1);
    EXPECT_EQ(editor->sourceCombo->currentIndex(), 1);
    // Exactly one call: the alarm output stays untouched, and putting the selector back to the
    // live page must not ask for the password a second time.
    EXPECT_EQ(host2.calls, QStringList{"CheckPassword"});

    host2.passwordAnswer = 1;
    host2.calls.clear();
    editor->sourceCombo->setCurrentIndex(0);
    EXPECT_EQ(gEditorSource, 0);
    // The order counts: the output is switched off and sent only after the password was accepted.
    EXPECT_EQ(host2.calls, (QStringList{"CheckPassword", "SetOutput 2 0", "SendOutputs"}));
}

TEST_F(EditorTest, DuringAnAlarmEveryPageButTheLiveOneSwitchesTheAlarmOutputOff)
{
    Make(2);
    RaiseAlarm(1, {0});
    // Page 1 comes last because the alarm already opened it. Setting a combo box to the index it
    // has emits no signal, so the live page can only be tested by coming back to it.
    for (int page : {2, 3, 4, 1}) {
        SCOPED_TRACE(page);
        host2.calls.clear();
        editor->sourceCombo->setCurrentIndex(page);
        EXPECT_EQ(gEditorSource, page);
        EXPECT_EQ(host2.Calls("SetOutput 2 0").size(), page == 1 ? 0 : 1);
    }
    // Outside an alarm no page touches the output.
    host2.displayState = 3;
    host2.calls.clear();
    editor->sourceCombo->setCurrentIndex(2);
    EXPECT_TRUE(host2.Calls("SetOutput").isEmpty());
}

TEST_F(EditorTest, TheFirstVisitOfTheTemplatePageStartsTheEditAfresh)
{
    Make(1);
    RoiStore& active = *View(0)->activeRois;
    // Goes into the active store, which the editor copies into the edit store when a session
    // begins.
    AddDisplayRect(active, 1, QRect(100, 100, 200, 100));
    RaiseAlarm(1, {0});
    RoiStore& edit = *View(0)->editRois;
    ASSERT_EQ(edit.roiCount[1], 1);
    edit.roiCount[1] = 0;  // changed before the template page was seen
    editor->sourceCombo->setCurrentIndex(0);
    // The count is back at 1, so the first visit copied the active regions again over the change
    // made above.
    EXPECT_EQ(edit.roiCount[1], 1);
    EXPECT_FALSE(editor->freshSession);

    // The same change once more, now with freshSession false: leaving the page and coming back
    // must keep the edit at 0 instead of copying the active regions over it.
    edit.roiCount[1] = 0;
    editor->sourceCombo->setCurrentIndex(2);
    editor->sourceCombo->setCurrentIndex(0);
    EXPECT_EQ(edit.roiCount[1], 0);
}

TEST_F(EditorTest, DrawingToolsActOnlyOnTheTemplatePageWithOneCameraShown)
{
    Make(2);
    host2.displayState = 3;
    editor->OpenEditor(true);
    QTest::mouseClick(editor->drawRectButton, Qt::LeftButton);
    // The tool numbers are 1 for a rectangle, 4 for a circle and 2 for a polygon; 0 means that no
    // tool is taken.
    EXPECT_EQ(host2.drawTool, 1);
    QTest::mouseClick(editor->drawCircleButton, Qt::LeftButton);
    EXPECT_EQ(host2.drawTool, 4);
    QTest::mouseClick(editor->drawPolygonButton, Qt::LeftButton);
    EXPECT_EQ(host2.drawTool, 2);
    EXPECT_FALSE(host2.freehandDraw);
    EXPECT_EQ(editor->drawPolygonButton->text(), English(33));
    // Freehand drawing is a flag of its own beside drawTool, and it also changes the label of the
    // polygon button from text 33 to text 53.
    QTest::mouseClick(editor->drawHandButton, Qt::LeftButton);
    EXPECT_TRUE(host2.freehandDraw);
    EXPECT_EQ(editor->drawPolygonButton->text(), English(53));
    // Copying and drawing exclude each other: arming the copy puts the tool back to 0.
    QTest::mouseClick(editor->copyButton, Qt::LeftButton);
    EXPECT_TRUE(host2.copyArmed);
    EXPECT_EQ(host2.drawTool, 0);

    // The grid on the live page: no tool is taken.
    editor->SetSourceIndex(1);
    // With two cameras the entries 0 and 1 are the cameras and entry 2 is all of them, which the
    // live page shows as a grid.
    editor->cameraCombo->setCurrentIndex(2);
    ASSERT_EQ(host2.showCamera, 2);
    // The live page does not show the button, so the slot is called directly; it has to refuse by
    // itself. drawTool is still 0 from the copy above, so a tool taken here would show.
    editor->SlotDrawRect();
    EXPECT_EQ(host2.drawTool, 0);
}

TEST_F(EditorTest, DeleteAllEmptiesTheStepAndWritesItsClearedIgnoreMaskAtOnce)
{
    Make(1);
    CammerWidget* view = View(0);
    AddDisplayRect(*view->activeRois, 1, QRect(100, 100, 200, 100));
    AddDisplayRect(*view->activeRois, 1, QRect(400, 100, 200, 100));
    // A fully set mask, so that the zeros found in the file at the end can only come from the
    // deletion.
    std::memset(view->ignoreMasks[1], 255, size_t(view->pixelCount));
    host2.displayState = 3;
    editor->OpenEditor(true);
    ASSERT_EQ(host2.editStep, 1);

    // The first question is declined: both rectangles must stay and no mask file may be written.
    // The second click has no scripted answer and goes through.
    answer.answers = {false};
    QTest::mouseClick(editor->deleteAllButton, Qt::LeftButton);
    EXPECT_EQ(view->editRois->roiCount[1], 2);
    EXPECT_FALSE(QFile::exists("cammer12/ignorepoint.bmp"));

    QTest::mouseClick(editor->deleteAllButton, Qt::LeftButton);
    EXPECT_EQ(answer.asked.last(), English(67));
    EXPECT_EQ(view->editRois->roiCount[1], 0);
    // Only the edit store is emptied. The active store keeps its 2 regions, while the mask file is
    // written without waiting for the end of the setting.
    EXPECT_EQ(view->activeRois->roiCount[1], 2);
    // Filled with 7, neither the cleared value nor the old one, so that pixels the read left alone
    // would not count as cleared.
    std::vector<unsigned char> onDisk(size_t(view->pixelCount), 7);
    ASSERT_TRUE(ReadFrameFile("cammer12/ignorepoint.bmp", 160, 120, 1, onDisk.data()));
    EXPECT_EQ(std::count(onDisk.begin(), onDisk.end(), 0), view->pixelCount);
}

TEST_F(EditorTest, DeletingAfterTheQuestionNeedsTheSameViewStillOnTheTemplatePage)
{
    Make(2);
    CammerWidget* view = View(0);
    AddDisplayRect(*view->activeRois, 1, QRect(100, 100, 200, 100));
    host2.displayState = 3;
    editor->OpenEditor(true);

    // Nothing is selected yet, so a message appears in place of the question.
    QTest::mouseClick(editor->deleteRoiButton, Qt::LeftButton);
    EXPECT_EQ(answer.shown, QStringList{English(65)});

    view->selectedRoi = 0;
    // The hook runs while the question is open. The answer is yes, but the view it was asked for
    // is no longer the one shown, so its region must survive.
    answer.whileOpen = [&] { editor->cameraCombo->setCurrentIndex(1); };
    QTest::mouseClick(editor->deleteRoiButton, Qt::LeftButton);
    EXPECT_EQ(view->editRois->roiCount[1], 1);

    editor->cameraCombo->setCurrentIndex(0);
    view->selectedRoi = 0;
    // The same race with the page instead of the camera: the template page is left before the
    // answer arrives.
    answer.whileOpen = [&] { editor->SetSourceIndex(2); };
    QTest::mouseClick(editor->deleteAllButton, Qt::LeftButton);
    EXPECT_EQ(view->editRois->roiCount[1], 1);

    editor->SetSourceIndex(0);
    view->selectedRoi = 0;
    // Nothing changes during this question, so the region goes. The selection must fall back to
    // -1, as index 0 no longer names a region.
    QTest::mouseClick(editor->deleteRoiButton, Qt::LeftButton);
    EXPECT_EQ(view->editRois->roiCount[1], 0);
    EXPECT_EQ(view->selectedRoi, -1);
}

TEST_F(EditorTest, StepSelectorRefusesAProductStepThatIsOffAndShowsTheChosenStep)
{
    Make(1);
    CammerWidget* view = View(0);
    // Different grays for the two steps, 40 for step 0 and 90 for step 1, so the first byte of
    // viewFrame tells whose template is on screen.
    std::memset(view->templateImages[0][0], 40, size_t(view->frameBytes));
    std::memset(view->templateImages[1][0], 90, size_t(view->frameBytes));
    host2.displayState = 3;
    editor->OpenEditor(false);
    ASSERT_EQ(host2.editStep, 1);
    EXPECT_EQ(view->viewFrame[0], 90);

    // Product detection is off, so step 0 is refused with a message and the selector has to jump
    // back to step 1.
    param.prodDetectEnabled = 0;
    editor->stepCombo->setCurrentIndex(0);
    EXPECT_EQ(answer.shown, QStringList{English(118)});
    EXPECT_EQ(host2.editStep, 1);
    EXPECT_EQ(editor->stepCombo->currentIndex(), 1);

    // With product detection on the same choice goes through. As autoArea is set, it also brings a
    // question, and the yes to it starts AutoAdjustArea.
    param.prodDetectEnabled = 1;
    param.autoArea = 1;
    answer.answers = {true};
    editor->stepCombo->setCurrentIndex(0);
    EXPECT_EQ(host2.editStep, 0);
    EXPECT_EQ(view->viewFrame[0], 40);
    EXPECT_EQ(answer.asked, QStringList{English(354)});
    EXPECT_EQ(host2.Calls("AutoAdjustArea"), QStringList{"AutoAdjustArea 0"});
}

TEST_F(EditorTest, SharedParametersNoteIsShownOnceARun)
{
    param.syncMoldParams = 1;
    // Arms the note. Once it has been shown, later visits to the copied step stay silent until
    // this is set again.
    gSyncNoteOnce = 1;
    Make(1);
    host2.displayState = 3;
    host2.currentStep = 0;
    editor->OpenEditor(false);
    ASSERT_EQ(host2.editStep, 0);
    // Leaves step 0, returns and leaves again: the note belongs to step 1, which is reached twice,
    // yet it may appear only once.
    editor->stepCombo->setCurrentIndex(1);
    editor->stepCombo->setCurrentIndex(0);
    editor->stepCombo->setCurrentIndex(1);
    EXPECT_EQ(answer.shown, QStringList{English(119)});
}

// The selector names the steps of the machine type as the views do; a
// product step that is off is refused; the note about shared parameters
// comes with the first step that is a copy of another.
TEST_F(EditorTest, StepSelectorFollowsTheMachineTypesSteps)
{
    struct Visit {
        int step;
        int shownRow;  // the message it brings, 0 for none
    };
    // Visits run in order, each from the step the one before left. Refusal hangs on prodDetect,
    // not on productOn: the second row may still choose step 0 and gets no note on step 1, while
    // the turntable row is refused step 2 with message 118. On the two-colour machine the note has
    // its own text, 371, and comes with step 3.
    const struct {
        const char* name;
        int machineType;
        int productOn;  // stepEnabled[0]
        int prodDetect;
        std::vector<int> nameRows;
        std::vector<Visit> visits;
    } cases[] = {
        {"standard", 0, 1, 1, {263, 264}, {{1, 119}, {0, 0}, {1, 0}}},
        {"standard, product step off", 0, 0, 1, {263, 264}, {{0, 0}, {1, 0}}},
        {"two-colour", 1, 1, 1, {372, 373, 374, 375}, {{1, 0}, {3, 371}, {2, 0}}},
        {"turntable, product detection off", 2, 1, 0, {372, 373, 374, 375}, {{1, 0}, {2, 118}}},
        {"multi-detection", 4, 1, 1, {477, 478, 479}, {{1, 0}, {2, 0}}},
    };
    Make(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        param.machineType = c.machineType;
        param.detectNum = 3;
        gDetectStepCount = StepCount(c.machineType, param.detectNum);
        param.stepEnabled[0] = c.productOn;
        param.prodDetectEnabled = c.prodDetect;
        param.syncMoldParams = 1;
        param.moldSide = 0;
        // Armed again for each row; otherwise a note shown in an earlier row would silence the
        // later ones.
        gSyncNoteOnce = 1;
        MakeEditor();
        host2.displayState = 3;
        host2.currentStep = 0;
        editor->OpenEditor(false);
        QStringList names;
        for (int row : c.nameRows)
            names << English(row);
        EXPECT_EQ(ComboItemTexts(editor->stepCombo), names);
        for (int s = 0; s < int(c.nameRows.size()); ++s)
            EXPECT_EQ(CammerWidget::StepName(s), names[s]);
        for (const Visit& v : c.visits) {
            SCOPED_TRACE(v.step);
            // Emptied before each visit, so that the list holds just the message this step brings.
            answer.shown.clear();
            editor->stepCombo->setCurrentIndex(v.step);
            EXPECT_EQ(answer.shown, v.shownRow ? QStringList{English(v.shownRow)} : QStringList());
            // After a refusal the step stays where the previous visit left it. The only refused
            // visit, in the turntable row, follows one to step 1, hence the 1.
            EXPECT_EQ(host2.editStep, v.shownRow == 118 ? 1 : v.step);
        }
    }
}

TEST_F(EditorTest, AllCamerasMeansTheGridOnTheLivePageAndTheLastCameraElsewhere)
{
    Make(3);
    host2.displayState = 3;
    editor->OpenEditor(false);
    // With three cameras entry 3 means all of them. The template page needs a single camera, so
    // the choice falls back to the last one, index 2.
    editor->cameraCombo->setCurrentIndex(3);
    EXPECT_EQ(host2.showCamera, 2);
    EXPECT_EQ(editor->cameraCombo->currentIndex(), 2);

    editor->SetSourceIndex(1);
    editor->cameraCombo->setCurrentIndex(3);
    EXPECT_EQ(host2.showCamera, 3);
    // The grid has no single camera for the template page: it names camera 1.
    editor->SetSourceIndex(0);
    EXPECT_EQ(host2.showCamera, 0);
    EXPECT_EQ(editor->cameraCombo->currentIndex(), 0);
}

TEST_F(EditorTest, EndSetOfAreaSettingCommitsClosesAndResumesDetection)
{
    Make(2);
    gAreaSetting = 1;
    host2.displayState = 3;
    editor->OpenEditor(false);
    QTest::mouseClick(editor->endSetButton, Qt::LeftButton);
    EXPECT_EQ(gAreaSetting, 0);
    // -1 is the value of gEditorSource while the editor is closed.
    EXPECT_EQ(gEditorSource, -1);
    EXPECT_EQ(host2.displayState, 0);
    EXPECT_FALSE(editor->isVisibleTo(mainWindow.get()));
    EXPECT_TRUE(host2.statusBarShown);
    // Ending the area setting calls BackTrain, and it must do so exactly once.
    EXPECT_EQ(host2.Calls("BackTrain").size(), 1);

    // During an alarm "End Set" goes back to the live page and stays open.
    RaiseAlarm(1, {0});
    editor->SetSourceIndex(2);
    QTest::mouseClick(editor->endSetButton, Qt::LeftButton);
    EXPECT_EQ(gEditorSource, 1);
    // The log starts empty with the new alarm, so the BackTrain of the area setting above does not
    // count here. Going back to the live page must not add another.
    EXPECT_TRUE(host2.Calls("BackTrain").isEmpty());
}

TEST_F(EditorTest, HelpOpensTheEditorsHelpPage)
{
    Make(1);
    RaiseAlarm(1, {0});
    QTest::mouseClick(editor->helpButton, Qt::LeftButton);
    EXPECT_EQ(host2.calls, QStringList{"ShowHelp 6"});
}

TEST_F(EditorTest, LiveAndTemplateSwapDuringAnAlarmAndRestartTheBlink)
{
    Make(2);
    RaiseAlarm(1, {1});
    QTest::mouseClick(editor->liveTempButton, Qt::LeftButton);
    EXPECT_EQ(gEditorSource, 0);
    QTest::mouseClick(editor->liveTempButton, Qt::LeftButton);
    EXPECT_EQ(gEditorSource, 1);
    // Only camera 1 raised the alarm, so only its view may blink after the return to the live
    // page.
    EXPECT_TRUE(View(1)->alarmBlinkTimer->isActive());
    EXPECT_FALSE(View(0)->alarmBlinkTimer->isActive());
}

// Re-check ---------------------------------------------------------------------

TEST_F(EditorTest, ReCheckRunsEveryCameraStillToBeJudgedAfterMarkingThemAll)
{
    Make(3);
    RaiseAlarm(1, {0, 2});
    // Camera 1 was taken out of this mould earlier: code 4 stands for skipped, and the re-check
    // must leave it alone.
    View(1)->noCheck[1] = true;  // skipped earlier
    host2.resultCode[1][1] = 4;
    // Camera 0 passes and camera 2 fails again, which keeps the alarm up and gives the live page a
    // camera to move on to.
    host2.onRun = [&](int slot, int) { View(slot)->cameraOk = slot != 2; };

    QTest::mouseClick(editor->reCheckButton, Qt::LeftButton);

    // The interlock output is set and sent before the first camera runs, and CheckNG judges only
    // after the last one. Camera 1 has no run in the list.
    EXPECT_EQ(host2.calls, (QStringList{"ResetRun", "SetOutput 0 1", "SendOutputs", "RunAlgorithm 0 1",
                                        "RunAlgorithm 2 1", "CheckNG", "ChangeCammer"}));
    // Both cameras were marked before the first one ran.
    EXPECT_EQ(host2.codesAtRun, (QStringList{"747", "747"}));
    // One bit for each camera: 0b101 is bits 0 and 2, the two cameras still to be judged. Both are
    // set at the first run already, so the step cannot count as finished after camera 0 alone. In
    // the codes above 7 marks a camera waiting for its re-check and 4 the skipped one.
    EXPECT_EQ(host2.pendingAtRun.first()[1], 0b101);
    EXPECT_TRUE(host2.operatorAction);
    EXPECT_TRUE(answer.asked.isEmpty());
    EXPECT_TRUE(host2.records.isEmpty());
    // The alarm is still shown: the live page moves on to the NG camera.
    EXPECT_EQ(host2.showCamera, 2);
    EXPECT_EQ(editor->cameraCombo->currentIndex(), 2);
    EXPECT_EQ(gEditorSource, 1);
}

TEST_F(EditorTest, ReCheckThatClearsTheAlarmLeavesTheEditorClosed)
{
    Make(1);
    RaiseAlarm(1, {0});
    // CheckNG clears the alarm and closes the editor in the middle of the re-check. The code that
    // runs after it must notice this and not bring the live page back.
    host2.onCheckNG = [&] { editor->CloseEditor(); };
    QTest::mouseClick(editor->reCheckButton, Qt::LeftButton);
    EXPECT_EQ(gEditorSource, -1);
    EXPECT_EQ(host2.displayState, 0);
    EXPECT_FALSE(editor->isVisibleTo(mainWindow.get()));
}

namespace {

// One alarm situation with the outputs its re-check may set. An empty list means that the
// interlock has to stay as it is.
struct OutputCase {
    const char* name;
    int machineType;
    int currentStep;
    int flag;  // 0 none, 1 cutClampOnMoldAlarm, 2 ejectorPulseOnNg, 3 noEjectorCtrlInProd
    QStringList outputs;
    // The entry of pendingCameras that belongs to the step. It is not always the step number: the
    // right mould step 3 of the turntable uses entry 1.
    int pendingIndex;
};

}  // namespace

TEST_F(EditorTest, ReCheckReleasesTheInterlockOfTheStepThatRan)
{
    // Output 0 belongs to the mould steps and output 1 to the product step, unless one of the
    // three flags holds it back. Multi-detection releases only on its last step: with three steps,
    // step 1 sets nothing and step 2 sets output 0.
    const OutputCase cases[] = {
        {"mould step", 0, 1, 0, {"SetOutput 0 1"}, 1},
        {"mould step, clamp held on mould alarm", 0, 1, 1, {}, 1},
        {"product step", 0, 0, 0, {"SetOutput 1 1"}, 0},
        {"product step, ejector pulsed", 0, 0, 2, {}, 0},
        {"product step, ejector not controlled", 0, 0, 3, {}, 0},
        {"turntable right mould", 2, 3, 0, {"SetOutput 0 1"}, 1},
        {"multi-detection middle step", 4, 1, 0, {}, 1},
        {"multi-detection last step", 4, 2, 0, {"SetOutput 0 1"}, 2},
    };
    Make(1);
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        param.machineType = c.machineType;
        gDetectStepCount = StepCount(c.machineType, 3);
        param.stepEnabled[0] = param.stepEnabled[1] = param.stepEnabled[2] = param.stepEnabled[3] = 1;
        // The flag turns on at most one of the three settings, so each row shows the effect of
        // that setting alone.
        param.cutClampOnMoldAlarm = c.flag == 1;
        param.ejectorPulseOnNg = c.flag == 2;
        param.noEjectorCtrlInProd = c.flag == 3;
        MakeEditor();
        RaiseAlarm(c.currentStep, {0});
        for (int& p : host2.pendingCameras)
            p = 0;
        // Leftover bits of cameras 4 to 7. The re-check has to replace the entry, not add to it:
        // the expected value is 1, where adding would give 0xF1.
        host2.pendingCameras[c.pendingIndex] = 0xF0;
        // The list grows with each run, so it is emptied to make the size check below count this
        // row's run only.
        host2.pendingAtRun.clear();
        QTest::mouseClick(editor->reCheckButton, Qt::LeftButton);
        EXPECT_EQ(host2.Calls("SetOutput"), c.outputs);
        ASSERT_EQ(host2.pendingAtRun.size(), 1);
        EXPECT_EQ(host2.pendingAtRun[0][c.pendingIndex], 1);
        // Result codes are indexed by the real step, unlike the pending entry: the turntable row
        // reads code 3 of the camera but pending entry 1.
        EXPECT_EQ(host2.resultCode[0][c.currentStep], 7);
    }
}

// Skip this mould -----------------------------------------------------------------

TEST_F(EditorTest, SkippingTheShownCameraRecordsItAndReChecksTheOthers)
{
    Make(2);
    RaiseAlarm(1, {0, 1});
    // The other camera fails its re-check, so the alarm stays and the view has to move on to it.
    host2.onRun = [&](int slot, int) { View(slot)->cameraOk = false; };
    QTest::mouseClick(editor->noCheckButton, Qt::LeftButton);
    // Texts for the operator count cameras from 1, so slot 0 appears as camera 1.
    EXPECT_EQ(answer.asked, QStringList{English(105).arg(1)});
    EXPECT_TRUE(View(0)->noCheck[1]);
    EXPECT_EQ(host2.resultCode[0][1], 4);
    EXPECT_EQ(host2.resultCode[1][1], 7);
    // The record is written first, before the re-check of the remaining camera starts. The skipped
    // camera itself does not run again.
    EXPECT_EQ(host2.calls, (QStringList{"Record Camera 1 do not detect the mold", "ResetRun", "SetOutput 0 1",
                                        "SendOutputs", "RunAlgorithm 1 1", "CheckNG", "ChangeCammer"}));
    EXPECT_EQ(host2.showCamera, 1);
}

TEST_F(EditorTest, SkippingAllCamerasClearsEveryWaitingResultAndRecordsLast)
{
    Make(2);
    RaiseAlarm(1, {0});
    // Entry 2 is all cameras here, so the skip applies to both and not to the one in alarm alone.
    editor->cameraCombo->setCurrentIndex(2);
    ASSERT_EQ(host2.showCamera, 2);
    host2.calls.clear();
    QTest::mouseClick(editor->noCheckButton, Qt::LeftButton);
    EXPECT_EQ(answer.asked, QStringList{English(102)});
    EXPECT_EQ(host2.resultCode[0][1], 4);
    EXPECT_EQ(host2.resultCode[1][1], 4);
    // No camera is left to judge, so there is no RunAlgorithm and no output is set. Unlike the
    // skip of a single camera, the record comes after CheckNG.
    EXPECT_EQ(host2.calls, (QStringList{"ResetRun", "CheckNG", "Record All cameras do not detect this mold"}));
    EXPECT_EQ(gEditorSource, -1);
    EXPECT_TRUE(host2.operatorAction);
}

// Walks through the refusals one after another, lifting each before the next is tried, since a
// condition still unmet would hide the later one.
TEST_F(EditorTest, SkipRefusalsChangeNothing)
{
    Make(2);
    RaiseAlarm(1, {0});

    param.pswNoCheck = 1;
    host2.passwordAnswer = 0;
    QTest::mouseClick(editor->noCheckButton, Qt::LeftButton);
    EXPECT_TRUE(answer.asked.isEmpty());
    host2.passwordAnswer = 1;

    param.openDoorClearsAlarm = 1;
    gSafetyDoorOpened = false;
    QTest::mouseClick(editor->noCheckButton, Qt::LeftButton);
    EXPECT_EQ(answer.shown, QStringList{English(195)});

    gSafetyDoorOpened = true;
    editor->cameraCombo->setCurrentIndex(1);  // an OK camera after an operator action
    host2.afterOperatorAction = true;
    QTest::mouseClick(editor->noCheckButton, Qt::LeftButton);
    EXPECT_EQ(answer.shown.last(), English(107));

    EXPECT_TRUE(answer.asked.isEmpty());
    EXPECT_TRUE(host2.records.isEmpty());
    // Code 3 is what the alarm left on the camera; had the skip gone through it would be 4.
    EXPECT_EQ(host2.resultCode[0][1], 3);
    EXPECT_FALSE(View(0)->noCheck[1]);
    gSafetyDoorOpened = false;
}

namespace {

// One question of an alarm, the button that raises it and what happens to the alarm before the
// answer arrives.
struct LateAnswerCase {
    const char* name;
    const char* button;
    bool allCameras;
    bool raisedAgain;  // cleared and raised again, rather than only cleared
};

}  // namespace

// The cycle runs while a question is open: an alarm cleared in the meantime
// (by the door or a re-check) must not be answered a second time, nor a
// new alarm raised since by an answer meant for the old one.
TEST_F(EditorTest, AnAnswerArrivingAfterTheAlarmClearedDoesNothing)
{
    const LateAnswerCase cases[] = {
        {"skip the shown camera", "noCheckButton", false, false},
        {"skip all cameras", "noCheckButton", true, false},
        {"add as template", "addTempButton", false, false},
        {"skip all cameras, a new alarm", "noCheckButton", true, true},
    };
    // Adding is refused outright when only one template is allowed, so without this the template
    // row would never reach its question.
    gTemplateCount = 3;
    Make(2);
    for (const LateAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaiseAlarm(1, {0});
        View(0)->noCheck[1] = false;
        if (c.allCameras)
            editor->cameraCombo->setCurrentIndex(2);
        host2.calls.clear();
        host2.records.clear();
        answer.whileOpen = [&] {
            // The panel stays open on the same page and cameras, so nothing visible tells the new
            // alarm from the old one. Only the changed alarmCount shows that the answer is out of
            // date.
            if (c.raisedAgain)
                ++host2.alarmCount;  // still showing an alarm of all cameras
            else
                editor->CloseEditor();
        };
        QTest::mouseClick(editor->findChild<ColorButton*>(c.button), Qt::LeftButton);
        // The question did come up, so it is the late answer that was dropped and not the click.
        EXPECT_EQ(answer.asked.size(), 1);
        answer.asked.clear();
        EXPECT_TRUE(host2.calls.isEmpty()) << host2.calls.join(", ").toStdString();
        EXPECT_EQ(host2.resultCode[0][1], 3);
        EXPECT_FALSE(View(0)->noCheck[1]);
    }
    EXPECT_FALSE(QFile::exists("cammer12/template1.bmp"));
}

// Add as template during an alarm ---------------------------------------------------------

TEST_F(EditorTest, AddingTheAlarmPictureRecordsFirstThenStoresItAndReChecksTheOthers)
{
    gTemplateCount = 3;
    Make(2);
    RaiseAlarm(1, {0, 1});
    // A value of its own for the alarm picture, so that the file can be shown to hold exactly this
    // buffer.
    std::memset(View(0)->positionedBuffer, 77, size_t(View(0)->frameBytes));
    host2.onRun = [&](int slot, int) { View(slot)->cameraOk = false; };
    QTest::mouseClick(editor->addTempButton, Qt::LeftButton);

    EXPECT_EQ(answer.asked, QStringList{English(108)});
    // The record comes before the re-check, as with a skipped camera; only the other camera is run
    // again.
    EXPECT_EQ(host2.calls, (QStringList{"Record Camerar 1 added a template", "ResetRun", "SetOutput 0 1",
                                        "SendOutputs", "RunAlgorithm 1 1", "CheckNG", "ChangeCammer"}));
    // Code 5 marks a camera settled by adding its picture, where a skipped one gets 4. noCheck is
    // set in both cases.
    EXPECT_EQ(host2.resultCode[0][1], 5);
    EXPECT_EQ(host2.resultCode[1][1], 7);
    EXPECT_TRUE(View(0)->noCheck[1]);
    // The new picture takes index 1 of step 1, so the count becomes 2 and the file is
    // template1.bmp.
    EXPECT_EQ(View(0)->templateCount[1], 2);
    EXPECT_EQ(View(0)->templateValid[1][1], 1);
    std::vector<unsigned char> onDisk(size_t(View(0)->pixelCount));
    ASSERT_TRUE(ReadFrameFile("cammer12/template1.bmp", 160, 120, 1, onDisk.data()));
    EXPECT_EQ(std::count(onDisk.begin(), onDisk.end(), 77), View(0)->pixelCount);
    EXPECT_FALSE(editor->retrainPending[0]);
}

TEST_F(EditorTest, AddingATemplateIsRefusedWithoutItsPreconditions)
{
    Make(2);
    RaiseAlarm(1, {0});

    // The limit of one template leaves no room for another. It is raised again below so that the
    // next refusal can be reached.
    gTemplateCount = 1;
    QTest::mouseClick(editor->addTempButton, Qt::LeftButton);
    EXPECT_EQ(answer.shown, QStringList{English(258)});
    gTemplateCount = 3;

    editor->cameraCombo->setCurrentIndex(1);  // an OK camera
    QTest::mouseClick(editor->addTempButton, Qt::LeftButton);
    EXPECT_EQ(answer.shown.last(), English(107));

    editor->cameraCombo->setCurrentIndex(0);
    param.openDoorClearsAlarm = 1;
    gSafetyDoorOpened = false;
    QTest::mouseClick(editor->addTempButton, Qt::LeftButton);
    EXPECT_EQ(answer.shown.last(), English(195));

    // With the door condition met, the refused password is the last barrier: it stops the click
    // before the question, so nothing is recorded and the code stays 3.
    gSafetyDoorOpened = true;
    param.pswAddTemplate = 1;
    host2.passwordAnswer = 0;
    QTest::mouseClick(editor->addTempButton, Qt::LeftButton);
    EXPECT_TRUE(answer.asked.isEmpty());
    EXPECT_TRUE(host2.records.isEmpty());
    EXPECT_EQ(host2.resultCode[0][1], 3);
    // A global outlives the test, so it is put back for the tests that follow.
    gSafetyDoorOpened = false;
}

// Rendering -------------------------------------------------------------------------------

namespace {

// One picture to render: screen size, page, whether the drawing group is opened and whether an
// alarm is up.
struct RenderCase {
    const char* name;
    int width;
    int height;
    int page;
    int drawGroup;
    bool alarm;
};

}  // namespace

TEST_F(EditorTest, EditorPanelRendersOverTheViewInBothLayouts)
{
    const RenderCase cases[] = {
        {"large_template_tools", 1920, 1080, 0, 1, false},
        {"large_live_alarm", 1920, 1080, 1, 0, true},
        {"large_ng_pictures", 1920, 1080, 4, 0, false},
        {"small_template_tools", 1024, 768, 0, 1, false},
        {"small_template_browse_alarm", 1024, 768, 0, 0, true},
        {"small_live_alarm", 1024, 768, 1, 0, true},
    };
    const QString dir = QStringLiteral(VIEW_RENDER_DIR);
    QDir().mkpath(dir);
    // The pictures are read from a path relative to the working directory, so they have to be
    // copied there before LoadSharedPictures runs.
    ASSERT_TRUE(CopyTree(QStringLiteral(MOULD_WORKDIR "/images"), QStringLiteral("images")));
    LoadSharedPictures();
    int made = 0;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        gShowW = c.width;
        gShowH = c.height;
        for (; made < 2; ++made)
            AddView(640, 480);
        param.stepEnabled[0] = param.stepEnabled[1] = 1;
        // The live frame and the template get the same gray, so the background is 60 on the live
        // and template pages alike and the pixel check below works for both.
        FillFrame(View(0), 60);
        std::memset(View(0)->templateImages[1][0], 60, size_t(View(0)->frameBytes));
        MakeEditor();
        if (c.alarm) {
            // Raising the alarm opens the editor by itself; without one it has to be opened here.
            RaiseAlarm(1, {0});
        } else {
            host2.displayState = 3;
            host2.showCamera = 0;
            editor->OpenEditor(false);
        }
        editor->SetSourceIndex(c.page);
        if (c.drawGroup)
            QTest::mouseClick(editor->opButton, Qt::LeftButton);
        const QImage image = Render();
        ASSERT_TRUE(image.save(dir + "/editor_" + c.name + ".png"));

        // The column hugs the right edge and ends where its last control ends.
        const int panelWidth = c.width > 1024 ? 240 : 120;
        EXPECT_EQ(editor->width(), panelWidth);
        // Qt's right() is x plus width minus 1, the last column inside the panel, so the limit is
        // the last column of the screen.
        EXPECT_LE(editor->geometry().right(), c.width - 1);
        EXPECT_LE(editor->height(), c.height);
        // Pixels of the panel differ from the view's plain gray there.
        const QPoint inside = editor->pos() + QPoint(panelWidth / 2, editor->height() / 2);
        // Taken at the centre of the panel; plain gray there would mean that the view was drawn
        // over it or that the panel was not drawn at all.
        EXPECT_NE(image.pixel(inside), qRgb(60, 60, 60));
    }
}
