#include "widgetchangecamera.h"
#include "wizardparawidget.h"

#include "cameradiscovery.h"
#include "cameraglobals.h"
#include "camerahost.h"
#include "colorbutton.h"
#include "combobox.h"
#include "fontnames.h"
#include "globals.h"
#include "langtext.h"
#include "shutdownaction.h"
#include "uilayout.h"
#include "warnbox.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Sizes of the screen in pixels, small (screens up to 1024 wide) or large;
// the Japanese captions need a wider large screen. The small lines are 40
// pixels high, so that a gloved finger hits the number it means.
struct Layout {
    int width;
    int height;
    int rowHeight;
    int rowSpacing;
    int comboX;
    int comboWidth;
    int comboFontPx;
    int captionX;
    int captionFontPx;
};

Layout ScreenLayout()
{
    if (IsSmallScreen())
        return {460, 440, 40, 6, 300, 140, 22, 20, 22};
    const bool japanese = gLanguage == 3;
    return {japanese ? 750 : 550, 560, 50, 10, japanese ? 375 : 360, 160, 32, 20, 32};
}

// Room for a caption: from its start to just before the number.
int CaptionWidth(const Layout& l)
{
    return l.comboX - l.captionX - 8;
}

// "times" at weight 2 of 0..99: the thin serif both the numbers and the
// captions are drawn in.
QFont TimesFont(int pixelSize)
{
    QFont font = KitFont(QStringLiteral("times"), pixelSize);
    font.setWeight(2);
    return font;
}

// The caption font: its size, smaller where the longest caption would run
// under the numbers (the font the panel has may be wider than expected).
QFont CaptionFont(const Layout& l, int cameras)
{
    const QString longest = LangText(395).arg(std::max(cameras, 1));
    return FittedFont(TimesFont(l.captionFontPx), longest, CaptionWidth(l), 10);
}

int RowTop(const Layout& l, int i)
{
    return 10 + i * (l.rowHeight + l.rowSpacing);
}

}  // namespace

WidgetChangeCamera::WidgetChangeCamera(QWidget* parent) : QWidget(parent)
{
    const Layout l = ScreenLayout();
    setGeometry(ScreenWidth() / 2 - l.width / 2, ScreenHeight() / 2 - l.height / 2, l.width, l.height);

    const char* numberSlots[8] = {SLOT(SetCameraNO0(int)), SLOT(SetCameraNO1(int)), SLOT(SetCameraNO2(int)),
                                  SLOT(SetCameraNO3(int)), SLOT(SetCameraNO4(int)), SLOT(SetCameraNO5(int)),
                                  SLOT(SetCameraNO6(int)), SLOT(SetCameraNO7(int))};
    const int cameras = std::min(gCameraCount, 8);
    for (int i = 0; i < cameras; ++i) {
        auto* combo = new ComboBox(this);
        combo->setGeometry(l.comboX, RowTop(l, i), l.comboWidth, l.rowHeight);
        combo->setFont(TimesFont(l.comboFontPx));
        SetComboItemHeight(combo, l.rowHeight);
        for (int k = 1; k <= cameras; ++k)
            combo->addItem(LangText(394).arg(k), k - 1);
        // Set before the connection, so that no slot runs for it.
        gCameraOrder[i] = i;
        combo->setCurrentIndex(i);
        connect(combo, SIGNAL(currentIndexChanged(int)), this, numberSlots[i]);
        numberCombos[i] = combo;
    }

    // Confirm sits below eight lines whatever the number of cameras; Return
    // shares its line. Return is a mend of a screen that would otherwise only
    // close on a Confirm without duplicates: that Confirm stores the order and
    // goes on to the shutdown even when nothing was changed, so an operator
    // who opened the screen by mistake needs a way back without a restart.
    const int buttonTop = RowTop(l, 8);
    const int buttonsWidth = l.width - 60;
    const int gap = 10;
    okButton = new ColorButton(LangText(121), this, 3);
    okButton->setGeometry(30, buttonTop, (buttonsWidth - gap) / 2, l.rowHeight);
    connect(okButton, SIGNAL(clicked()), this, SLOT(SlotOK()));
    returnButton = new ColorButton(LangText(58), this, 3);
    returnButton->setGeometry(30 + (buttonsWidth - gap) / 2 + gap, buttonTop, (buttonsWidth - gap) / 2, l.rowHeight);
    connect(returnButton, SIGNAL(clicked()), this, SLOT(SlotReturn()));
    hide();
}

void WidgetChangeCamera::SetCameraNO(int camera, int value)
{
    if (camera >= 0 && camera < 8)
        gCameraOrder[camera] = value;
}

void WidgetChangeCamera::SetCameraNO0(int value)
{
    SetCameraNO(0, value);
}

void WidgetChangeCamera::SetCameraNO1(int value)
{
    SetCameraNO(1, value);
}

void WidgetChangeCamera::SetCameraNO2(int value)
{
    SetCameraNO(2, value);
}

void WidgetChangeCamera::SetCameraNO3(int value)
{
    SetCameraNO(3, value);
}

void WidgetChangeCamera::SetCameraNO4(int value)
{
    SetCameraNO(4, value);
}

void WidgetChangeCamera::SetCameraNO5(int value)
{
    SetCameraNO(5, value);
}

void WidgetChangeCamera::SetCameraNO6(int value)
{
    SetCameraNO(6, value);
}

void WidgetChangeCamera::SetCameraNO7(int value)
{
    SetCameraNO(7, value);
}

void WidgetChangeCamera::SlotOK()
{
    const int cameras = std::min(gCameraCount, 8);
    for (int i = 0; i + 1 < cameras; ++i)
        for (int j = i + 1; j < cameras; ++j)
            if (gCameraOrder[i] == gCameraOrder[j]) {
                gWarnBox->setText(LangText(361).arg(gCameraOrder[i] + 1));
                gWarnBox->exec();
                return;
            }
    hide();
    SaveCameraSerialNumbers(false);
    // The settings screen's own shutdown: its edits are offered for saving
    // first, as when its Shut Down button is used.
    if (gCameraHost && gCameraHost->wizardParaWidget) {
        auto* settings = static_cast<WizardParaWidget*>(gCameraHost->wizardParaWidget);
        // The visit ends here: a later one starts from the editing record.
        settings->childScreenPage = -1;
        settings->SlotShutDown();
    }
    else
        RunShutDownAction();
}

void WidgetChangeCamera::SlotReturn()
{
    hide();
    if (gCameraHost && gCameraHost->wizardParaWidget) {
        gCameraHost->wizardParaWidget->show();
        gCameraHost->wizardParaWidget->raise();
    }
}

QRect WidgetChangeCamera::CaptionRect(int i) const
{
    const Layout l = ScreenLayout();
    return QRect(l.captionX, RowTop(l, i), CaptionWidth(l), l.rowHeight);
}

void WidgetChangeCamera::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, this);
    painter.setPen(Qt::yellow);
    const int cameras = std::min(gCameraCount, 8);
    painter.setFont(CaptionFont(ScreenLayout(), cameras));
    for (int i = 0; i < cameras; ++i)
        painter.drawText(CaptionRect(i), Qt::AlignLeft | Qt::AlignVCenter, LangText(395).arg(i + 1));
}
