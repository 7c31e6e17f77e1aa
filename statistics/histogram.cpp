#include "histogram.h"

#include "fontnames.h"
#include "uilayout.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

const QColor kOkBarColour(0, 255, 0, 200);
const QColor kNgBarColour(255, 0, 0, 200);

namespace {

constexpr int kAxisGap = 20;   // below the x axis: the hour labels
constexpr int kTopGap = 40;    // above the tallest bar: legend and title
constexpr int kTextHeight = 20;
constexpr int kSmallestFlatCount = 13;

// The largest font up to `pixels` in which every text fits `width`.
QFont FittingFont(const QStringList& texts, double width, int pixels)
{
    return FittedFont(KitFont(QStringLiteral("wqy-microhei"), pixels), texts, static_cast<int>(std::floor(width)), 8);
}

QStringList Texts(const QList<int>& values, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString::number(values[i]);
    return texts;
}

}  // namespace

Histogram::Histogram(QWidget* parent, const QList<int>& labelList, const QList<int>& ok, const QList<int>& ng)
    : QWidget(parent), okValues(ok), ngValues(ng), labels(labelList)
{
    Recount();
}

void Histogram::SetData(const QList<int>& ok, const QList<int>& ng)
{
    okValues = ok;
    ngValues = ng;
    Recount();
}

void Histogram::SetTitle(const QString& text)
{
    title = text;
    update();
}

void Histogram::Recount()
{
    barCount = static_cast<int>(std::min({labels.size(), okValues.size(), ngValues.size()}));
    maxValue = 0;
    for (int v : okValues + ngValues)
        maxValue = std::max(maxValue, v);
    update();
}

int Histogram::BarHeight(int value) const
{
    const float scale = maxValue > 0 ? static_cast<float>(height() - 60) / static_cast<float>(maxValue) : 0.0f;
    return static_cast<int>(static_cast<float>(value) * scale);
}

void Histogram::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const int axisY = h - kAxisGap;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawLine(0, axisY, w, axisY);
    painter.drawLine(20, kTopGap, 20, h);

    const double slot = static_cast<double>((w - 40) / (barCount + 1));
    const double half = slot / 2.0;
    // Narrow charts (small screens) take smaller figures rather than let
    // the counts of neighbouring bars run into each other.
    const bool large = ScreenHeight() >= 1080;
    const QFont labelFont = FittingFont(Texts(labels, barCount), slot - 2, large ? 18 : 15);
    QFont valueFont = FittingFont(Texts(okValues, barCount) + Texts(ngValues, barCount), half, large ? 18 : 15);
    // Counts too wide for a bar even in a small font stand upright in it.
    const bool upright = valueFont.pixelSize() < kSmallestFlatCount;
    if (upright)
        valueFont = KitFont(QStringLiteral("wqy-microhei"), std::clamp(static_cast<int>(half * 0.7), 8, 14));
    const QFontMetrics valueMetrics(valueFont);

    for (int i = 0; i < barCount; ++i) {
        const double x = (i + 1) * slot + 20;
        painter.setFont(labelFont);
        painter.drawLine(QPointF(x, axisY - 10), QPointF(x, axisY));
        painter.drawText(QRectF(x - half, axisY, slot, kTextHeight), Qt::AlignCenter, QString::number(labels[i]));

        painter.setFont(valueFont);
        const struct {
            int value;
            double left;
            const QColor& colour;
        } bars[] = {{okValues[i], x - half, kOkBarColour}, {ngValues[i], x, kNgBarColour}};
        for (const auto& bar : bars) {
            const int barHeight = BarHeight(bar.value);
            painter.fillRect(static_cast<int>(bar.left), axisY - barHeight, static_cast<int>(half), barHeight,
                             bar.colour);
            const QString text = QString::number(bar.value);
            if (!upright) {
                const double textTop = std::min<double>(h - 40, axisY - barHeight);
                painter.drawText(QRectF(bar.left, textTop, half, kTextHeight), Qt::AlignCenter, text);
                continue;
            }
            // Read from the bottom up, at the top of the bar or just above
            // the axis.
            const double length = valueMetrics.horizontalAdvance(text) + 6;
            const double textTop = std::min<double>(axisY - length, axisY - barHeight);
            painter.save();
            painter.translate(bar.left + half / 2, textTop + length);
            painter.rotate(-90);
            painter.drawText(QRectF(0, -half / 2, length, half), Qt::AlignCenter, text);
            painter.restore();
        }
    }

    // Legend at the top right, each colour left of its text.
    const QFont legendFont = KitFont(QStringLiteral("wqy-microhei"), large ? 16 : 14);
    painter.setFont(legendFont);
    const QFontMetrics metrics(legendFont);
    const int swatch = std::clamp(static_cast<int>(half), 16, 40);
    int right = w - 10;
    const struct {
        QString text;
        const QColor& colour;
    } entries[] = {{LangText(589), kOkBarColour}, {LangText(590), kNgBarColour}};
    for (const auto& entry : entries) {
        // The box takes the text's ink too, which may reach a little past
        // its advance: a box of the advance alone clips the last letter.
        const int textWidth =
            std::max(metrics.horizontalAdvance(entry.text), metrics.boundingRect(entry.text).width()) + 4;
        painter.drawText(QRect(right - textWidth, 5, textWidth, 30), Qt::AlignCenter, entry.text);
        const int swatchLeft = right - textWidth - 5 - swatch;
        painter.fillRect(swatchLeft, 5, swatch, 30, entry.colour);
        right = swatchLeft - 20;
    }

    if (!title.isEmpty()) {
        QFont titleFont = KitFont(QStringLiteral("wqy-microhei"), large ? 22 : 18);
        titleFont.setBold(true);
        painter.setFont(titleFont);
        painter.drawText(QRect(28, 5, std::max(0, right - 28), 30), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
}
