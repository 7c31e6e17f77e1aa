// View layout, zoom and pan, and the screens the main window opens.

#include "mojuwizard.h"

#include "cameraglobals.h"
#include "cammerwidget.h"
#include "choosebox.h"
#include "colorbutton.h"
#include "customionamewidget.h"
#include "drawroiwidget.h"
#include "globals.h"
#include "helpwidget.h"
#include "indexbutton.h"
#include "iostatuswidget.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "roistore.h"
#include "statisticswidget.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"
#include "widgetchangecamera.h"
#include "wizardparawidget.h"

#include <QMouseEvent>
#include <QRect>
#include <QTimer>
#include <QVector>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// From 1.0, 19 steps reach about 31.9; the 20th would pass kMaxZoom and is cut to 32.
constexpr double kZoomStep = 1.2;
constexpr double kMaxZoom = 32.0;
// Thirty seconds without a touch on a zoom button fold the controls back to the single zoom-in
// button.
constexpr int kZoomIdleMs = 30000;

// Accepts null, so it can be asked about screens that have not been created.
bool Visible(const QWidget* widget)
{
    return widget && widget->isVisible();
}

// Columns and rows of the grid for n views.
void GridShape(int n, int* columns, int* rows)
{
    // Cells can stay empty: five views use a 3 by 2 grid. The largest shape holds eight views, and
    // a single camera never gets here because ChangeCammer handles it without a grid.
    if (n <= 2) {
        *columns = 2;
        *rows = 1;
    } else if (n <= 4) {
        *columns = 2;
        *rows = 2;
    } else if (n <= 6) {
        *columns = 3;
        *rows = 2;
    } else {
        *columns = 4;
        *rows = 2;
    }
}

QVector<QRect> ZoomColumn()
{
    // Seven 70-pixel buttons 75 apart from y = 300, as laid out for a screen
    // 1080 high. On a lower one the column moves up so that it ends above
    // the status bar, and where it would then reach the status lines of the
    // view the buttons get smaller.
    constexpr int kButtons = 7;
    int pitch = 75;
    int top = 300;
    const int bottom = gShowH - StatusBarHeight() - 5;
    const int headerBottom = IsSmallScreen() ? 80 : WidthScaled(100);
    // With a status bar of 60 pixels, a height of 1080 leaves bottom at 1015; the column ends at
    // 300 + 450 + 70 = 820 and stays. At 768 bottom is 703, so top moves up to 183.
    if (top + (kButtons - 1) * pitch + 70 > bottom) {
        top = bottom - ((kButtons - 1) * pitch + 70);
        if (top < headerBottom) {
            // The last button needs no gap below it, hence the 5 added before dividing. On a small
            // screen with bottom at 415 the pitch is (415 - 80 + 5) / 7 = 48, the buttons are 43
            // high and the last one ends at 411.
            pitch = (bottom - headerBottom + 5) / kButtons;
            top = headerBottom;
        }
    }
    QVector<QRect> column;
    for (int i = 0; i < kButtons; ++i)
        column << QRect(5, top + i * pitch, std::min(70, pitch - 5), std::min(70, pitch - 5));
    return column;
}

}  // namespace

// Creates the seven buttons and the idle timer. It has to run before ChangeCammer or any zoom
// slot, since those use the buttons and the timer without a null check.
void MoJuWizard::MakeZoomButtons()
{
    // button is the address of the member pointer, so that the loop can store the new button in
    // it.
    struct Spec {
        ColorButton** button;
        int picture;
        const char* slot;
        bool repeat;
    };
    // The order here is the order on the screen from top to bottom, and the number of entries must
    // match the places that ZoomColumn returns.
    const Spec specs[] = {
        {&zoomInButton, 5, SLOT(MEnlargeScale()), true},
        {&zoomResetButton, 0, SLOT(MRecovery()), false},
        {&zoomOutButton, 6, SLOT(MReductionScale()), true},
        {&moveUpButton, 1, SLOT(SlotMoveT()), true},
        {&moveDownButton, 2, SLOT(SlotMoveB()), true},
        {&moveLeftButton, 3, SLOT(SlotMoveL()), true},
        {&moveRightButton, 4, SLOT(SlotMoveR()), true},
    };
    const QVector<QRect> column = ZoomColumn();
    for (int i = 0; i < int(std::size(specs)); ++i) {
        const Spec& spec = specs[i];
        // A picture that is not loaded gives an empty pixmap, so the button still exists and
        // works.
        const QPixmap picture = gNavPixmap[spec.picture] ? *gNavPixmap[spec.picture] : QPixmap();
        auto* button = new ColorButton(picture, this);
        button->setGeometry(column[i]);
        // Holding a zoom or move button repeats it; a repeated reset would change nothing.
        if (spec.repeat)
            SetButtonAutoRepeat(button);
        connect(button, SIGNAL(clicked()), this, spec.slot);
        // All start hidden; MShowHide decides later which of them appear.
        button->hide();
        *spec.button = button;
    }
    zoomTimer = new QTimer(this);
    connect(zoomTimer, SIGNAL(timeout()), this, SLOT(MTimerScale()));
}

// Lays out the views from showCamera: an index below the camera count shows that view alone, any
// other value shows the grid.
void MoJuWizard::ChangeCammer()
{
    const int W = gShowW;
    const int H = gShowH;
    const int n = gCameraCount;
    // Each change of layout starts unzoomed, because offsets and scale refer to the view shown
    // before.
    zoomOffsetX = zoomOffsetY = 0.0;
    zoomScale = 1.0;
    if (n <= 0)
        return;

    if (n == 1) {
        showCamera = 0;
        if (CammerWidget* view = View(0)) {
            view->setGeometry(0, 0, W, H);
            view->show();
        }
        MShowHide(1);
        return;
    }

    int cw = W;
    int ch = H;
    if (showCamera >= 0 && showCamera < n) {
        for (int k = 0; k < n; ++k) {
            CammerWidget* view = View(k);
            if (!view)
                continue;
            if (k == showCamera) {
                view->setGeometry(0, 0, W, H);
                view->show();
            } else {
                view->hide();
            }
        }
        MShowHide(1);
    } else {
        // Any other value out of range is brought to n, the one value that stands for the grid
        // from here on.
        showCamera = n;
        int columns = 0;
        int rows = 0;
        GridShape(n, &columns, &rows);
        cw = W / columns;
        ch = H / rows;
        for (int k = 0; k < n; ++k) {
            if (CammerWidget* view = View(k)) {
                // With three columns on 1920 by 1080, a cell is 640 by 540, and view 4 lies in
                // column 1 of row 1, at 640, 540.
                view->setGeometry(k % columns * cw, k / columns * ch, cw, ch);
                view->show();
            }
        }
        MShowHide(0);
    }

    // cw and ch are the size of one view, so these factors differ between grid and single view and
    // have to be set after the layout is chosen.
    showScaleX = static_cast<float>(cw) / static_cast<float>(gImageW);
    showScaleY = static_cast<float>(ch) / static_cast<float>(gImageH);
    for (int k = 0; k < n; ++k) {
        CammerWidget* view = View(k);
        if (!view)
            continue;
        // 1.0 for a view over the whole screen, 0.5 in each direction in a 2 by 2 grid.
        view->viewToScreenX = static_cast<float>(cw) / static_cast<float>(W);
        view->viewToScreenY = static_cast<float>(ch) / static_cast<float>(H);
        // A view whose picture size is not known yet keeps its old factors, which avoids a
        // division by zero.
        if (view->imageWidth > 0 && view->imageHeight > 0) {
            view->viewScaleX = static_cast<float>(cw) / static_cast<float>(view->imageWidth);
            view->viewScaleY = static_cast<float>(ch) / static_cast<float>(view->imageHeight);
        }
    }
    // The zoom buttons and the side screens stay above the views.
    for (QWidget* top : {static_cast<QWidget*>(zoomInButton), static_cast<QWidget*>(zoomResetButton),
                         static_cast<QWidget*>(zoomOutButton), static_cast<QWidget*>(moveUpButton),
                         static_cast<QWidget*>(moveDownButton), static_cast<QWidget*>(moveLeftButton),
                         static_cast<QWidget*>(moveRightButton), static_cast<QWidget*>(ioStatusWidget),
                         static_cast<QWidget*>(indexButton)})
        if (top)
            top->raise();
}

void MoJuWizard::SlotReturn()
{
    // The settings screen and the area editor are not to lose the view under them, so the request
    // is dropped while one is open.
    if (Visible(wizardParaWidget) || Visible(drawRoiWidget))
        return;
    if (gCameraCount > 1) {
        showCamera = gCameraCount;
        ChangeCammer();
    } else {
        showCamera = 0;
        zoomOffsetX = zoomOffsetY = 0.0;
        zoomScale = 1.0;
        update();
    }
}

void MoJuWizard::SlotHelp()
{
    if (helpWidget) {
        helpWidget->show();
        helpWidget->raise();
    }
}

void MoJuWizard::ShowStatusBar(bool visible)
{
    if (ioStatusWidget) {
        ioStatusWidget->setVisible(visible);
        if (visible) {
            ioStatusWidget->raise();
            // The side menu's last buttons reach down into the bar's
            // height: the menu stays above it, or those buttons take no tap.
            if (indexButton)
                indexButton->raise();
        }
    }
}

void MoJuWizard::ShowHelp(int page)
{
    // Set before the widget is shown, so that the page is already chosen when it appears.
    gHelpPage = page;
    SlotHelp();
}

void MoJuWizard::SlotSystemPara()
{
    if (Visible(wizardParaWidget) || Visible(drawRoiWidget) || Visible(widgetChangeCamera)
        || Visible(customIoNameWidget))
        return;
    // The service level lasts for one visit to the settings screen.
    if (accessLevel == 2)
        accessLevel = gSystemParam->isPswUsed ? 1 : 0;
    // Comes after the access level has been lowered, so the check works with the lower level and
    // not with that of the last visit.
    if (CheckPassword() == 0)
        return;
    // Checked after the password, so that an alarm raised by then still keeps the screen closed.
    if (displayState == 2)
        return;
    *gSystemParamEdit = *gSystemParam;
    if (indexButton)
        indexButton->SlotShowHideTimeout();
    // By now gSystemParamEdit holds a fresh copy of the values in force, so leftovers of an
    // earlier visit do not show up.
    wizardParaWidget->show();
    wizardParaWidget->raise();
}

// Opens the area editor from the training run. Unlike SlotAdjustArea, a refused password also
// changes the run state, to 1, because TrainStep has left it at 2.
void MoJuWizard::CheckArea()
{
    if (Visible(wizardParaWidget))
        wizardParaWidget->hide();
    if (CheckPassword() == 0) {
        runState = 1;
        return;
    }
    displayState = 3;
    if (indexButton)
        indexButton->hide();
    drawRoiWidget->OpenEditor(false);
    // Makes CheckNG return at once, so that no result or alarm gets in the way of the editor.
    gAreaSetting = 1;
}

// The argument is ignored; TrainStep uses this form.
void MoJuWizard::CheckArea(int)
{
    CheckArea();
}

// Opens the area editor at the operator's request and, for a step without any region, can offer a
// computed one. displayState 3 keeps CheckNG from putting its result display over the editor.
void MoJuWizard::SlotAdjustArea()
{
    if (Visible(wizardParaWidget) || Visible(drawRoiWidget) || displayState == 2 || Visible(widgetChangeCamera)
        || Visible(customIoNameWidget))
        return;
    if (CheckPassword() == 0)
        return;
    displayState = 3;
    if (indexButton)
        indexButton->hide();
    if (ioStatusWidget)
        ioStatusWidget->hide();
    drawRoiWidget->OpenEditor(false);
    // The editor shows one camera; from the grid it takes the first.
    if (showCamera >= gCameraCount) {
        // The rest needs one definite view: both View(showCamera) here and AutoAdjustArea take the
        // camera from this index.
        showCamera = 0;
        ChangeCammer();
    }

    CammerWidget* view = View(showCamera);
    // The offer is made only when the step has no region yet, because AutoAdjustArea sets the
    // number of regions to 1.
    if (view && view->editRois && editStep >= 0 && editStep < 8 && view->editRois->roiCount[editStep] == 0
        && gSystemParam->autoArea) {
        gChooseBox->setText(LangText(354));
        // An alarm may have come up while the question was open, so displayState is looked at
        // again.
        if (gChooseBox->exec() == QDialog::Accepted && displayState != 2)
            AutoAdjustArea(editStep);
    }
    if (view && gSystemParam->showMoldNo) {
        view->LoadCavityChecks(1);
        view->ShowCavityChecks(true);
    }
}

// Derives one region from what differs between the first template of step 0 and the first of step
// 1, whichever step the region is for. Both pictures must exist and have one byte per pixel in the
// view's size.
void MoJuWizard::AutoAdjustArea(int step)
{
    CammerWidget* view = View(showCamera);
    if (!view || !view->editRois || step < 0 || step >= 8 || view->templateImages[0].empty()
        || view->templateImages[1].empty() || !view->templateImages[0][0] || !view->templateImages[1][0])
        return;
    const int w = view->imageWidth;
    const int h = view->imageHeight;
    // The matrices only wrap the template memory. They are inputs and must not be written to.
    const cv::Mat a(h, w, CV_8UC1, view->templateImages[0][0]);
    const cv::Mat b(h, w, CV_8UC1, view->templateImages[1][0]);
    cv::Mat d;
    cv::absdiff(a, b, d);
    cv::Mat t;
    cv::threshold(d, t, 50, 255, cv::THRESH_TRUNC);
    const cv::Mat ellipse30 = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(30, 30));
    // The small opening removes specks, the closing joins parts up to about 30 pixels apart, and
    // the second opening drops what is still narrower than that. The dilation then adds a margin
    // of about 25 pixels around the rest.
    cv::morphologyEx(t, t, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::morphologyEx(t, t, cv::MORPH_CLOSE, ellipse30);
    cv::morphologyEx(t, t, cv::MORPH_OPEN, ellipse30);
    cv::dilate(t, t, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(50, 50)));

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(t, contours, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty())
        return;
    // The points of all contours go into one hull, so parts that lie apart end up in a single
    // region, together with the space between them.
    std::vector<cv::Point> all;
    for (const auto& contour : contours)
        all.insert(all.end(), contour.begin(), contour.end());
    std::vector<cv::Point> hull;
    cv::convexHull(all, hull, false);
    std::vector<cv::Point> polygon;
    // A tolerance of 10 pixels leaves few corners. What still exceeds kMaxPolygonPoints is cut
    // off, and fewer than three points enclose no area.
    cv::approxPolyDP(hull, polygon, 10, true);
    const int count = std::min<int>(static_cast<int>(polygon.size()), kMaxPolygonPoints);
    if (count < 3)
        return;

    RoiStore& store = *view->editRois;
    // SlotAdjustArea calls this only for a step without regions, so roi is 0 and fits the count of
    // 1 set at the end.
    const int roi = store.roiCount[step];
    if (roi < 0 || roi >= kMaxRois)
        return;
    std::vector<QPoint> display(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        display[static_cast<size_t>(i)] = QPoint(qRound(polygon[static_cast<size_t>(i)].x * view->roiScaleX),
                                                 qRound(polygon[static_cast<size_t>(i)].y * view->roiScaleY));
    RoiPolygon& shape = store.polygons[step][roi];
    shape.SetPoints(count, display.data());
    shape.SetScale(view->roiScaleX, view->roiScaleY);
    // Computes image points from the rounded display points; the loop below then overwrites them.
    // Bounds and mask must come after that loop, or they would be taken from the rounded values.
    shape.UpdateImagePoints();
    // The image points are the polygon's own, not the rounded way back.
    for (int i = 0; i < count; ++i)
        shape.imagePoints[static_cast<size_t>(i)] = QPoint(polygon[static_cast<size_t>(i)].x, polygon[static_cast<size_t>(i)].y);
    shape.UpdateBounds();
    view->editMasks[step][roi] = shape.CreateMask();
    shape.SetSelected(true);
    store.shapeType[step][roi] = 2;

    // Cut to the picture because taking a part outside the matrix makes OpenCV throw.
    const cv::Rect box = cv::boundingRect(polygon) & cv::Rect(0, 0, w, h);
    const cv::Mat inside = d(box);
    const int mean = static_cast<int>(cv::mean(inside)[0]);
    const int nonZero = cv::countNonZero(inside);
    // Spreads the sum of the differences over the pixels that differ at all. A box of 200 by 100
    // with mean 12 and 6000 such pixels gives 12 * 20000 / 6000 = 40, and so a sensitivity of 8.
    // Without any difference it is 0.
    const long long ratio = nonZero > 0 ? static_cast<long long>(mean) * box.width * box.height / nonZero : 0;
    store.algorithm[step][roi] = 0;
    store.minWH[step][roi] = gSystemParam->filterSize;
    store.area[step][roi] = gSystemParam->alarmArea;
    store.sensitivity[step][roi] = static_cast<int>(0.2 * static_cast<double>(ratio));

    store.roiCount[step] = 1;
    drawTool = 0;
    view->selectedRoi = -1;
    update();
    view->update();
}

void MoJuWizard::SlotShowStatisticsWidget()
{
    if (!gStatisticsOn)
        return;
    // A page over the whole main window: the panel has no window manager
    // to place or close a window of its own.
    if (!gStatisticsWidget)
        gStatisticsWidget = new StatisticsWidget(this);
    gStatisticsWidget->show();
    gStatisticsWidget->raise();
}

void MoJuWizard::SlotDrawHint()
{
    drawHintTimer->stop();
    update();
}

// State 0 hides all buttons, as in the grid; 1 shows only zoom-in; 2 shows all seven. Other values
// are ignored. Raising them is needed because the views are siblings that could cover them.
void MoJuWizard::MShowHide(int state)
{
    if (state < 0 || state > 2)
        return;
    zoomInButton->setVisible(state >= 1);
    for (ColorButton* button :
         {zoomResetButton, zoomOutButton, moveUpButton, moveDownButton, moveLeftButton, moveRightButton})
        button->setVisible(state == 2);
    if (state >= 1)
        for (ColorButton* button : {zoomInButton, zoomResetButton, zoomOutButton, moveUpButton, moveDownButton,
                                    moveLeftButton, moveRightButton})
            button->raise();
    zoomControlState = state;
}

void MoJuWizard::MHideAll()
{
    // Only the open state is folded. In the grid the state is 0 and has to stay so, or a zoom
    // button would appear there.
    if (zoomControlState == 2)
        MShowHide(1);
}

void MoJuWizard::MEnlargeScale()
{
    zoomTimer->start(kZoomIdleMs);
    // The first press only opens the full set of buttons; the picture is enlarged from the second
    // press on.
    if (zoomControlState == 1)
        MShowHide(2);
    else if (zoomControlState == 2)
        MScale(1);
}

void MoJuWizard::MRecovery()
{
    zoomTimer->start(kZoomIdleMs);
    MScale(0);
}

void MoJuWizard::MReductionScale()
{
    zoomTimer->start(kZoomIdleMs);
    MScale(-1);
}

// Runs when no zoom button has been used for the idle time. It hides the controls but keeps the
// zoom itself.
void MoJuWizard::MTimerScale()
{
    zoomTimer->stop();
    MHideAll();
}

// A positive or negative delta zooms by one step, zero resets scale and offset.
void MoJuWizard::MScale(int delta)
{
    if (delta == 0) {
        zoomOffsetX = zoomOffsetY = 0.0;
        zoomScale = 1.0;
    } else {
        const double oldScale = zoomScale;
        double scale = delta > 0 ? oldScale * kZoomStep : oldScale / kZoomStep;
        if (scale > kMaxZoom)
            scale = kMaxZoom;
        // Snaps to exactly 1.0. From 32, nineteen steps down give about 1.0016, and without the
        // snap the picture would stay slightly zoomed and the comparison with 1.0 below would
        // fail.
        if (scale < 1.1)
            scale = 1.0;
        // The touched point stays where it is on the display.
        const float ux = static_cast<float>((cursorX - zoomOffsetX) / oldScale);
        const float uy = static_cast<float>((cursorY - zoomOffsetY) / oldScale);
        // With the cursor at 600, no offset and scale 1, ux is 600. At scale 1.2 the offset
        // becomes 600 - 720 = -120, and the same point is again drawn at -120 + 720 = 600.
        zoomOffsetX = cursorX - ux * scale;
        zoomOffsetY = cursorY - uy * scale;
        zoomScale = scale;
        // At full size the offset has to go as well, or the picture would stand shifted in its
        // view.
        if (scale == 1.0)
            zoomOffsetX = zoomOffsetY = 0.0;
    }
    update();
    if (CammerWidget* view = View(showCamera))
        view->update();
}

void MoJuWizard::SlotMove(int dx, int dy)
{
    // An unzoomed picture fills its view, so there is nothing to move.
    if (zoomScale <= 1.0)
        return;
    // Each call moves by one pixel of the unzoomed view: at scale 4 that is 4 pixels on the
    // display. Holding the button repeats it.
    zoomOffsetX += dx * zoomScale;
    zoomOffsetY += dy * zoomScale;
    update();
    if (CammerWidget* view = View(showCamera))
        view->update();
}

void MoJuWizard::SlotMoveT()
{
    // As in the other three directions, the idle time starts afresh, so the buttons do not vanish
    // during a long move.
    zoomTimer->start(kZoomIdleMs);
    SlotMove(0, -1);
}

void MoJuWizard::SlotMoveB()
{
    zoomTimer->start(kZoomIdleMs);
    SlotMove(0, 1);
}

void MoJuWizard::SlotMoveL()
{
    zoomTimer->start(kZoomIdleMs);
    SlotMove(-1, 0);
}

void MoJuWizard::SlotMoveR()
{
    zoomTimer->start(kZoomIdleMs);
    SlotMove(1, 0);
}

// Closes an open input pad when a press lands outside it. The press is not consumed, so the same
// tap also reaches the widget it was meant for.
bool MoJuWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Global coordinates are used because the press can come from any watched object, whose
        // own coordinates would not fit the pad's frame.
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        if (gNumberInput && gNumberInput->isVisible() && !gNumberInput->frameGeometry().contains(global))
            gNumberInput->HideUpdate();
        if (gNumCharInput && gNumCharInput->isVisible() && !gNumCharInput->frameGeometry().contains(global))
            gNumCharInput->HideUpdate();
    }
    return QWidget::eventFilter(watched, event);
}

void MoJuWizard::mouseReleaseEvent(QMouseEvent* event)
{
    // Takes the keyboard focus back from whichever child had it when the main window itself is
    // tapped.
    setFocus(Qt::OtherFocusReason);
    QWidget::mouseReleaseEvent(event);
}
