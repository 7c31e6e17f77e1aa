/*
 * Shows one temperature curve at a time, chosen by camera, step, ROI and time span, for the
 * running day or an archived one. The combo handlers store the new choice and pass through
 * ShowChosen, which hands the span and series key to the camera's chart. The day is not kept here
 * but in the store: UpdateRecord must switch it before ShowChosen draws. Row 0 of the day list is
 * the running day, and several methods rely on that. Showing the screen rebuilds the list and
 * returns to the running day.
 */
#include "temperaturechartwidget.h"

#include "cameraglobals.h"
#include "ccomp_dialogframe.h"
#include "chart.h"
#include "combobox.h"
#include "globals.h"
#include "systemparam.h"
#include "temperaturechartdata.h"
#include "uilayout.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

TemperatureChartWidget* gTemperatureChartWidget = nullptr;

namespace {

// One entry of the span combo: the LangText row of its label, the number put into the label, and
// the length passed to the chart.
struct Span {
    int row;
    int count;  // the %1 of the text; 0 for none
    qint64 seconds;
};
// The combo is filled in this order and OnSpanChanged uses its index here, so the position of an
// entry is its meaning. {594, 4, 14400} is text 594 with 4 filled in, for 4 * 3600 seconds.
const Span kSpans[] = {{593, 0, 1800},  {594, 1, 3600},  {594, 2, 7200},
                       {594, 4, 14400}, {594, 8, 28800}, {595, 1, 86400}};
constexpr int kSpanCount = int(sizeof(kSpans) / sizeof(kSpans[0]));
// Matches the ten ROI columns per step in the stored file; samples of a higher ROI cannot be
// chosen here.
constexpr int kRois = 10;
constexpr int kRowHeight = 60;
// The drop-down arrow, the text's indent and the frame of a combo.
constexpr int kArrowAndPadding = 40 + 6 + 14;
constexpr int kSmallestText = 20;
constexpr int kMargin = 8;
constexpr int kSpacing = 6;

// The kit's dialog colours, with rows and arrows big enough for a gloved
// finger.
const char kScreenStyle[] =
    "TemperatureChartWidget{background-color:rgb(110,110,110);}"
    "QComboBox{color:white;border:1px solid #BDBDBD;background-color:#607D8B;combobox-popup:0;padding-left:6px;}"
    "QComboBox::drop-down{width:40px;border:none;}"
    "QComboBox::down-arrow{width:30px;height:30px;image:url(:/img/Resources/RightTriangle.png);}"
    "QComboBox::down-arrow:on{image:url(:/img/Resources/DownTriangle.png);}"
    "QComboBox QAbstractItemView{outline:0px;color:black;background-color:white;"
    "selection-color:white;selection-background-color:#607D8B;}"
    "QListWidget{outline:0px;}"
    "QListWidget::item{height:56px;}"
    "QListWidget::item:selected{color:white;background-color:#00BCD4;}"
    "QPushButton:pressed{background-color:#0097A7;}"
    "QScrollBar:vertical{width:40px;background:#FFFFFF;padding:0px;border-radius:7px;}"
    "QScrollBar::handle:vertical{background:#B7B7B7;border-radius:7px;min-height:80px;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}";

QString SpanText(const Span& span)
{
    // A label without a number is returned untouched, as calling arg on a text without a
    // placeholder makes Qt print a warning.
    return span.count ? LangText(span.row).arg(span.count) : LangText(span.row);
}

}  // namespace

TemperatureChartWidget::TemperatureChartWidget(QWidget* parent) : QWidget(parent)
{
    auto makeCombo = [this] {
        auto* combo = new ComboBox(this);
        combo->setFixedHeight(kRowHeight);
        SetComboItemHeight(combo, kRowHeight);
        return combo;
    };
    // The same bounded count fills the combo and the chart stack, so a combo index is also the
    // index of the stack page and of charts.
    const int cameras = qBound(0, gCameraCount, kCameraSlots);
    cameraCombo = makeCombo();
    for (int c = 1; c <= cameras; ++c)
        cameraCombo->addItem(LangText(586).arg(c));
    stepCombo = makeCombo();
    for (int s = 1; s <= gDetectStepCount; ++s)
        stepCombo->addItem(LangText(591).arg(s));
    roiCombo = makeCombo();
    for (int r = 1; r <= kRois; ++r)
        roiCombo->addItem(LangText(592).arg(r));
    spanCombo = makeCombo();
    for (const Span& span : kSpans)
        spanCombo->addItem(SpanText(span));

    exitButton = new QPushButton(LangText(348), this);
    exitButton->setFixedHeight(kRowHeight);
    // Hiding keeps the widget and its combo choices; showEvent picks them up again next time.
    connect(exitButton, &QPushButton::clicked, this, &QWidget::hide);

    chartStack = new QStackedWidget(this);
    for (int c = 0; c < cameras; ++c) {
        auto* chart = new Chart(c);
        chart->setTitle(QStringLiteral("Dynamic spline chart"));
        chart->legend()->hide();
        chart->setAnimationOptions(QtCharts::QChart::AllAnimations);
        auto* view = new ChartView(chart, chartStack);
        view->setRenderHint(QPainter::Antialiasing);
        chartStack->addWidget(view);
        charts.append(chart);
        chartViews.append(view);
    }

    dayList = new QListWidget(this);
    dayList->setAlternatingRowColors(true);

    // Text of 30 pixels where the top row fits the screen with it, smaller on
    // a narrow screen; every combo as wide as its longest item, so that no
    // choice is cut off in any language.
    const QList<ComboBox*> combos{cameraCombo, stepCombo, roiCombo, spanCombo};
    // Four combos and the button have four gaps between them: a screen 1024 wide leaves 1024 - 16
    // - 24 = 984 pixels.
    const int rowWidth = ScreenWidth() - 2 * kMargin - 4 * kSpacing;
    const int least = WidthScaled(200);
    QFont font;
    QVector<int> widths;
    // Tries 30, 28 and so on down to 20 pixels and stops at the first size that fits. At 20 it
    // stops even if the row is still too wide. The font and widths of the last pass are the ones
    // used below.
    for (int px = 30;; px -= 2) {
        font = KitFont(QStringLiteral("wqy-microhei"), px);
        const QFontMetrics metrics(font);
        widths.clear();
        int total = 0;
        for (ComboBox* combo : combos) {
            int widest = 0;
            for (int i = 0; i < combo->count(); ++i)
                widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
            // The extra is 40 + 6 + 14 = 60 pixels: a longest item of 190 gives a combo of 250,
            // unless the scaled minimum is larger.
            widths << std::max(least, widest + kArrowAndPadding);
            total += widths.last();
        }
        // The button's width goes in last, after the combos in their order; the code below takes
        // it with widths.last().
        widths << std::max(least, metrics.horizontalAdvance(exitButton->text()) + kArrowAndPadding);
        total += widths.last();
        if (total <= rowWidth || px <= kSmallestText)
            break;
    }
    for (int i = 0; i < combos.size(); ++i) {
        combos[i]->setFixedWidth(widths[i]);
        combos[i]->setFont(font);
        combos[i]->view()->setFont(font);
    }
    exitButton->setFixedWidth(widths.last());
    exitButton->setFont(font);
    dayList->setFont(font);
    // Room for a day with a repeat number beside the wide scroll bar.
    const int dayWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("0000-00-00_0"));
    // The 40 is the scroll bar width set in kScreenStyle; the two have to change together.
    dayList->setFixedWidth(std::max(WidthScaled(250), dayWidth + 40 + 16));

    auto* top = new QHBoxLayout;
    top->setSpacing(kSpacing);
    for (ComboBox* combo : combos)
        top->addWidget(combo);
    top->addStretch();
    top->addWidget(exitButton);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(kSpacing);
    bottom->addWidget(dayList);
    bottom->addWidget(chartStack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    layout->addLayout(top);
    layout->addLayout(bottom, 1);

    // The screen covers the main window it is shown in.
    setFixedSize(ScreenWidth(), ScreenHeight());
    // Without this attribute a QWidget subclass does not paint the background colour given in its
    // style sheet.
    setAttribute(Qt::WA_StyledBackground);
    // A font size in a style sheet overrides setFont, so the size found by the loop is written
    // into the sheet as well; a different size would not match the measured widths.
    CComp_DialogFrame::setDialogStyle(this, QString::fromLatin1(kScreenStyle)
                                                + QStringLiteral("QComboBox,QListWidget,QPushButton{font-size:%1px;}")
                                                      .arg(font.pixelSize()));

    // Connected only after the combos are filled: adding the first item already emits
    // currentIndexChanged, at a time when the charts did not exist yet.
    connect(cameraCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnCameraChanged(index); });
    connect(stepCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnStepChanged(index); });
    connect(roiCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnRoiChanged(index); });
    connect(spanCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnSpanChanged(index); });
    // itemClicked reacts to the operator alone. Selecting a row from code does not emit it, which
    // is why the code that does so calls UpdateRecord itself.
    connect(dayList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnDayChanged(item); });
    connect(ChartData(), &TemperatureChartData::LiveDayStarted, this, [this] { OnLiveDayStarted(); });
}

TemperatureChartWidget::~TemperatureChartWidget() = default;

void TemperatureChartWidget::RefreshDbList()
{
    TemperatureChartData* data = ChartData();
    dayList->clear();
    dayList->addItem(data->today);
    const QStringList names =
        data->archiveDir.entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    // Names begin with yyyy-MM-dd, so the ascending name order read backwards gives the newest day
    // first. Cutting the three characters of ".db" leaves the text from which UpdateRecord
    // rebuilds the path.
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        dayList->addItem(name->chopped(3));
    dayList->setCurrentRow(0);
    data->UpdateRecord(dayList->item(0));
}

void TemperatureChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    raise();
    RefreshDbList();
    // Read from the combos here because their first index was set before the handlers were
    // connected. An empty combo gives -1, which ShowChosen rejects for the camera.
    camera = cameraCombo->currentIndex();
    step = stepCombo->currentIndex();
    roi = roiCombo->currentIndex();
    if (camera >= 0)
        chartStack->setCurrentIndex(camera);
    ShowChosen();
}

void TemperatureChartWidget::ShowChosen()
{
    if (camera < 0 || camera >= charts.size())
        return;
    Chart* chart = charts[camera];
    // The chart keeps its own span, so it is brought up to date here each time; a change made
    // while another camera was in view arrives this way.
    chart->spanSeconds = spanSeconds;
    chart->ShowSeries(TempSeriesName(step, roi));
}

void TemperatureChartWidget::OnCameraChanged(int index)
{
    camera = index;
    if (index >= 0 && index < charts.size())
        chartStack->setCurrentIndex(index);
    ShowChosen();
}

void TemperatureChartWidget::OnStepChanged(int index)
{
    step = index;
    ShowChosen();
}

void TemperatureChartWidget::OnRoiChanged(int index)
{
    roi = index;
    ShowChosen();
}

void TemperatureChartWidget::OnSpanChanged(int index)
{
    spanSeconds = kSpans[qBound(0, index, kSpanCount - 1)].seconds;
    // With an archived day selected nothing is redrawn; the new span is stored and reaches the
    // chart at the next ShowChosen.
    if (dayList->currentRow() == 0)
        ShowChosen();
}

void TemperatureChartWidget::OnDayChanged(QListWidgetItem* item)
{
    ChartData()->UpdateRecord(item);
    ShowChosen();
}

void TemperatureChartWidget::OnLiveDayStarted()
{
    // The curves on display go on as they are; only the day list changes.
    if (!isVisible())
        return;
    // The ended day joins the list; an archived day on display stays.
    TemperatureChartData* data = ChartData();
    // Text and mode are copied before RefreshDbList, which deletes the list items and sets the
    // store back to the running day.
    const QString shown = dayList->currentItem() ? dayList->currentItem()->text() : QString();
    const bool archivedShown = !data->showingToday;
    RefreshDbList();
    if (!archivedShown)
        return;
    const QList<QListWidgetItem*> same = dayList->findItems(shown, Qt::MatchExactly);
    // If the shown day is no longer listed, or its text now matches the running day in row 0, the
    // screen changes over to the running day and has to be redrawn.
    if (same.isEmpty() || dayList->row(same.first()) == 0) {
        ShowChosen();
        return;
    }
    // RefreshDbList left the store on the running day, so the archived day is selected and loaded
    // again. Its curve is already on display, hence no ShowChosen.
    dayList->setCurrentItem(same.first());
    data->UpdateRecord(same.first());
}
