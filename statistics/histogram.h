#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// A bar chart of OK and NG counts: per label (an hour) a green OK bar and a
// red NG bar side by side, each with its count, scaled to the largest count.
class Histogram : public QWidget {
    Q_OBJECT
public:
    Histogram(QWidget* parent, const QList<int>& labels, const QList<int>& okValues, const QList<int>& ngValues);

    // New counts; the labels stay.
    void SetData(const QList<int>& okValues, const QList<int>& ngValues);
    // Shown at the top left (the shift); none by default.
    void SetTitle(const QString& text);

    // Height in pixels of a bar of `value` at the chart's present size.
    int BarHeight(int value) const;

    QList<int> okValues;
    QList<int> ngValues;
    QList<int> labels;
    // Length of the shortest of the three lists; the largest count, at
    // least 0.
    int barCount = 0;
    int maxValue = 0;
    QString title;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Recount();
};

// The bar colours, also the legend's.
extern const QColor kOkBarColour;
extern const QColor kNgBarColour;
