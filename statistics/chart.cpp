/*
 * Draws one camera's temperature curve and reads values off it under the pointer. ShowSeries swaps
 * the curve and sets the time window, then starts the scroll timer for the running day or stops it
 * for an archived one. That timer doubles as the state of the chart: while it is active,
 * ScrollToNow moves the window and AddPoint accepts samples. ChartView only maps pointer positions
 * back to chart values and places a label there.
 */
#include "chart.h"

#include "globals.h"
#include "langtext.h"
#include "systemparam.h"
#include "temperaturechartdata.h"
#include "uilayout.h"

#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QMouseEvent>

#include <algorithm>

using namespace QtCharts;

namespace {

// The window of the running day ends this far after now.
constexpr qint64 kLeadMs = 10000;
// An archived curve of one point still gets a window around it.
constexpr qint64 kSinglePointMarginMs = 60000;

}  // namespace

Chart::Chart(int cameraIndex) : camera(cameraIndex)
{
    axisX = new QDateTimeAxis;
    axisX->setTickCount(5);
    axisX->setFormat(QStringLiteral("hh:mm:ss"));
    axisY = new QValueAxis;
    // addAxis hands both axes to the chart, which deletes them.
    addAxis(axisX, Qt::AlignBottom);
    addAxis(axisY, Qt::AlignLeft);

    const QDateTime now = TemperatureChartData::Now();
    axisX->setRange(now.addSecs(-1800), now.addMSecs(kLeadMs));
    // Without parameters, or with a camera outside the slots, the chart falls back to range 1.
    const int range =
        gSystemParam && camera >= 0 && camera < kCameraSlots ? gSystemParam->temperatureRange[camera] : 1;
    if (range == 1)
        axisY->setRange(-50, 180);
    else
        axisY->setRange(-20, 580);
    // Round degrees on the grid, whatever the range.
    axisY->setTickType(QValueAxis::TicksDynamic);
    // Ticks are multiples of the interval counted from 0, not from the axis end: -50..180 gets
    // -40, -20, 0 up to 180, and -20..580 gets 0, 50 up to 550.
    axisY->setTickAnchor(0);
    axisY->setTickInterval(range == 1 ? 20 : 50);
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    axisY->setTitleText(QStringLiteral("°C"));

    // Read at arm's length on the panel.
    const QFont labels = KitFont(QStringLiteral("wqy-microhei"), 20);
    axisX->setLabelsFont(labels);
    axisY->setLabelsFont(labels);
    axisY->setTitleFont(labels);
    setTitleFont(labels);

    scrollTimer.setInterval(1000);
    connect(&scrollTimer, &QTimer::timeout, this, [this] { ScrollToNow(); });
    setAnimationDuration(0);
}

Chart::~Chart() = default;

void Chart::AddPoint(const QString& key, double timeMs, double temperature)
{
    // An archived day's curve never takes the running day's samples.
    if (!ShowsRunningDay())
        return;
    // Samples of a key other than the one shown find no series and are dropped here.
    QLineSeries* series = seriesByKey.value(key, nullptr);
    if (series)
        series->append(timeMs, temperature);
}

void Chart::ShowSeries(const QString& key)
{
    // removeAllSeries deletes the series objects, so the map must be emptied with it or AddPoint
    // would reach a dangling pointer.
    removeAllSeries();
    seriesByKey.clear();
    auto* series = new QLineSeries;
    addSeries(series);

    TemperatureChartData* data = ChartData();
    const QList<QPointF> points = data->GetPoints(camera, key);
    if (data->showingToday) {
        const QDateTime now = TemperatureChartData::Now();
        axisX->setRange(now.addSecs(-spanSeconds), now.addMSecs(kLeadMs));
        scrollTimer.start();
    } else {
        scrollTimer.stop();
        // An archived day without points leaves the time axis at its previous range.
        if (!points.isEmpty()) {
            // The ends are searched for by time, so the points need not be sorted.
            const auto [first, last] = std::minmax_element(
                points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
            qint64 from = qint64(first->x());
            qint64 to = qint64(last->x());
            // A single point at 10:00:00 gets the window 09:59:00 to 10:01:00; a range of zero
            // length could not be drawn.
            if (from == to) {
                from -= kSinglePointMarginMs;
                to += kSinglePointMarginMs;
            }
            axisX->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
        }
    }

    // Axes can be attached only to a series the chart already holds, hence after addSeries.
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    series->replace(points.toVector());
    series->setPointsVisible(true);
    QPen pen = series->pen();
    pen.setWidth(3);
    series->setPen(pen);
    seriesByKey.insert(key, series);
}

void Chart::ScrollToNow()
{
    // The span is taken from the axis and includes the 10 s lead: with 1800 s visible it is 1810
    // s, so the window starts at now - 1800 s again.
    const qint64 span = axisX->max().toMSecsSinceEpoch() - axisX->min().toMSecsSinceEpoch();
    const QDateTime target = TemperatureChartData::Now().addMSecs(kLeadMs);
    axisX->setRange(target.addMSecs(-span), target);
}

ChartView::ChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (!tipItem) {
        tipItem = new QGraphicsSimpleTextItem(chart());
        tipItem->setZValue(5);
        tipItem->setFont(KitFont(QStringLiteral("wqy-microhei"), 26));
        // A pale card behind the text keeps it readable over the curve.
        auto* card = new QGraphicsRectItem(tipItem);
        // As a child of the text item the card moves and hides with it; the flag is needed because
        // children are otherwise painted over their parent.
        card->setFlag(QGraphicsItem::ItemStacksBehindParent);
        card->setBrush(QColor(255, 255, 255, 225));
        card->setPen(QPen(QColor(0x60, 0x7D, 0x8B), 1));
    }
    tipItem->show();

    const QPoint p = event->pos();
    // The position goes from view to scene to chart coordinates before the axes turn it into time
    // and degrees.
    const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(p)));
    tipItem->setText(QStringLiteral("%1：%2\n%3：%4")
                         .arg(LangText(596),
                              QDateTime::fromMSecsSinceEpoch(qint64(value.x())).toString(QStringLiteral("hh:mm:ss")),
                              LangText(597), QString::number(value.y(), 'g', 6)));

    const QRectF text = tipItem->boundingRect();
    // The static cast relies on the card being the only child of the label.
    for (QGraphicsItem* card : tipItem->childItems())
        static_cast<QGraphicsRectItem*>(card)->setRect(text.adjusted(-6, -3, 6, 3));
    // The label ends 40 pixels above the finger, which would hide it.
    const qreal y = p.y() - 40 - text.height();
    // Keeps the label's right edge 50 pixels inside the view: 800 pixels wide with a 200-pixel
    // text gives a limit of 550. A negative x leaves the label where it was.
    const int limit = width() - (50 + int(text.width()));
    if (p.x() >= 0 && p.x() <= limit)
        tipItem->setPos(p.x(), y);
    else if (p.x() > limit)
        tipItem->setPos(limit, y);

    QChartView::mouseMoveEvent(event);
}
