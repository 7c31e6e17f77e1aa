#pragma once

#include <QWidget>

// The status bar along the bottom edge: the IO board's inputs and outputs
// with their names, the parameter group, the login state, date, time and
// cycle time. A tap on it logs the user out.
class IOStatusWidget : public QWidget {
    Q_OBJECT
public:
    explicit IOStatusWidget(QWidget* parent);

    // Inputs and outputs shown by the bar, in their order.
    static QList<int> ShownInputs();
    static QList<int> ShownOutputs();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
