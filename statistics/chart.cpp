#include "chart.h"

Chart::Chart(int cameraIndex) : camera(cameraIndex) {}

void Chart::AddPoint(const QString& key, double timeMs, double temperature)
{
    QtCharts::QLineSeries* series = seriesByKey.value(key, nullptr);
    if (series)
        series->append(timeMs, temperature);
}
