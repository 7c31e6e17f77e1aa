#pragma once

#include <QWidget>

// The statistics screen. So far only the screen itself exists.
class StatisticsWidget : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsWidget(QWidget* parent = nullptr);
};

// Made on first use by whoever shows it.
extern StatisticsWidget* gStatisticsWidget;
