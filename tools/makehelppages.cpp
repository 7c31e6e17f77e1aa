// Draws the help viewer's pages from the real screens:
// makehelppages <working folder> writes "help/" (simplified Chinese) and
// "help-en/" (English) below it, each with pages of 1280 x 800 and, in its
// folders "1920x1080/" and "1024x768/", the same pages of those sizes. Each page is a picture of the real main
// window in demo mode, taken in a scratch copy of the working folder, with
// numbered marks on the controls it explains and their captions beside it.
// The seventh page is the alarm help, which the ROI editor's help button
// opens.
//
// Nothing of the machine is touched: no command runs, the IO board port is
// a path that does not exist, the cameras are the simulation's (none, so
// the demo views come up) and nothing is sent on the networks.
#include "cameradiscovery.h"
#include "cameraglobals.h"
#include "camerasimulation.h"
#include "cammerwidget.h"
#include "colorbutton.h"
#include "combobox.h"
#include "commandrunner.h"
#include "detectalgorithm.h"
#include "drawroiwidget.h"
#include "fontnames.h"
#include "framefiles.h"
#include "globals.h"
#include "indexbutton.h"
#include "iocontroller.h"
#include "iostatuswidget.h"
#include "langtext.h"
#include "mojuwizard.h"
#include "resstatistics.h"
#include "roiplacing.h"
#include "roistore.h"
#include "slider.h"
#include "statisticswidget.h"
#include "systemparam.h"
#include "temperaturechartdata.h"
#include "widgetchangecamera.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The pages of one panel size: a page is as large as the screen it is
// shown on, with the picture of that screen on it. The viewer takes the
// pages of its screen's size and fits those of "help/" into any other.
struct PageSize {
    QSize size;
    // Below the book's folder; empty: the folder itself.
    const char* subfolder;
    // The screen picture's scale: on the small panel a little smaller, so
    // that the caption column keeps room for its lines.
    double shotScale;
};
const PageSize kPageSizes[] = {
    {{1280, 800}, "", 0.68},
    {{1920, 1080}, "1920x1080", 0.68},
    {{1024, 768}, "1024x768", 0.62},
};
PageSize gPage = kPageSizes[0];

// The page's parts for the size being drawn.
int PageW() { return gPage.size.width(); }
int PageH() { return gPage.size.height(); }
// The screen picture on the page: its place and scale.
constexpr int kShotX = 20;
constexpr int kShotY = 96;
double ShotScale() { return gPage.shotScale; }
// The caption column right of it, and the tip below.
int ColumnX() { return kShotX + int(PageW() * ShotScale()) + 24; }
int ColumnRight() { return PageW() - 16; }
int TipTop() { return kShotY + int(PageH() * ShotScale()) + 16; }
// The title starts right of the viewer's buttons (their bar ends at 470 on
// the small panel, at 630 on the others).
int TitleX() { return PageW() <= 1024 ? 500 : 660; }
// A font size of the 1280 x 800 page on a higher page (the largest sizes
// tried; the texts shrink from there until they fit).
int Grown(int pixelSize) { return std::max(pixelSize, pixelSize * PageH() / 800); }

const QColor kDeep(12, 28, 52);
const QColor kBand(24, 58, 98);
const QColor kAccent(64, 170, 230);
const QColor kMark(255, 200, 0);

// The four cavities of the demo mould (image pixels, 1920 x 1080 frames).
const QRect kCavities[4] = {{460, 220, 400, 260}, {1060, 220, 400, 260}, {460, 600, 400, 260}, {1060, 600, 400, 260}};

// Runs nothing: the pages are drawn on a build machine.
class NoCommands : public CommandRunner {
public:
    int Execute(const QString&, const QStringList&) override { return 0; }
    int ExecuteWithin(const QString&, const QStringList&, int) override { return 0; }
    int Capture(const QString&, const QStringList&, int, QByteArray* output) override
    {
        if (output)
            output->clear();
        return 0;
    }
    bool StartDetached(const QString&, const QStringList&, const QString&) override { return true; }
};

// Questions and messages shown modally while the pages are drawn are
// answered "no" at once.
class DialogCloser {
public:
    DialogCloser()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->done(QDialog::Rejected);
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

bool CopyFolder(const QString& from, const QString& to)
{
    bool ok = QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(from).relativeFilePath(source);
        if (relative.startsWith(QLatin1String("help")))
            continue;
        const QString target = to + QLatin1Char('/') + relative;
        ok = QDir().mkpath(QFileInfo(target).path()) && ok;
        ok = QFile::copy(source, target) && ok;
    }
    return ok;
}

// ---- the texts ---------------------------------------------------------

// One text in both languages of the pages: simplified Chinese and English.
struct Text {
    const char* zh = "";
    const char* en = "";
    QString Get() const { return QString::fromUtf8(gLanguage == 0 ? zh : en); }
};

// A caption names the control by its own text on the screen where it has
// one, so that the page reads like the screen.
class Caption {
public:
    // `control`: its text is the title; null: `title` is.
    Caption(const QAbstractButton* control, Text title, Text body) : control_(control), title_(title), body_(body) {}
    QString Title() const { return control_ ? control_->text().simplified() : resolved_; }
    QString Body() const { return body_.Get(); }
    // Takes the title while the control exists: pages are written later.
    void Resolve()
    {
        resolved_ = control_ ? control_->text().simplified() : title_.Get();
        control_ = nullptr;
    }

private:
    const QAbstractButton* control_;
    Text title_;
    Text body_;
    QString resolved_;
};

// A numbered mark on the screen picture, at a point of the main window.
struct Mark {
    QPoint at;
    Caption caption;
};

struct Page {
    QString file;
    Text title;
    QImage shot;
    std::vector<Mark> marks;
    Text tip;
};

QFont PageFont(int pixelSize, bool bold = false)
{
    QFont font(FontFamily(QStringLiteral("wqy-microhei")));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QPoint OnShot(const QPoint& windowPoint)
{
    return QPoint(kShotX + qRound(windowPoint.x() * ShotScale()), kShotY + qRound(windowPoint.y() * ShotScale()));
}

void DrawMarkDisc(QPainter& p, const QPoint& centre, int number, int radius)
{
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(kMark);
    p.drawEllipse(centre, radius, radius);
    p.setPen(Qt::black);
    p.setFont(PageFont(radius * 5 / 4, true));
    p.drawText(QRect(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter,
               QString::number(number));
}

// The captions in the column, each under its number; the font shrinks
// until they all fit.
void DrawCaptions(QPainter& p, const std::vector<Mark>& marks)
{
    const QRect column(ColumnX(), kShotY, ColumnRight() - ColumnX(), TipTop() - 12 - kShotY);
    const int textX = ColumnX() + 40;
    const int textW = ColumnRight() - textX;
    for (int size = Grown(22); size >= 12; --size) {
        const QFont titleFont = PageFont(size, true);
        const QFont bodyFont = PageFont(size - 3);
        int y = column.top();
        std::vector<int> tops;
        for (const Mark& m : marks) {
            tops.push_back(y);
            y += QFontMetrics(titleFont)
                     .boundingRect(QRect(0, 0, textW, 1000), Qt::TextWordWrap, m.caption.Title())
                     .height();
            y += QFontMetrics(bodyFont)
                     .boundingRect(QRect(0, 0, textW, 1000), Qt::TextWordWrap, m.caption.Body())
                     .height();
            y += size * 3 / 4;
        }
        if (y > column.bottom() && size > 12)
            continue;
        for (size_t i = 0; i < marks.size(); ++i) {
            const Mark& m = marks[i];
            DrawMarkDisc(p, QPoint(ColumnX() + 15, tops[i] + size / 2 + 2), int(i) + 1, 15);
            p.setPen(kMark);
            p.setFont(titleFont);
            const QRect titleRect =
                p.boundingRect(QRect(textX, tops[i], textW, 1000), Qt::TextWordWrap, m.caption.Title());
            p.drawText(titleRect, Qt::TextWordWrap, m.caption.Title());
            p.setPen(Qt::white);
            p.setFont(bodyFont);
            p.drawText(QRect(textX, titleRect.bottom() + 2, textW, 1000), Qt::TextWordWrap, m.caption.Body());
        }
        return;
    }
}

QImage Compose(const Page& page, int number, int count)
{
    QImage image(PageW(), PageH(), QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(image.rect(), kDeep);

    // The title band; its left part stays free for the viewer's buttons.
    p.fillRect(QRect(0, 0, PageW(), 84), kBand);
    p.fillRect(QRect(0, 81, PageW(), 3), kAccent);
    p.setPen(Qt::white);
    const QRect titleRect(TitleX(), 0, PageW() - TitleX() - 110, 81);
    int titleSize = Grown(34);
    while (titleSize > 20
           && QFontMetrics(PageFont(titleSize, true)).horizontalAdvance(page.title.Get()) > titleRect.width())
        --titleSize;
    p.setFont(PageFont(titleSize, true));
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, page.title.Get());
    p.setFont(PageFont(24));
    p.setPen(kAccent);
    p.drawText(QRect(PageW() - 110, 0, 94, 81), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("%1 / %2").arg(number).arg(count));

    const QRect shotRect(kShotX, kShotY, qRound(PageW() * ShotScale()), qRound(PageH() * ShotScale()));
    p.drawImage(shotRect, page.shot);
    p.setPen(QPen(kAccent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(shotRect.adjusted(-1, -1, 1, 1));
    for (size_t i = 0; i < page.marks.size(); ++i)
        DrawMarkDisc(p, OnShot(page.marks[i].at), int(i) + 1, 17);
    DrawCaptions(p, page.marks);

    const QRect tipRect(kShotX, TipTop(), ColumnRight() - kShotX, PageH() - 14 - TipTop());
    p.setPen(Qt::NoPen);
    p.setBrush(kBand);
    p.drawRoundedRect(tipRect, 10, 10);
    p.setPen(Qt::white);
    for (int size = Grown(24); size >= 12; --size) {
        p.setFont(PageFont(size));
        const QRect inner = tipRect.adjusted(18, 10, -18, -10);
        if (p.boundingRect(inner, Qt::TextWordWrap | Qt::AlignVCenter, page.tip.Get()).height() <= inner.height()
            || size == 12) {
            p.drawText(inner, Qt::TextWordWrap | Qt::AlignVCenter, page.tip.Get());
            break;
        }
    }
    return image;
}

// ---- the screens ---------------------------------------------------------

// A point of a widget in main-window coordinates: `fx`, `fy` are fractions
// of its width and height.
QPoint At(QWidget* window, QWidget* w, double fx = 0.5, double fy = 0.5)
{
    return w->mapTo(window, QPoint(qRound(w->width() * fx), qRound(w->height() * fy)));
}

// Just left of a button of the right-hand columns, so that its text stays
// readable under the mark.
QPoint LeftOf(QWidget* window, QWidget* w)
{
    return w->mapTo(window, QPoint(4, w->height() / 2)) - QPoint(26, 0);
}

// The four cavities of the demo mould as defect ROIs of both steps of the
// view, placed as the editor stores drawn rectangles, and its engine
// trained on them.
void PlaceCavityRois(CammerWidget* view)
{
    for (int step = 0; step < 2; ++step) {
        RoiStore& store = *view->activeRois;
        store.roiCount[step] = 0;
        for (const QRect& cavity : kCavities) {
            QRect imageRect = cavity;
            if (view->cameraIndex == 1)  // the second demo camera sees the mould mirrored
                imageRect.moveLeft(1920 - cavity.right() - 1);
            PlaceRectRoi(view, &store, view->activeMasks, step, imageRect, AlgoDefect);
        }
        view->detector->TrainShape(step);
        view->detector->TrainRegistration(step);
        view->detector->TrainTemplates(step);
    }
}

// Puts demo picture `index` into the frame of the view in `slot`, as a
// camera would deliver it (the manual trigger of demo mode does the same,
// but not while the ROI editor is open).
void LoadPicture(MoJuWizard& w, int slot, int index)
{
    CammerWidget* view = w.View(slot);
    const QImage picture = QImage(QStringLiteral("cammer%1/template%2.bmp").arg(10 * slot + 15).arg(index))
                               .convertToFormat(QImage::Format_Grayscale8);
    if (!view || !view->grabBuffer || picture.width() != view->imageWidth || picture.height() != view->imageHeight
        || view->frameBytes != view->pixelCount)
        return;
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(view->grabBuffer + size_t(y) * size_t(view->imageWidth), picture.constScanLine(y),
                    size_t(view->imageWidth));
}

// One detection run of the mould step over the pictures in the views.
void RunMouldStep(MoJuWizard& w)
{
    w.RunStepOnAllCameras(1);
    w.CheckNG();
    w.runTimer->stop();
}

// A page is complete as the screen stands: the controls' texts are taken
// now, before the screens change them.
void Add(std::vector<Page>& pages, Page page)
{
    for (Mark& mark : page.marks)
        mark.caption.Resolve();
    pages.push_back(page);
}

void Grid(MoJuWizard& w)
{
    w.showCamera = gCameraCount;
    w.ChangeCammer();
}

QImage Shot(MoJuWizard& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every page, in file-name order, in the current language.
std::vector<Page> DrawPages(MoJuWizard& w)
{
    std::vector<Page> pages;
    IndexButton* menu = w.indexButton;
    DrawROIWidget* editor = w.drawRoiWidget;
    CammerWidget* first = w.View(0);

    // Both views show the empty mould, checked OK.
    for (int slot = 0; slot < gCameraCount; ++slot)
        PlaceCavityRois(w.View(slot));
    gSystemParam->showRoiLive = 1;
    for (int slot = 0; slot < gCameraCount; ++slot)
        LoadPicture(w, slot, 0);
    RunMouldStep(w);
    w.TimerShow();
    w.TimerShow();
    Grid(w);
    menu->SlotShowHideTimeout();

    {
        Page page{"01-main.png", {"主画面", "The main screen"}, Shot(w), {}, {}};
        page.marks = {
            {At(&w, first, 0.35, 0.5),
             {nullptr,
              {"相机画面", "Camera picture"},
              {"每台相机的实时画面和它的检测区域。点一下画面：这台相机单独显示，右侧菜单出现。",
               "The live picture of each camera with its detection areas. Tap a picture: that camera is shown "
               "alone and the side menu comes up."}}},
            {At(&w, first, 0.37, 0.035),
             {nullptr,
              {"相机状态", "Camera state"},
              {"相机号、当前检测步骤和结果；右边是 NG 数、检测总数和帧率。",
               "Camera number, the current detection step and its result; to the right the NG count, the total "
               "and the frame rate."}}},
            {At(&w, w.ioStatusWidget, 0.2, 0.5),
             {nullptr,
              {"机器信号", "Machine signals"},
              {"左边四个是输入（开模、安全门、顶针回、备用），右边四个是输出（合模、顶针、报警、备用）。点一下这一栏即"
               "退出登录。",
               "The four on the left are inputs (mould open, safety door, ejector back, reserve), the four on the "
               "right outputs (clamp, ejector, alarm, reserve). A touch on this bar logs out."}}},
            {At(&w, w.ioStatusWidget, 0.82, 0.5),
             {nullptr,
              {"时间和周期", "Time and cycle"},
              {"当前时间和上一个成型周期的时间。", "The time and the length of the last moulding cycle."}}},
        };
        page.tip = {"检测运行时，每次开模监视器都拍照检查模具：全部正常才允许合模，有残留就报警并阻止合模。",
                    "While detection runs, the monitor checks the mould at every opening: only when everything is OK "
                    "may the mould close; a part left behind raises the alarm and holds the clamp."};
        Add(pages, page);
    }

    menu->show();
    menu->ShowMenu();
    {
        Page page{"02-menu.png", {"右侧菜单", "The side menu"}, Shot(w), {}, {}};
        page.marks = {
            {LeftOf(&w, menu->viewsButton),
             {menu->viewsButton, {}, {"回到所有相机同屏显示。", "Back to all cameras on one screen."}}},
            {LeftOf(&w, menu->startStopButton),
             {menu->startStopButton,
              {},
              {"停止或重新开始检测（先确认）。停止时不检查模具。",
               "Stops or restarts detection (after a question). While stopped the mould is not checked."}}},
            {LeftOf(&w, menu->settingsButton),
             {menu->settingsButton, {}, {"系统设置，需要密码。", "The system settings, behind the password."}}},
            {LeftOf(&w, menu->resampleButton),
             {menu->resampleButton,
              {},
              {"模具或产品变了：下一次开模重新拍模板。",
               "The mould or the part changed: new templates are taken at the next "
               "openings."}}},
            {LeftOf(&w, menu->areaButton),
             {menu->areaButton, {}, {"画或修改检测区域。", "Draw or change the detection areas."}}},
            {LeftOf(&w, menu->helpButton), {menu->helpButton, {}, {"打开这本说明。", "Opens this help."}}},
            {LeftOf(&w, menu->logoLabel),
             {nullptr,
              {"标志", "Logo"},
              {"点标志收起菜单；再点相机画面，菜单重新出现。",
               "Tap the logo to fold the menu away; a tap on a camera picture brings it back."}}},
        };
        if (menu->statisticsButton && menu->statisticsButton->isVisible())
            page.marks.insert(page.marks.begin() + 5,
                              {LeftOf(&w, menu->statisticsButton),
                               {menu->statisticsButton,
                                {},
                                {"每小时、每班的 OK 和 NG 数。", "OK and NG counts by hour and shift."}}});
        page.tip = {"菜单两分钟不用会自动收起。带密码的功能先问密码。",
                    "The menu folds away after two minutes without a touch. Commands behind a password ask for it "
                    "first."};
        Add(pages, page);
    }

    w.showCamera = 0;
    w.ChangeCammer();
    w.MShowHide(2);
    {
        Page page{"03-camera.png", {"单个相机和放大", "One camera, zoom and move"}, Shot(w), {}, {}};
        page.marks = {
            {At(&w, w.zoomInButton, 1.5, 0.5),
             {nullptr,
              {"放大", "Enlarge"},
              {"第一次点显示其他按钮，之后每点一次放大画面。不用时按钮自动隐藏。",
               "The first tap brings up the other buttons, every further tap enlarges the picture. Unused, the "
               "buttons hide again."}}},
            {At(&w, w.zoomResetButton, 1.5, 0.5),
             {nullptr, {"原始大小", "Original size"}, {"回到整幅画面。", "Back to the whole picture."}}},
            {At(&w, w.zoomOutButton, 1.5, 0.5), {nullptr, {"缩小", "Reduce"}, {"缩小画面。", "Reduces the picture."}}},
            {At(&w, w.moveUpButton, 1.5, 0.5),
             {nullptr,
              {"移动", "Move"},
              {"上下左右移动放大的画面。", "Moves the enlarged picture up, down, left and right."}}},
            {LeftOf(&w, menu->viewsButton), {menu->viewsButton, {}, {"回到所有相机。", "Back to all cameras."}}},
        };
        page.tip = {"在所有相机同屏时，点哪个画面就单独显示哪台相机。",
                    "With all cameras on the screen, tap a picture to show that camera alone."};
        Add(pages, page);
    }
    w.MShowHide(1);

    // Area setting, as the side menu opens it.
    w.displayState = 3;
    menu->hide();
    w.ioStatusWidget->hide();
    editor->OpenEditor(true);
    {
        // A tap on the first cavity selects its area and brings up its panel.
        const RoiRect& roi = first->editRois->rects[w.editStep][0];
        const QPointF tap = roi.rect.center();
        QMouseEvent press(QEvent::MouseButtonPress, tap, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, tap, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(first, &press);
        QApplication::sendEvent(first, &release);
    }
    {
        Page page{"04-areas.png", {"画检测区域", "Drawing detection areas"}, Shot(w), {}, {}};
        page.marks = {
            {LeftOf(&w, editor->stepCombo),
             {nullptr,
              {"检测步骤", "Detection step"},
              {"每个步骤（产品、模具）有自己的区域。", "Each step (product, mould) has areas of its own."}}},
            {LeftOf(&w, editor->endSetButton),
             {editor->endSetButton, {}, {"保存区域并回到检测。", "Saves the areas and goes back to detection."}}},
            {LeftOf(&w, editor->drawRectButton),
             {editor->drawRectButton, {}, {"在画面上拖出一个矩形区域。", "Drag a rectangle over the picture."}}},
            {LeftOf(&w, editor->drawCircleButton),
             {editor->drawCircleButton, {}, {"拖出一个圆环形区域。", "Drag a ring-shaped area."}}},
            {LeftOf(&w, editor->drawPolygonButton),
             {editor->drawPolygonButton,
              {},
              {"逐个点出多边形的角，点回第一个角结束。",
               "Tap the corners of a polygon; tap the first again to close it."}}},
            {At(&w, first, 0.3, 0.3),
             {nullptr,
              {"选中的区域", "The selected area"},
              {"点一下区域就选中它，它的设置出现在下面。",
               "Tap an area to select it; its settings come up below it."}}},
            {At(&w, first->funcButton, -0.25, 0.5),
             {nullptr,
              {"检测方式", "Kind of check"},
              {"点一下换检测方式：缺陷（和模板比较）、斑点、黑白面积、相似度、忽略区域……",
               "Tap to change the kind of check: defect (against the templates), spot, black or white area, "
               "similarity, ignore area..."}}},
            {At(&w, first->sensitivitySlider, -0.08, 0.5),
             {nullptr,
              {"灵敏度和限值", "Sensitivity and limits"},
              {"滑块设定这个区域的检测限值。", "The sliders set the limits of this area's check."}}},
            {At(&w, first->moveButtons[0], 0.5, -0.25),
             {nullptr, {"微调", "Fine moves"}, {"一步一步移动选中的区域。", "Move the selected area step by step."}}},
        };
        page.tip = {"区域只框住要检查的地方：型腔、顶针、滑块。不检查的地方不框，或用忽略区域。",
                    "Frame only what is to be checked: cavities, ejector pins, slides. Leave the rest out, or cover "
                    "it with an ignore area."};
        Add(pages, page);
    }

    first->DeselectRoi();
    first->UpdateParaPanel();
    editor->SlotChangeOp();  // the template group of the same page
    {
        Page page{"05-templates.png", {"模板", "Templates"}, Shot(w), {}, {}};
        page.marks = {
            {LeftOf(&w, editor->prevButton),
             {editor->prevButton, {}, {"看上一张模板。", "Shows the previous template."}}},
            {LeftOf(&w, editor->nextButton), {editor->nextButton, {}, {"看下一张模板。", "Shows the next template."}}},
            {LeftOf(&w, editor->deleteTempButton),
             {editor->deleteTempButton, {}, {"删除显示的这张模板。", "Deletes the template shown."}}},
            {LeftOf(&w, editor->opButton),
             {nullptr,
              {"修改区域 / 查看模板", "Change Area / View Template"},
              {"在画区域和看模板之间切换。", "Switches between drawing areas and browsing templates."}}},
            {At(&w, first, 0.5, 0.08),
             {nullptr,
              {"模板序号", "Template number"},
              {"显示的是第几张模板，共几张。", "Which template is shown, of how many."}}},
        };
        page.tip = {"模板是正常状态的照片：检测时把现场画面和模板比较。每个步骤可以有多张模板。",
                    "Templates are pictures of the normal state: detection compares the live picture with them. "
                    "Each step can have several."};
        Add(pages, page);
    }
    editor->SlotReturn();

    // A check that passed, shown on one camera.
    w.showCamera = 0;
    w.ChangeCammer();
    LoadPicture(w, 0, 0);
    RunMouldStep(w);
    menu->SlotShowHideTimeout();
    {
        Page page{"06-result.png", {"检测结果", "The check and its result"}, Shot(w), {}, {}};
        page.marks = {
            {At(&w, first, 0.1, 0.09),
             {nullptr,
              {"结果", "Result"},
              {"这一步的结果：OK 时允许合模（或顶针），机器继续。",
               "The result of the step: with OK the mould (or the ejector) may move, the machine goes on."}}},
            {At(&w, first, 0.42, 0.35),
             {nullptr,
              {"检测区域", "Detection areas"},
              {"每个区域都检查过；绿色为正常。", "Every area was checked; green is OK."}}},
            {At(&w, w.ioStatusWidget, 0.55, 0.5),
             {nullptr,
              {"输出", "Outputs"},
              {"合模、顶针和报警输出的状态。", "The state of the clamp, ejector and alarm outputs."}}},
        };
        page.tip = {"开模信号到来后，等设定的延时再拍照检查；检模 NG 时自动复检设定的次数。",
                    "After the mould-open signal the monitor waits the set delay, then takes the picture; an NG of "
                    "the mould is checked again automatically as often as set."};
        Add(pages, page);
    }
    w.TimerShow();
    w.TimerShow();

    // A lid left in the second cavity: the alarm and its panel.
    Grid(w);
    LoadPicture(w, 0, 3);
    RunMouldStep(w);
    {
        Page page{"07-alarm.png", {"报警：模具里有残留", "Alarm: something left in the mould"}, Shot(w), {}, {}};
        page.marks = {
            {At(&w, first, 0.62, 0.33),
             {nullptr,
              {"报警位置", "Where it is"},
              {"红框标出和模板不同的地方。先看清楚，取出残留的东西。",
               "Red frames mark where the picture differs from the template. Look, and take out what was left."}}},
            {LeftOf(&w, editor->noCheckButton),
             {editor->noCheckButton,
              {},
              {"本模不检测此相机，报警解除。只在确认模具已空时使用。",
               "Skips this mould for this camera and clears the alarm. Only when you are sure the mould is "
               "empty."}}},
            {LeftOf(&w, editor->reCheckButton),
             {editor->reCheckButton,
              {},
              {"取出后按这里重新拍照检查；通过则报警解除，允许合模。",
               "Once it is out, checks again with a new picture; when it passes, the alarm clears and the mould "
               "may close."}}},
            {LeftOf(&w, editor->helpButton), {editor->helpButton, {}, {"打开本页。", "Opens this page."}}},
            {LeftOf(&w, editor->liveTempButton),
             {editor->liveTempButton,
              {},
              {"在现场画面和模板之间切换比较。", "Switches between the live picture and the template."}}},
            {LeftOf(&w, editor->addTempButton),
             {editor->addTempButton,
              {},
              {"画面其实正常（例如新产品）：加为模板并重新检查。",
               "The picture is in fact right (a new normal state): it becomes a template and is checked again."}}},
        };
        page.tip = {"报警时报警输出接通，机器不能合模。绝不要在模具里有东西时解除报警。",
                    "During the alarm the alarm output is on and the machine may not close the mould. Never clear "
                    "the alarm while something is left in the mould."};
        Add(pages, page);
    }
    // The part taken out: the re-check clears the alarm.
    LoadPicture(w, 0, 0);
    editor->SlotReCheck();
    w.runTimer->stop();
    w.TimerShow();
    w.TimerShow();
    menu->SlotShowHideTimeout();

    w.SlotShowStatisticsWidget();
    if (gStatisticsWidget && gStatisticsWidget->isVisible()) {
        Page page{"08-statistics.png", {"统计", "Statistics"}, Shot(w), {}, {}};
        page.marks = {
            {At(&w, gStatisticsWidget, 0.12, 0.045),
             {nullptr, {"日期", "Day"}, {"选择要看的日期。", "Choose the day to see."}}},
            {At(&w, gStatisticsWidget, 0.71, 0.045),
             {nullptr,
              {"相机和步骤", "Camera and step"},
              {"所有相机或某一台，所有步骤或某一步。", "All cameras or one, all steps or one."}}},
            {At(&w, gStatisticsWidget, 0.55, 0.35),
             {nullptr,
              {"每小时", "By hour"},
              {"白班和夜班每小时的 NG（红）和 OK（绿）数。",
               "NG (red) and OK (green) counts for every hour of the day and night "
               "shifts."}}},
            {At(&w, gStatisticsWidget->returnButton, -0.12, 0.5),
             {gStatisticsWidget->returnButton, {}, {"回到主画面。", "Back to the main screen."}}},
        };
        page.tip = {"导出按钮把统计表存到 U 盘。", "The export button stores the statistics on a USB stick."};
        Add(pages, page);
        gStatisticsWidget->hide();
    }

    // The renumbering screen, as the settings screen opens it.
    WidgetChangeCamera* renumber = w.widgetChangeCamera;
    renumber->show();
    renumber->raise();
    {
        Page page{"09-renumber.png", {"相机重新排序", "Camera renumbering"}, Shot(w), {}, {}};
        page.marks = {
            {At(&w, renumber->numberCombos[0], -0.15, 0.5),
             {nullptr,
              {"N号相机切换为", "Camera N switches to"},
              {"每台相机选它在屏幕上的位置号，号码不能重复。",
               "Choose the screen position of each camera; no number "
               "twice."}}},
            {At(&w, renumber->okButton, 0.1, 0.5),
             {renumber->okButton,
              {},
              {"保存新顺序，然后关机或重启；下次开机起生效。",
               "Stores the new order, then shuts down or restarts; it applies from the next start."}}},
            {At(&w, renumber->returnButton, 0.9, 0.5),
             {renumber->returnButton, {}, {"不保存，回到系统设置。", "Back to the settings without storing."}}},
        };
        page.tip = {"从系统设置的“重新排序”打开。相机按序列号对应位置，换相机后要重新排序。",
                    "Opened from the settings screen (\"reordering\"). Cameras keep their places by serial number: "
                    "renumber after a camera was exchanged."};
        Add(pages, page);
    }
    renumber->hide();
    return pages;
}

// The main window takes its language from the stored parameters: the
// book's language is stored first, through the parameter record itself.
void StoreLanguage(int language)
{
    {
        QSqlDatabase param = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
        param.setDatabaseName(QStringLiteral("PARAM.db"));
        QSqlDatabase serials = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbT"));
        serials.setDatabaseName(QStringLiteral("SN.db"));
        if (param.open() && serials.open()) {
            SystemParam record;
            record.Load();
            gLanguage = language;
            record.Save();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
    QSqlDatabase::removeDatabase(QStringLiteral("dbT"));
}

bool WritePages(const std::vector<Page>& pages, const QString& folder)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    // Pages of an earlier build that are no longer drawn would stay in the
    // book.
    for (const QString& old : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
        dir.remove(old);
    for (size_t i = 0; i < pages.size(); ++i) {
        const QString path = dir.filePath(pages[i].file);
        if (!Compose(pages[i], int(i) + 1, int(pages.size())).save(path, "PNG", 60)) {
            std::fprintf(stderr, "makehelppages: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The build has no display, and its output wants no chatter from the
    // screens drawn: only errors are shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FLAGS_logtostderr = true;
    FLAGS_minloglevel = google::GLOG_ERROR;
    google::InitGoogleLogging(argv[0]);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "makehelppages: %s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makehelppages <working folder>\n");
        return 2;
    }
    const QString workDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir scratch;
    if (!scratch.isValid() || !CopyFolder(workDir, scratch.path())) {
        std::fprintf(stderr, "makehelppages: cannot copy %s\n", qPrintable(workDir));
        return 1;
    }
    QDir::setCurrent(scratch.path());
    // A trained system: the empty mould is each demo view's template.
    for (int camera = 0; camera < 2; ++camera)
        for (int step = 0; step < 2; ++step) {
            QDir().mkpath(TemplateDir(camera, step));
            QFile::copy(QStringLiteral("cammer%1/template0.bmp").arg(10 * camera + 15), TemplatePath(camera, step, 0));
        }

    NoCommands noCommands;
    CommandRunner::SetInstanceForTest(&noCommands);
    SetIOSerialPortPathForTest(scratch.filePath(QStringLiteral("no-io-board")));
    CameraSimulation::Reset();
    DiscoverySeams seams;
    seams.autoAssignGigeCameraIps = [] { return 0; };
    seams.fixHikGigeCameraIps = [] { return 0; };
    seams.pause = [](int) {};
    SetDiscoverySeamsForTest(&seams);
    QFile(scratch.filePath(QStringLiteral("devices"))).open(QIODevice::WriteOnly);
    SetInputDevicesPathForTest(scratch.filePath(QStringLiteral("devices")));
    CreateProcessLocks();
    FillLangText();
    DialogCloser closer;

    const struct {
        int language;
        const char* folder;
    } books[] = {{0, "help"}, {1, "help-en"}};
    for (const PageSize& pageSize : kPageSizes) {
        for (const auto& book : books) {
            gPage = pageSize;
            MoJuWizard::SetScreenSizeForTest(pageSize.size);
            StoreLanguage(book.language);
            LoadSharedPictures();
            auto window = std::make_unique<MoJuWizard>();
            window->show();
            window->runTimer->stop();
            const std::vector<Page> pages = DrawPages(*window);
            window.reset();
            // What a main window leaves in the process, so that the next one
            // starts as the program does.
            delete gTemperatureChartData;
            gTemperatureChartData = nullptr;
            delete gResStatistics;
            gResStatistics = nullptr;
            for (const QString& name : QSqlDatabase::connectionNames())
                QSqlDatabase::removeDatabase(name);
            gNoCameraDemoMode = 0;
            CameraSimulation::Reset();
            QString folder = QDir(workDir).filePath(QString::fromLatin1(book.folder));
            if (*pageSize.subfolder)
                folder += QLatin1Char('/') + QString::fromLatin1(pageSize.subfolder);
            if (!WritePages(pages, folder))
                return 1;
        }
    }
    CommandRunner::SetInstanceForTest(nullptr);
    return 0;
}
