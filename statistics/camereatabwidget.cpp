/*
 * Builds the statistics pages of one camera and words and sizes the tab captions. The constructor
 * makes a page for all steps and then one per detection step, with TabTarget turning the tab
 * position into the step the page counts. Tabs and the pages list grow together, so the current
 * tab index also finds the page to refresh.
 */
#include "camereatabwidget.h"

#include "camerastatisticswidget.h"
#include "fontnames.h"
#include "machinetype.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QFontMetrics>

#include <algorithm>

int TabTarget(int index)
{
    // Index 0 gives 8, index 1 gives 9 % 9 = 0 and index 8 gives 16 % 9 = 7.
    return (index + 8) % 9;
}

QString CameraTabCaption(int index)
{
    return index == 0 ? LangText(585) : LangText(586).arg(index);
}

QString StepPageCaption(int index)
{
    if (index == 0)
        return LangText(584);
    return LangText(StepNameRow(gSystemParam ? gSystemParam->machineType : 0, index - 1));
}

QString TabBarStyle(const QStringList& captions, int width)
{
    const bool small = IsSmallScreen();
    // Nine captions on 1000 pixels give 111 - 4 = 107 each; an empty list counts as one, which
    // avoids a division by zero.
    const int tabWidth = std::min(250, width / std::max<int>(captions.size(), 1) - 4);
    // Many cameras or steps on a narrow screen: a smaller caption rather
    // than one cut off at both ends.
    // The tab's caption keeps 12 pixels on either side.
    const int pixels =
        FittedFont(KitFont(QStringLiteral("wqy-microhei"), small ? 18 : 25), captions, tabWidth - 24, 10).pixelSize();
    return QStringLiteral("QTabBar::tab{width: %1px; height: %2px; font-size: %3px; font-family: \"%4\";}")
        .arg(tabWidth)
        .arg(small ? 40 : 50)
        .arg(pixels)
        .arg(FontFamily(QStringLiteral("wqy-microhei")));
}

CamereaTabWidget::CamereaTabWidget(int cameraIndex, QWidget* parent) : QTabWidget(parent), camera(cameraIndex)
{
    // The bound is inclusive: a step count of 0 still makes the all-steps page, and 8 makes nine.
    for (int i = 0; i <= std::clamp(gDetectStepCount, 0, 8); ++i) {
        auto* page = new CameraStatisticsWidget(camera, TabTarget(i), this);
        pages << page;
        addTab(page, StepPageCaption(i));
    }
}

QStringList CamereaTabWidget::Captions() const
{
    QStringList captions;
    for (int i = 0; i < count(); ++i)
        captions << tabText(i);
    return captions;
}

void CamereaTabWidget::RefreshShownPage()
{
    const int index = currentIndex();
    // currentIndex() is -1 while there are no tabs.
    if (index >= 0 && index < pages.size())
        pages[index]->Refresh();
}
