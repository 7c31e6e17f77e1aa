#pragma once

#include <QWidget>

class Histogram;
class QLabel;

// One page of the statistics screen: one camera (8 = all cameras) and one
// step (8 = all steps) of the day the store shows: the morning, night and
// whole-day sums, the production total and NG rate, and the hourly bar
// charts of the two shifts.
class CameraStatisticsWidget : public QWidget {
    Q_OBJECT
public:
    CameraStatisticsWidget(int camera, int step, QWidget* parent);

    // Reads the sums and hours of the store's shown day again and redraws.
    void Refresh();

    const int camera;
    const int step;
    QLabel* morningOk;
    QLabel* morningNg;
    QLabel* nightOk;
    QLabel* nightNg;
    QLabel* productionTotal;
    QLabel* totalNg;
    QLabel* ngRate;
    Histogram* morningChart;
    Histogram* nightChart;

protected:
    // A page is brought up to date whenever its tab is opened.
    void showEvent(QShowEvent* event) override;
};
