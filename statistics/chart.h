#pragma once

#include <QMap>
#include <QString>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

// The temperature chart of one camera. It shows at most one curve, under
// its series key; new samples of that curve are appended as they come.
class Chart : public QtCharts::QChart {
public:
    explicit Chart(int camera);

    // Appends the sample to the series of that key when the chart shows
    // it; otherwise nothing.
    void AddPoint(const QString& key, double timeMs, double temperature);

    int camera = 0;
    QMap<QString, QtCharts::QLineSeries*> seriesByKey;
};
