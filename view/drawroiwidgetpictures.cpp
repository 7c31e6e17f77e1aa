// The ROI editor's picture sources: entering a page, browsing templates,
// recent NG frames and saved pictures, and the template actions.

#include "drawroiwidget.h"

#include "colorbutton.h"
#include "combobox.h"
#include "detectalgorithm.h"
#include "drawroieditor.h"
#include "framefiles.h"
#include "globals.h"
#include "resultimages.h"
#include "imageutils.h"
#include "langtext.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

using namespace editor;

namespace {

// Fills the camera views from the picture source chosen in the editor and manages each step's
// template slots. SlotChangeSource enters a page and resets the positions; Browse then moves
// within it, through ShowTemplate for templates and LoadPic for saved pictures, while recent NG
// frames are copied directly. A template lives in three places that must agree: its image in
// memory, its valid mark with the step's count, and its file. Slot 0 is the reference and the
// delete actions keep it. Template changes take effect at once in memory and on disk, while
// training mostly waits in retrainPending for SlotSaveData.
const QString kReferenceName = QStringLiteral("template0.bmp");

// Limits a step to the array range, so that an unset or too large step number cannot index outside
// the per-step arrays.
int ValidStep(int step)
{
    return std::clamp(step, 0, kDetectSteps - 1);
}

}  // namespace

int TemplateNumberFromName(const QString& fileName)
{
    // Up to nine digits are accepted, and 999999999 still fits an int. "template12.bmp" gives 12
    // and "template007.bmp" gives 7, while "template-1.bmp" and "template3.bak" give -1.
    static const QRegularExpression form(QStringLiteral("^template([0-9]{1,9})\\.bmp$"));
    const QRegularExpressionMatch match = form.match(fileName);
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    const int n = match.captured(1).toInt(&ok);
    return ok ? n : -1;
}

// gMainWindowBase must be set; the callers here check it. An unusable slot leaves the previous
// picture in viewFrame, though the time text is still refreshed.
void DrawROIWidget::ShowTemplate(CammerWidget* view)
{
    MainWindowBase& mw = *gMainWindowBase;
    const int step = ValidStep(mw.editStep);
    const int slot = view->shownTemplate;
    if (slot >= 0 && slot < int(view->templateImages[step].size()) && view->templateImages[step][slot])
        std::memcpy(view->viewFrame, view->templateImages[step][slot], size_t(view->frameBytes));
    GetTempTIme(view->cameraIndex, mw.editStep, slot);
    // grayBuffer is derived from viewFrame, so it has to be rebuilt after each copy; otherwise it
    // would still belong to the template shown before.
    if (gColorCamera && view->grayBuffer) {
        if (gHueMode == 0)
            RGBA2Hue(view->grayBuffer, view->viewFrame, view->imageWidth, view->imageHeight);
        else
            RGBA2Gray(view->grayBuffer, view->viewFrame, view->imageWidth, view->imageHeight);
    }
    view->update();
}

// Order matters here: the gate comes before any state changes, the camera is brought into range
// before ShownView is asked, and SlotChangePage runs last, when the page's own state is complete.
// Calling it again for the current page serves as a refresh and starts browsing from the
// beginning.
void DrawROIWidget::SlotChangeSource(int page)
{
    if (page < 0 || page > 4 || !gMainWindowBase || !gSystemParam)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    // Entering the template page during an alarm is gated; a refusal leaves
    // the selector on the page still shown.
    if (page == 0 && mw.displayState == 2 && gEditorSource != 0 && !mw.CheckPassword()) {
        SelectQuietly(sourceCombo, gEditorSource);
        return;
    }
    undocked = false;
    gEditorSource = page;
    mw.copyArmed = false;
    if (mw.displayState == 2 && page != 1) {
        mw.SetOutput(2, 0);
        mw.SendOutputs();
    }
    for (int c = 0; c < CameraCount(); ++c)
        if (CammerWidget* view = ViewAt(c)) {
            view->shownTemplate = 0;
            view->DeselectRoi();
            view->UpdateParaPanel();
        }
    // The live page accepts one index beyond the last camera, the other pages do not. With 4
    // cameras, showCamera may be 0 to 4 on page 1 and 0 to 3 elsewhere; leaving page 1 with 4
    // selected falls back to camera 0.
    const bool inRange = page == 1 ? mw.showCamera >= 0 && mw.showCamera <= CameraCount()
                                   : mw.showCamera >= 0 && mw.showCamera < CameraCount();
    if (!inRange) {
        mw.showCamera = 0;
        mw.ChangeCammer();
    }
    // Set quietly, because the selector's own slot would otherwise run in the middle of this page
    // change.
    SelectQuietly(cameraCombo, mw.showCamera);

    for (int c = 0; c < CameraCount(); ++c)
        if (CammerWidget* view = ViewAt(c); view && gSystemParam->showMoldNo)
            view->ShowCavityChecks(page == 0);
    mw.ShowStatusBar(page != 0);
    prevButton->setText(LangText(59));
    nextButton->setText(LangText(62));

    CammerWidget* view = ShownView();
    switch (page) {
    case 0:
        drawPolygonButton->setText(LangText(53));
        prevButton->setText(LangText(559));
        nextButton->setText(LangText(560));
        mw.drawTool = 0;
        // The flag is used up by the first visit, so going to another page and back keeps an edit
        // in progress. Masks are copied along with the stores to keep the two in step.
        if (freshSession) {
            freshSession = false;
            for (int c = 0; c < CameraCount(); ++c)
                if (CammerWidget* v = ViewAt(c); v && v->activeRois && v->editRois) {
                    *v->editRois = *v->activeRois;
                    v->CopyActiveMasksToEdit();
                }
        }
        if (view)
            ShowTemplate(view);
        break;
    case 1:
        if (mw.displayState == 2)
            for (int c = 0; c < CameraCount(); ++c)
                if (CammerWidget* v = ViewAt(c))
                    v->alarmMarkMode = 0;
        break;
    case 2:
        if (view) {
            view->shownRecentNg = 0;
            std::memcpy(view->viewFrame, view->recentNgImages[ValidStep(mw.editStep)][0], size_t(view->frameBytes));
            view->update();
        }
        break;
    // Pages 3 and 4 differ just in the folder they list, so recordOk is all that LoadPic needs to
    // tell them apart. It is set before the call, together with the newest position.
    default:
        recordIndex = 0;
        recordOk = page == 3 ? 1 : 0;
        LoadPic();
        if (view)
            view->update();
        break;
    }
    SlotChangePage();
}

// The folder is listed again on each call, so pictures saved or removed meanwhile are taken into
// account. Camera and step come from the selectors, and a selection that names no single camera or
// step falls back to 0.
void DrawROIWidget::LoadPic()
{
    recordCamera = cameraCombo->currentIndex();
    if (recordCamera < 0 || recordCamera >= CameraCount())
        recordCamera = 0;
    recordStep = stepCombo->currentIndex();
    if (recordStep < 0 || recordStep >= gDetectStepCount)
        recordStep = 0;
    if (!gMainWindowBase)
        return;
    const QDir& dir = gMainWindowBase->alarmImageDirs[recordCamera][recordStep][recordOk ? 1 : 0];
    // QDir::Time sorts the newest file first, which is what makes recordIndex 0 the newest
    // picture.
    const QFileInfoList list =
        dir.entryInfoList(QStringList{QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
    recordCount = list.size();
    if (recordCount == 0) {
        recordIndex = 0;
        recordText.clear();
        return;
    }
    // The list may have become shorter since the last call: with index 9 and 5 files left, the
    // oldest one, index 4, is shown.
    recordIndex = std::clamp(recordIndex, 0, recordCount - 1);
    const QFileInfo& entry = list[recordIndex];
    recordText = entry.fileName();
    // The name filter ignores case, so a file ending in ".JPG" can be listed too; it keeps its
    // ending here.
    if (recordText.endsWith(QLatin1String(".jpg")))
        recordText.chop(4);
    recordImage = QImage(entry.absoluteFilePath());
}

void DrawROIWidget::GetTempTIme(int c, int d, int n)
{
    const QFileInfo file(TemplatePath(c, d, n));
    gTemplateTimeText =
        file.exists() ? file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) : QString();
}

namespace {

// Browsing one step: `forward` or back from the shown position, wrapping.
int Wrap(int index, int count, bool forward)
{
    // With 3 entries, going forward from 2 gives 0 and going back from 0 gives 2. A count of 0
    // would give -1 going back, so the callers rule that out first.
    if (forward)
        return index + 1 >= count ? 0 : index + 1;
    return index - 1 < 0 ? count - 1 : index - 1;
}

}  // namespace

// Shared by the previous and next buttons; the current page decides what is browsed. Nothing
// happens unless one view is shown and its template position and the edited step are in range.
static void Browse(DrawROIWidget* editor, bool forward)
{
    CammerWidget* view = ShownView();
    if (!view || !gMainWindowBase)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    if (view->shownTemplate < 0 || view->shownTemplate >= gTemplateCount || mw.editStep < 0 ||
        mw.editStep >= gDetectStepCount)
        return;
    const int step = mw.editStep;
    switch (gEditorSource) {
    case 0: {
        const std::vector<int>& valid = view->templateValid[step];
        const int slotCount = std::min(gTemplateCount, int(valid.size()));
        int t = view->shownTemplate;
        // Empty slots are skipped. The loop makes at most one full round, so it ends even when no
        // slot is valid and redisplays the current template when that is the sole valid one.
        // Example: marks 1, 0, 1, 0, going forward from slot 2, pass over slot 3 and stop at slot
        // 0.
        for (int n = 0; n < slotCount; ++n) {
            t = Wrap(t, slotCount, forward);
            if (valid[t] == 1) {
                view->shownTemplate = t;
                editor->ShowTemplate(view);
                return;
            }
        }
        break;
    }
    case 1:
        view->update();
        break;
    case 2: {
        const int n = std::clamp(view->recentNgCount[step], 0, 3);
        // The old position is limited to the frames now present before it is moved, since the
        // count may have changed. With no frames the position stays 0.
        view->shownRecentNg = n == 0 ? 0 : Wrap(std::clamp(view->shownRecentNg, 0, n - 1), n, forward);
        std::memcpy(view->viewFrame, view->recentNgImages[step][view->shownRecentNg], size_t(view->frameBytes));
        view->update();
        break;
    }
    case 3:
    case 4:
        if (editor->recordCount == 0)
            return;
        editor->recordIndex = Wrap(editor->recordIndex, editor->recordCount, forward);
        // LoadPic limits the new position again, because its fresh listing may be shorter than the
        // count used for wrapping.
        editor->LoadPic();
        view->update();
        break;
    default:
        break;
    }
}

void DrawROIWidget::SlotTempLast()
{
    Browse(this, false);
}

void DrawROIWidget::SlotTempNext()
{
    Browse(this, true);
}

// Picks the oldest replaceable template by file time. Although const, it can delete a file: see
// the case of a number beyond the slots. The caller makes sure that gTemplateCount is above 1, so
// the last slot is not the reference.
int DrawROIWidget::ReplacedTemplateSlot(int camera, int step) const
{
    QDir dir(TemplateDir(camera, step));
    const QFileInfoList files =
        dir.entryInfoList(QStringList{QStringLiteral("template*.bmp")}, QDir::Files, QDir::Time | QDir::Reversed);
    // Oldest first. The reference and names that carry no usable slot
    // number are never chosen: a number that does not parse, or is 0 in
    // another spelling, would overwrite the reference.
    for (const QFileInfo& file : files) {
        if (file.fileName() == kReferenceName)
            continue;
        const int n = TemplateNumberFromName(file.fileName());
        if (n <= 0)
            continue;
        // Such a file has no slot under the present count. With gTemplateCount 5 and
        // "template7.bmp" as the oldest, that file is removed and slot 4 is returned.
        if (n >= gTemplateCount) {
            QFile::remove(file.filePath());
            return gTemplateCount - 1;
        }
        return n;
    }
    // The count says full but no replaceable file is left: the last slot.
    return gTemplateCount - 1;
}

void DrawROIWidget::SlotAddTemp()
{
    if (!gMainWindowBase || !gSystemParam)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    const SystemParam& p = *gSystemParam;
    // Remembered from before the password and the question, because it decides which step and
    // which frame are used. The state is compared with it again once the operator has answered.
    const bool alarmLive = mw.displayState == 2 && gEditorSource == 1;
    // The door matters only when the setting ties clearing the alarm to it; otherwise this is true
    // at once.
    auto doorOpen = [&] { return !p.openDoorClearsAlarm || gSafetyDoorOpened; };
    if (alarmLive) {
        CammerWidget* shown = ShownView();
        if (!shown || shown->cameraOk) {
            Warn(107);
            return;
        }
        if (!doorOpen()) {
            Warn(195);
            return;
        }
    }
    // With a single slot there is room for the reference alone.
    if (gTemplateCount <= 1) {
        Warn(258);
        return;
    }
    if (p.pswAddTemplate && !mw.CheckPassword())
        return;
    // A live alarm concerns the step the cycle is judging; from the recent NG page it is the step
    // selected in the editor.
    const int k = ValidStep(alarmLive ? mw.currentStep : mw.editStep);
    CammerWidget* view = ShownView();
    const int camera = mw.showCamera;
    if (!Ask(108))
        return;
    // The cycle kept running while the question was open: the same camera
    // must still be shown on a page that offers the action, and an alarm
    // being answered must still be shown on its NG camera.
    if (!view || ShownView() != view) 
        return;
    const bool pageOk = (mw.displayState == 2 && (gEditorSource == 1 || gEditorSource == 2)) ||
                        (mw.displayState == 3 && gEditorSource == 2);
    if (!pageOk)
        return;
    if (alarmLive && (mw.displayState != 2 || gEditorSource != 1 || view->cameraOk || !doorOpen()))
        return;
    // An alarm that came up on the live page during the question was not the one being answered,
    // and k was taken from the edited step. Past this point, a picture that is not from a live
    // alarm comes from the recent NG page.
    if (!alarmLive && mw.displayState == 2 && gEditorSource == 1)
        return;

    mw.InsertRecord(LangText(109).arg(camera + 1));

    std::vector<int>& valid = view->templateValid[k];
    int slot = -1;
    // The first free slot is taken, so gaps left by deletions are filled before anything is
    // replaced. With marks 1, 1, 0, 1, 0 and five slots, the picture goes to slot 2 and the count
    // rises from 3 to 4.
    if (view->templateCount[k] < gTemplateCount) {
        for (int n = 0; n < std::min(gTemplateCount, int(valid.size())); ++n)
            if (valid[n] == 0) {
                slot = n;
                break;
            }
    }
    if (slot >= 0) {
        valid[slot] = 1;
        ++view->templateCount[k];
    } else {
        slot = ReplacedTemplateSlot(view->cameraIndex, k);
        // Replacing a valid template leaves the count alone; it rises only when the chosen slot
        // was not marked yet.
        if (slot < int(valid.size()) && valid[slot] == 0) {
            valid[slot] = 1;
            ++view->templateCount[k];
        }
    }
    // Keeps the copy below inside the image array and away from slot 0, the reference.
    if (slot <= 0 || slot >= int(view->templateImages[k].size()))
        return;
    const unsigned char* frame = alarmLive
                                     ? view->positionedBuffer
                                     : view->recentNgImages[ValidStep(mw.editStep)][std::clamp(view->shownRecentNg, 0, 2)];
    // The file is written from the slot's own memory, so the image in use and the one on disk hold
    // the same pixels.
    std::memcpy(view->templateImages[k][slot], frame, size_t(view->frameBytes));
    WriteFrameFile(TemplatePath(view->cameraIndex, k, slot), view->templateImages[k][slot], view->imageWidth,
                   view->imageHeight, gColorCamera ? 4 : 1, mw.grayColorTable);

    // A live alarm cannot wait for the next commit: the template is trained first, so that the
    // re-check started at the end already judges with it. Otherwise training is left to
    // SlotSaveData.
    if (alarmLive) {
        const int step = ValidStep(mw.currentStep);
        view->detector->TrainTemplates(step);
        view->noCheck[k] = true;
        ChangeResultCode(camera, step, 5);
        SlotReCheck();
    } else {
        retrainPending[camera] = true;
    }
}

void DrawROIWidget::SlotTempDeleteCur()
{
    CammerWidget* view = ShownView();
    if (!view)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    if (view->shownTemplate == 0) {
        Warn(68);
        return;
    }
    // The view is compared again because another camera may be on show by the time the question is
    // answered. The slot is read after that, so it is the one displayed now.
    if (!Ask(69) || ShownView() != view)
        return;
    const int step = ValidStep(mw.editStep);
    const int t = view->shownTemplate;
    if (t < 0 || t >= int(view->templateValid[step].size()))
        return;
    const int camera = mw.showCamera;
    // Mark, count and file go together and at once; closing the editor without a commit does not
    // bring the template back. Just the training waits for the commit.
    view->templateValid[step][t] = 0;
    --view->templateCount[step];
    retrainPending[camera] = true;
    QFile::remove(TemplatePath(view->cameraIndex, step, t));
    // Called after the mark is cleared, so that browsing skips the deleted slot. It moves
    // shownTemplate, which is why the record below uses the saved t, counted from 1: slot 3 is
    // reported as 4.
    SlotTempNext();
    mw.InsertRecord(LangText(70).arg(camera + 1).arg(t + 1));
}

void DrawROIWidget::SlotTempDeleteAll()
{
    for (int c = 0; c < CameraCount(); ++c) {
        CammerWidget* view = ViewAt(c);
        if (!view)
            continue;
        view->shownTemplate = 0;
        retrainPending[c] = true;
        for (int s = 0; s < std::min(gDetectStepCount, kDetectSteps); ++s) {
            view->templateCount[s] = 1;
            std::vector<int>& valid = view->templateValid[s];
            // Starts at 1 to leave the reference's mark alone, in line with the count of 1 set
            // above.
            for (int n = 1; n < std::min(gTemplateCount, int(valid.size())); ++n)
                valid[n] = 0;
            QDir dir(TemplateDir(view->cameraIndex, s));
            // The pattern is wider than the template names themselves, so files such as
            // "template3.bak" or templates numbered beyond the present slot count are removed as
            // well.
            const QFileInfoList files =
                dir.entryInfoList(QStringList{QStringLiteral("template*")}, QDir::Files, QDir::Name);
            // The reference is kept by its name: a stray name that sorts
            // before it must not cost the step its reference.
            for (const QFileInfo& file : files)
                if (file.fileName() != kReferenceName)
                    QFile::remove(file.filePath());
        }
    }
    // One record stands for the whole action, not one per camera or step.
    if (gMainWindowBase)
        gMainWindowBase->InsertRecord(LangText(71));
}
