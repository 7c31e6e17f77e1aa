/*
 * Builds a page of count labels beside two hourly bar charts and fills it from the global
 * statistics store. The constructor creates the labels section by section and keeps pointers to
 * the values; afterwards Refresh changes only their texts and the chart data. The store is asked
 * by shift number: 0 for morning, 1 for night and 2 for the whole day. Refresh uses every label
 * and both charts, so it can run only once all of them exist.
 */
#include "camerastatisticswidget.h"

#include "histogram.h"
#include "resstatistics.h"
#include "uilayout.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kOkStyle = QStringLiteral("color:green;");
const QString kNgStyle = QStringLiteral("color:red;");

// Twelve hours from the first, wrapping at midnight: 20 gives 20 to 23 and then 0 to 7.
QList<int> HourLabels(int first)
{
    QList<int> hours;
    for (int i = 0; i < 12; ++i)
        hours << (first + i) % 24;
    return hours;
}

// Sizes are those of the 1080-pixel-high screen, shrunk with a lower one.
int Scaled(int pixels)
{
    // Never below two thirds of the full size: at a height of 768 a 26 becomes 18, at 600 it would
    // be 14 but stays at 17.
    return ScreenHeight() >= 1080 ? pixels : std::max(pixels * ScreenHeight() / 1080, pixels * 2 / 3);
}

QLabel* NewLabel(const QString& text, int pixels, bool bold, const QString& style = QString())
{
    auto* label = new QLabel(text);
    QFont font = KitFont(QStringLiteral("wqy-microhei"), Scaled(pixels));
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(style);
    return label;
}

// A shift section: its title above rows of a caption and its value.
class Section {
public:
    // The grid outlives this short-lived object: adding it to the page's layout hands over its
    // ownership, and the labels get their parent widget that way too.
    explicit Section(int titleRow) : layout(new QGridLayout)
    {
        layout->setHorizontalSpacing(Scaled(16));
        layout->setVerticalSpacing(Scaled(4));
        layout->addWidget(NewLabel(LangText(titleRow), 26, true), 0, 0, 1, 2);
    }
    QLabel* AddRow(int captionRow, const QString& style)
    {
        // The title fills row 0, so the first call gets row 1 and the next row 2; rows appear in
        // the order of the calls.
        const int row = layout->rowCount();
        QLabel* caption = NewLabel(LangText(captionRow), 20, false, style);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLabel* value = NewLabel(QStringLiteral("0"), 26, true, style);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(Scaled(120));
        layout->addWidget(caption, row, 0);
        layout->addWidget(value, row, 1);
        return value;
    }
    QGridLayout* layout;
};

}  // namespace

CameraStatisticsWidget::CameraStatisticsWidget(int cameraIndex, int stepIndex, QWidget* parent)
    : QWidget(parent), camera(cameraIndex), step(stepIndex)
{
    Section morning(545);
    morningOk = morning.AddRow(542, kOkStyle);
    morningNg = morning.AddRow(543, kNgStyle);
    Section night(546);
    nightOk = night.AddRow(542, kOkStyle);
    nightNg = night.AddRow(543, kNgStyle);
    Section day(587);
    productionTotal = day.AddRow(547, kOkStyle);
    totalNg = day.AddRow(543, kNgStyle);
    ngRate = day.AddRow(588, kNgStyle);

    auto* sums = new QVBoxLayout;
    sums->setSpacing(Scaled(24));
    for (Section* section : {&morning, &night, &day})
        sums->addLayout(section->layout);
    // Takes up the spare height, keeping the sections together at the top.
    sums->addStretch(1);

    // The charts start without data; the Refresh at the end of the constructor supplies it.
    morningChart = new Histogram(this, HourLabels(8), {}, {});
    morningChart->SetTitle(LangText(545));
    nightChart = new Histogram(this, HourLabels(20), {}, {});
    nightChart->SetTitle(LangText(546));
    auto* charts = new QVBoxLayout;
    charts->setSpacing(Scaled(10));
    charts->addWidget(morningChart, 1);
    charts->addWidget(nightChart, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Scaled(30), Scaled(10), Scaled(30), Scaled(10));
    layout->setSpacing(Scaled(30));
    layout->addLayout(sums, 0);
    layout->addLayout(charts, 1);

    Refresh();
}

void CameraStatisticsWidget::Refresh()
{
    const ResStatistics* store = gResStatistics;
    // Without a store the sums are 0 and the hour lists empty, so the page still shows.
    auto sum = [&](int shift, bool ok) { return store ? store->ShiftSum(shift, ok, camera, step) : 0; };
    auto hours = [&](int shift, bool ok) { return store ? store->ShiftHours(shift, ok, camera, step) : QList<int>(); };

    morningOk->setNum(sum(0, true));
    morningNg->setNum(sum(0, false));
    nightOk->setNum(sum(1, true));
    nightNg->setNum(sum(1, false));
    const int dayOk = sum(2, true);
    const int dayNg = sum(2, false);
    // The total counts good and bad alike: 950 OK and 50 NG show 1000, and the rate is worked out
    // from 50 of 1000.
    productionTotal->setNum(dayOk + dayNg);
    totalNg->setNum(dayNg);
    ngRate->setText(NgRateText(dayNg, dayOk + dayNg));
    morningChart->SetData(hours(0, true), hours(0, false));
    nightChart->SetData(hours(1, true), hours(1, false));
}

void CameraStatisticsWidget::showEvent(QShowEvent* event)
{
    Refresh();
    QWidget::showEvent(event);
}
