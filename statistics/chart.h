#pragma once

#include <QMap>
#include <QString>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

class QGraphicsSimpleTextItem;

// The temperature chart of one camera. It shows at most one curve, under
// its series key: of the running day in a window that follows the clock, or
// of an archived day over that day's own span. New samples of a running-day
// curve are appended as they come.
class Chart : public QtCharts::QChart {
    Q_OBJECT
public:
    // Axes of the camera's thermal range (temperatureRange of the live
    // parameters, read here once): 1 gives -50..180 degrees, else -20..580.
    explicit Chart(int camera);
    ~Chart() override;

    // Appends the sample to the series of that key while the chart shows
    // it for the running day; otherwise nothing.
    void AddPoint(const QString& key, double timeMs, double temperature);
    // Replaces the chart's series by the store's curve of that key, over the
    // last spanSeconds for the running day (and then follows the clock), or
    // from the first to the last point for an archived day.
    void ShowSeries(const QString& key);
    // Moves the time window so that it ends 10 s after now, keeping its
    // span. Runs every second while the running day is shown.
    void ScrollToNow();
    // Whether the chart shows a running-day curve.
    bool ShowsRunningDay() const { return scrollTimer.isActive(); }

    int camera = 0;
    QtCharts::QDateTimeAxis* axisX = nullptr;
    QtCharts::QValueAxis* axisY = nullptr;
    QTimer scrollTimer;
    QMap<QString, QtCharts::QLineSeries*> seriesByKey;
    // Visible span of the running day; the screen sets it before showing.
    qint64 spanSeconds = 1800;
};

// The view of one chart. A touch or drag over it shows the time and
// temperature under the finger.
class ChartView : public QtCharts::QChartView {
    Q_OBJECT
public:
    ChartView(QtCharts::QChart* chart, QWidget* parent);

    // Null until the first move.
    QGraphicsSimpleTextItem* tipItem = nullptr;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};
