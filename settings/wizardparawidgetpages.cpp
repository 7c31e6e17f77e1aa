// Pages of the settings screen: which controls each shows, the gates in
// front of the IO and Advanced pages, and what the frame paints.

#include "wizardparawidget.h"

#include "checkbox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "editbox.h"
#include "globals.h"
#include "langtext.h"
#include "machinetype.h"
#include "mojuwizard.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTableView>

#include <algorithm>

namespace {

// Switches the settings screen between its pages and paints the headings and captions around their
// controls. A navigation slot sets currentPage and calls DoChangePage, which hides the controls of
// all pages and shows those that the check boxes, machine type and step count ask for. paintEvent
// reads the same state, so a condition in a Show method and its counterpart in the Paint method
// have to change together. Positions are written in design units, one set for the small layout and
// one for the large, and layout turns them into pixels.
const QColor kCyan(0, 255, 255);

// The service gate of the main window; refused without one.
bool ServiceGatePasses()
{
    return gMainWindow && gMainWindow->AskPassword();
}

}  // namespace

// ---- page slots ---------------------------------------------------------------

void WizardParaWidget::SlotToCommon()
{
    if (currentPage == 0)
        return;
    // Set before the call, because DoChangePage and the repaint it requests both choose by
    // currentPage.
    currentPage = 0;
    DoChangePage();
}

void WizardParaWidget::SlotToCamera()
{
    if (currentPage == 1)
        return;
    currentPage = 1;
    DoChangePage();
}

void WizardParaWidget::SlotToIO()
{
    // The page is compared first, so pressing the button of the page in view asks for no password.
    // A refusal returns before currentPage changes, and the page in view stays as it was.
    if (currentPage == 3 || !ServiceGatePasses())
        return;
    currentPage = 3;
    DoChangePage();
}

void WizardParaWidget::SlotToAdvance()
{
    if (currentPage == 4 || !ServiceGatePasses())
        return;
    currentPage = 4;
    DoChangePage();
}

// ---- showing a page -------------------------------------------------------------

void WizardParaWidget::EnableAllControls()
{
    // DoChangePage runs this before showing anything, so a control that was disabled while an
    // earlier page was in view does not come back disabled.
    for (const auto& page : pageControls)
        for (QWidget* control : page)
            control->setEnabled(true);
    for (ColorButton* button : navButtons)
        button->setEnabled(true);
}

void WizardParaWidget::HideKeyboards()
{
    if (gNumberInput)
        gNumberInput->HideUpdate();
    if (gNumCharInput)
        gNumCharInput->HideUpdate();
}

// Reads the parameters being edited, not those in effect, so the page follows a step count before
// it is confirmed. The result lies in 2..8 whatever is stored: 1 gives 2, 12 gives 8, and without
// edit parameters it is 2. Loops over the delay boxes and the row formulas rely on that range.
int WizardParaWidget::EditedStepCount() const
{
    return std::clamp(gSystemParamEdit ? gSystemParamEdit->detectNum : 2, 2, 8);
}

int WizardParaWidget::ShownDelayBoxes() const
{
    return multiDetection ? EditedStepCount() : 2;
}

// Rebuilds the page from nothing: everything is hidden first, so a Show method only has to name
// what is visible and never has to undo another page. It can be called again for the same page
// when a check box or the step count has changed.
void WizardParaWidget::DoChangePage()
{
    EnableAllControls();
    HideKeyboards();
    for (const auto& page : pageControls)
        for (QWidget* control : page)
            control->hide();
    for (ColorButton* button : navButtons)
        button->show();

    // Page 2 has no case; a number without one leaves the navigation buttons and no page controls.
    switch (currentPage) {
    case 0:
        ShowSystemPage();
        break;
    case 1:
        ShowCameraPage();
        break;
    case 3:
        ShowIoPage();
        break;
    case 4:
        ShowAdvancedPage();
        break;
    case 5:
        recordTable->show();
        recordDayList->show();
        break;
    default:
        break;
    }
    // The headings are painted, not child widgets, so they change with the page only through a
    // repaint.
    update();
}

// The delay boxes come first because their number decides where the rows below them go.
// PaintSystemPage leaves out the filter heading under the same showAllParamsCheck test that hides
// the filter and area boxes here.
void WizardParaWidget::ShowSystemPage()
{
    for (int i = 0; i < ShownDelayBoxes(); ++i)
        delayBoxes[i]->show();
    if (multiDetection)
        PlaceRedetectRows(EditedStepCount());
    reDetectBox->show();
    if (!showAllParamsCheck->IsChecked()) {
        filterSizeBox->show();
        alarmAreaBox->show();
    }
    for (QWidget* control : std::initializer_list<QWidget*>{resetCountButton, languageCombo, shutDownButton,
                                                            passwordCheck, semiAutoCheck, prodDetectCheck,
                                                            syncParamsCheck, motionCorrectCheck})
        control->show();
    // The type in effect, not the one chosen for the next start.
    if (gSystemParam && gSystemParam->machineType == 3)
        templateAutoUpdateCheck->show();
}

// Seven controls are for everyone; the rest appear only while factoryParamCheck is ticked. The
// check boxes are picked out of the page's list by type, so one added to pageControls[1] falls
// under the factory condition without being named here.
void WizardParaWidget::ShowCameraPage()
{
    for (QWidget* control : std::initializer_list<QWidget*>{simpleDisplayButton, switchCameraButton,
                                                            restoreCameraButton, autoExposeButton, exposureBox,
                                                            gainBox, reorderButton})
        control->show();
    if (!factoryParamCheck->IsChecked())
        return;
    for (QWidget* control : std::initializer_list<QWidget*>{clarityBox, truthBox, gammaBox, speedBox, distanceBox,
                                                            temperatureRangeBox})
        control->show();
    for (QWidget* control : pageControls[1])
        if (qobject_cast<CheckBox*>(control))
            control->show();
}

// The output combos and the port combo depend on the factory check, while the check boxes and the
// machine type are shown regardless. No captions are handled here, since PaintIoCaptions looks at
// which combos are hidden.
void WizardParaWidget::ShowIoPage()
{
    for (QWidget* control : std::initializer_list<QWidget*>{inputTimeoutBox, input4Combo, output4Combo, preCutBox,
                                                            ejectorPulseBox, clampPulseBox, debounceBox})
        control->show();
    const bool factory = factoryParamCheck->IsChecked();
    if (factory) {
        for (int i = 0; i < 4; ++i)
            outputInitCombos[i]->show();
        // Combo i needs at least i steps: with 6 steps combos 4, 5 and 6 are shown, with 2 or 3
        // steps none of these. The multiDetection test comes first because these entries may be
        // null, as PaintIoCaptions allows for.
        if (multiDetection)
            for (int i = 4; i < 9; ++i)
                if (EditedStepCount() >= i)
                    outputInitCombos[i]->show();
    }
    for (QWidget* control : pageControls[3])
        if (qobject_cast<CheckBox*>(control))
            control->show();
    machineTypeCombo->show();
    if (factory)
        comPortCombo->show();
    // As the combo stands, before Confirm.
    const int type = machineTypeCombo->currentIndex();
    if (TwoMoulds(type)) {
        moldSideCombo->show();
    } else if (MultiDetection(type)) {
        customIoButton->show();
        ioNameButton->show();
    }
}

void WizardParaWidget::ShowAdvancedPage()
{
    // Shows the whole list and then takes one box back, so the small-layout exception has to stay
    // after the loop.
    for (QWidget* control : pageControls[4])
        control->show();
    if (layout.small)
        offsetBox->hide();
}

// Design y of the first row under the delay boxes. Large: 4 steps give 53 * 4 + 155 = 367. Small:
// 4 steps give 238, and 8 give 378 unless contentBottom - 135 is less. PlaceRedetectRows puts the
// area box 105 below this row, so the limit keeps its top at least 30 above contentBottom.
int WizardParaWidget::RedetectRowY(int steps) const
{
    if (!layout.small)
        return 53 * steps + 155;
    // On a frame too low for it (a 600-pixel screen) the block rises so
    // that the area box stays above the navigation row.
    return std::min(35 * steps + 98, layout.contentBottom - 135);
}

// Only the top left corner of each placed rectangle is used, hence the zero sizes; the boxes keep
// the size they have. PaintSystemPage derives its headings from the same step count, so an offset
// changed here needs its partner there.
void WizardParaWidget::PlaceRedetectRows(int steps)
{
    // Large layout: the rows keep the delay boxes' x of 20, where 30 set
    // them off the column.
    const int x = layout.small ? 30 : 20;
    const int y0 = RedetectRowY(steps);
    const int filterY = layout.small ? y0 + 70 : y0 + 113;
    const int areaY = layout.small ? y0 + 105 : y0 + 173;
    reDetectBox->move(layout.Place(x, y0, 0, 0).topLeft());
    filterSizeBox->move(layout.Place(x, filterY, 0, 0).topLeft());
    alarmAreaBox->move(layout.Place(x, areaY, 0, 0).topLeft());
}

// The box's present geometry is passed as the target, so a box that PlaceRedetectRows has moved is
// fitted where it now stands.
void WizardParaWidget::SetRedetectLabel(const QString& text)
{
    reDetectBox->nameLabel->setAccessibleName(text);
    reDetectBox->setText(text);
    // The caption takes the size that fits it, as at construction.
    FitEditBox(reDetectBox, reDetectBox->geometry(), layout);
}

// ---- events ---------------------------------------------------------------------

void WizardParaWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void WizardParaWidget::showEvent(QShowEvent* event)
{
    // Back from one of its own screens the edits not yet confirmed stay:
    // reloading would drop them (a machine type chosen before the IO names
    // were set would read Standard again).
    if (childScreenPage >= 0) {
        // hideEvent has set currentPage to 0 by now, so the page to return to is kept apart in
        // childScreenPage. It is used once: back at -1, the next ordinary opening reloads the
        // parameters.
        currentPage = childScreenPage;
        childScreenPage = -1;
        DoChangePage();
    } else {
        LoadFromParam();
    }
    QWidget::showEvent(event);
}

// Puts the screen back on the System page while it is hidden, so a page behind the service gate is
// not still open at the next showing.
void WizardParaWidget::hideEvent(QHideEvent* event)
{
    HideKeyboards();
    currentPage = 0;
    DoChangePage();
    QWidget::hideEvent(event);
}

// ---- painting -------------------------------------------------------------------

void WizardParaWidget::PaintLine(QPainter& painter, const QRect& designRect)
{
    if (gPixmap[8])
        painter.drawPixmap(layout.Place(designRect), *gPixmap[8]);
}

// Returns where the text ended, converted back from pixels to design units, so that a caller can
// place a unit right behind it with the same numbers it uses for everything else.
int WizardParaWidget::PaintHeading(QPainter& painter, const QRect& textRect, const QString& text, int smallPx,
                                   int largePx)
{
    const int end = DrawFitted(painter, layout.Place(textRect), text, layout.Font(layout.small ? smallPx : largePx), kCyan);
    return layout.DesignX(end);
}

void WizardParaWidget::PaintSystemPage(QPainter& painter)
{
    const bool small = layout.small;
    const int n = EditedStepCount();
    // "Delay" and its unit, green, right after the heading's text (the
    // large layout draws its unit too).
    // Multi-detection, large: only the lines (and the "Function Settings"
    // heading) move up; the "Delay" heading keeps its place.
    const QRect delayText = small ? QRect(30, 35, 200, 30) : QRect(30, 60, 300, 50);
    const int headingEnd = PaintHeading(painter, delayText, LangText(219), 18, 30);
    // In the small layout 110 is the least x: a heading ending at 90 would put the unit at 98, so
    // it goes to 110, while one ending at 120 puts it at 128.
    const int unitX = std::max(small ? 110 : 0, headingEnd + (small ? 8 : 15));
    DrawFitted(painter, layout.Place(unitX, delayText.y(), 200, delayText.height()), LangText(220),
               layout.Font(small ? 12 : 25), Qt::green);
    PaintLine(painter, small ? QRect(30, 65, 320, 5) : QRect(30, multiDetection ? 103 : 110, 870, 5));

    int redetectY = small ? 140 : 235;
    int filterY = small ? 210 : 350;
    if (multiDetection) {
        // Each heading sits a fixed step above its box. Large with 4 steps: heading at 327 over
        // the box at 367, filter heading at 435 over its box at 480. Small: both are 28 above,
        // because the filter offset is 70 here and in PlaceRedetectRows.
        redetectY = small ? RedetectRowY(n) - 28 : 53 * n + 115;
        filterY = redetectY + (small ? 70 : 108);
    }
    const int lineBelow = small ? 30 : (multiDetection ? 43 : 50);
    PaintHeading(painter, small ? QRect(30, redetectY, 200, 30) : QRect(30, redetectY, 300, 50), LangText(222), 18, 30);
    PaintLine(painter, QRect(30, redetectY + lineBelow, small ? 320 : 870, 5));
    if (!showAllParamsCheck->IsChecked()) {
        PaintHeading(painter, small ? QRect(30, filterY, 320, 30) : QRect(30, filterY, 870, 50), LangText(333), 18,
                     30);
        PaintLine(painter, QRect(30, filterY + lineBelow, small ? 320 : 870, 5));
    }
    PaintHeading(painter, small ? QRect(380, 35, 320, 30) : QRect(930, multiDetection ? 53 : 60, 300, 50),
                 LangText(228), 18, 30);
    PaintLine(painter, small ? QRect(380, 65, 320, 5) : QRect(930, multiDetection ? 103 : 110, 870, 5));
}

void WizardParaWidget::PaintCameraHeader(QPainter& painter)
{
    const bool small = layout.small;
    const QString header = LangText(221).arg(currentCamera + 1);
    const QString unit = LangText(214);
    // The unit follows the header's text; on the large layout both end
    // before the row's buttons.
    const int rowEnd = small ? 350 : 410;
    const QFont unitFont = layout.Font(small ? 12 : 25);
    const int unitWidth = layout.DesignX(QFontMetrics(unitFont).horizontalAdvance(unit));
    // Large layout: the unit is measured first and the heading gets what is left, at most 300. A
    // unit 100 wide leaves 410 - 30 - 100 - 10 = 270, so the heading ends by 300 and the unit
    // starts by 308.
    const int headerWidth = small ? 200 : std::min(300, rowEnd - 30 - unitWidth - 10);
    const QRect headerRect = small ? QRect(30, 35, headerWidth, 30) : QRect(30, 60, headerWidth, 50);
    const int headingEnd = PaintHeading(painter, headerRect, header, 18, 30);
    const int unitX = std::max(small ? 130 : 0, headingEnd + 8);
    DrawFitted(painter, layout.Place(unitX, headerRect.y(), std::max(40, rowEnd - unitX), headerRect.height()), unit,
               unitFont, Qt::green);
    PaintLine(painter, small ? QRect(30, 65, 320, 5) : QRect(30, 123, 870, 5));
}

void WizardParaWidget::PaintIoCaptions(QPainter& painter)
{
    const bool small = layout.small;
    const QFont font = layout.Font(small ? 14 : 28);
    auto caption = [&](const ComboBox* combo, const QString& text) {
        if (combo->isHidden())
            return;
        // Left of the combo, on its row; as wide as the room up to it.
        const QRect comboRect = combo->geometry();
        // Built in pixels from the combo's own geometry, so it must not go through layout.Place
        // again; only the margins are converted. A caption follows its combo when that is moved.
        const QRect rect(layout.X(30), comboRect.y(), comboRect.x() - layout.X(30) - layout.X(small ? 5 : 20),
                         comboRect.height());
        DrawFitted(painter, rect, text, font, Qt::yellow);
    };
    caption(input4Combo, LangText(203));
    caption(output4Combo, LangText(334));
    const int rows[4] = {273, 274, 275, 281};
    for (int i = 0; i < 4; ++i)
        caption(outputInitCombos[i], LangText(rows[i]));
    for (int i = 4; i < 9; ++i)
        if (outputInitCombos[i])
            caption(outputInitCombos[i], LangText(496).arg(i + 1));
}

void WizardParaWidget::PaintAdvancedPage(QPainter& painter)
{
    const bool small = layout.small;
    // Small: the group heading ends where the first button begins.
    PaintHeading(painter, small ? QRect(30, 35, 150, 30) : QRect(30, 60, 600, 50), LangText(261), 18, 30);
    PaintHeading(painter, small ? QRect(380, 35, 320, 30) : QRect(930, 60, 300, 50), LangText(225), 18, 30);
    const QFont font = layout.Font(small ? 14 : 25);
    // Each caption in the room left of its edit.
    const QRect newRect = small ? QRect(380, 65, 85, 30) : QRect(930, 115, 135, 50);
    // The small layout stacks the two captions, at y 65 and 98; the large one sets them side by
    // side, at x 930 and 1280.
    const QRect confirmRect = small ? QRect(380, 98, 85, 30) : QRect(1280, 115, 135, 50);
    DrawFitted(painter, layout.Place(newRect), LangText(226), font, Qt::yellow);
    DrawFitted(painter, layout.Place(confirmRect), LangText(227), font, Qt::yellow);
}

// Paints from back to front: background, page content, then the title bar with serial text, title
// and version, so the bar covers whatever reaches into it.
void WizardParaWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!simpleDisplay && gPixmap[10])
        painter.drawPixmap(rect(), *gPixmap[10]);

    // Simple display leaves out the background and the title bar; the camera header is the one
    // thing still painted.
    if (simpleDisplay) {
        if (currentPage == 1)
            PaintCameraHeader(painter);
        return;
    }
    switch (currentPage) {
    case 0:
        PaintSystemPage(painter);
        break;
    case 1:
        PaintCameraHeader(painter);
        break;
    case 3:
        PaintIoCaptions(painter);
        break;
    case 4:
        PaintAdvancedPage(painter);
        break;
    default:
        break;
    }

    const bool small = layout.small;
    const QRect titleBar(0, 0, width(), layout.Px(small ? 30 : 50));
    if (gPixmap[9])
        painter.drawPixmap(titleBar, *gPixmap[9]);

    QFont serialFont(QStringLiteral("times"));
    serialFont.setPixelSize(std::max(8, layout.Px(14)));
    painter.setFont(serialFont);
    painter.setPen(Qt::yellow);
    painter.drawText(titleBar.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, serialText);

    // The System page's title is the default and also serves a page number without a case.
    int titleRow = 267;
    switch (currentPage) {
    case 1:
        titleRow = 260;
        break;
    case 3:
        titleRow = 259;
        break;
    case 4:
        titleRow = 229;
        break;
    case 5:
        titleRow = 206;
        break;
    default:
        break;
    }
    painter.setPen(kCyan);
    painter.setFont(layout.Font(small ? 20 : 30));
    painter.drawText(titleBar, Qt::AlignCenter, LangText(titleRow));

    painter.setPen(Qt::yellow);
    painter.setFont(layout.Font(small ? 20 : 32));
    const int versionX = width() - layout.X(small ? 170 : 235);
    painter.drawText(QRect(versionX, 0, width() - versionX, titleBar.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1%2").arg(QStringLiteral("V"), QStringLiteral("17.0.2.15")));
}
