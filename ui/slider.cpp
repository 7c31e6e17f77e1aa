/*
 * Draws and drives a horizontal slider whose value, range and change signals are those of
 * QAbstractSlider. The buttons, the hidden edit and dragging all go through setValue(), which
 * keeps the value in range and triggers the repaint. resizeEvent computes the groove's measures,
 * paintEvent derives the handle's place from them and stores it in handleX, and the mouse handlers
 * test against that stored place. A press therefore refers to the handle as last painted.
 */
#include "slider.h"

#include "colorbutton.h"
#include "edit.h"
#include "globals.h"
#include "uilayout.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

struct SliderGeometry {
    int nameWidth;
    int namePixelSize;
    int boxX, boxY, boxWidth;
    int boxHeightLess;  // value box height = H - this
    int grooveStart;
};

constexpr int kSmallestName = 8;
constexpr int kReadableName = 12;

SliderGeometry Geometry()
{
    if (IsSmallScreen())
        return {64, 14, 69, 8, 40, 15, 69 + 40 + 48};
    // The groove starts after the box and the room for the minus button: 135 + 80 + 80 = 295,
    // while that button covers 220 to 289. resizeEvent repeats these places as plain numbers, so
    // both must be changed together.
    return {120, 30, 135, 3, 80, 5, 135 + 80 + 80};
}

void DrawPicture(QPainter& painter, int slot, const QRect& rect)
{
    // A picture that is not loaded is skipped, and so is an empty rectangle, such as the fill at
    // the minimum value.
    if (gPixmap[slot] && rect.width() > 0 && rect.height() > 0)
        painter.drawPixmap(rect, *gPixmap[slot]);
}

}  // namespace

Slider::Slider(int minimum, int maximum, int pageStep, int value, QWidget* parent, QString name)
    : QAbstractSlider(parent)
{
    setOrientation(Qt::Horizontal);
    Configure(minimum, maximum, pageStep, value, name);

    const bool small = IsSmallScreen();
    const QSize buttonSize = small ? QSize(40, 28) : QSize(70, 41);
    plusButton = new ColorButton(QStringLiteral("+ 1"), this, 3);
    minusButton = new ColorButton(QStringLiteral("- 1"), this, 3);
    for (ColorButton* button : {plusButton, minusButton}) {
        button->setFixedSize(buttonSize);
        SetButtonAutoRepeat(button);
    }
    connect(plusButton, SIGNAL(clicked()), this, SLOT(Add()));
    connect(minusButton, SIGNAL(clicked()), this, SLOT(Sub()));

    valueEdit = new Edit(9, this, 1);
    valueEdit->setGeometry(0, 0, 0, small ? 40 : 60);
    connect(valueEdit, SIGNAL(textChanged(QString)), this, SLOT(SetText(QString)));
}

void Slider::Configure(int minimum, int maximum, int pageStep, int value, const QString& name)
{
    setObjectName(name);
    // The range is set before the value, because setValue() bounds to the current range. Changing
    // the range may already move the old value and emit valueChanged: going from 0..10 at 5 to
    // 100..200 passes through 100.
    setMinimum(minimum);
    setMaximum(maximum);
    setPageStep(pageStep);
    setValue(value);
    dragX = dragY = -1;
}

void Slider::SetParam(int minimum, int maximum, int pageStep, int value, QString name)
{
    Configure(minimum, maximum, pageStep, value, name);
    // setValue() repaints only on a change, so a new name with the same range and value needs
    // this.
    update();
}

QRect Slider::NameRect() const
{
    return QRect(QPoint(0, 0), QPoint(Geometry().nameWidth - 1, height() - 1));
}

QString Slider::NameText() const
{
    // A long parameter name takes two lines, or a smaller font, rather than
    // being cut off.
    const SliderGeometry g = Geometry();
    return ReadableLines(objectName(), g.namePixelSize, NameRect().size(), kSmallestName, kReadableName);
}

QFont Slider::NameFont() const
{
    // Measured on the lines NameText() chose, so that paintEvent draws the text in the font it was
    // fitted with.
    return FittingFont(NameText().split(QLatin1Char('\n')), Geometry().namePixelSize, NameRect().size(),
                       kSmallestName);
}

void Slider::Add()
{
    setValue(value() + 1);
}

void Slider::Sub()
{
    setValue(value() - 1);
}

void Slider::SetText(const QString& text)
{
    // Text that is no unsigned number, including an empty one, counts as 0 and is then raised to
    // the minimum. The bounded value is not written back to the edit here: 6 in a range of 30..200
    // sets 30, and a following 0 can still make it 60.
    setValue(int(text.toUInt()));
}

void Slider::resizeEvent(QResizeEvent*)
{
    const int w = width() - 1;
    const int h = height() - 1;
    if (IsSmallScreen()) {
        grooveLength = w - 201;
        plusButton->move(w - 39, (h - 27) / 2);
        minusButton->move(114, (h - 27) / 2);
    } else {
        // Leaves 5 pixels before the plus button: at width 670 the groove is 300 long and ends at
        // 595, and the button starts at 600. Inset and span are then 9 and 285.
        grooveLength = w - 369;
        plusButton->move(w - 69, (h - 27) / 2 - 6);
        minusButton->move(220, (h - 27) / 2 - 6);
    }
    grooveInset = int(0.03 * grooveLength);
    grooveSpan = int(0.95 * grooveLength);
}

int Slider::FillWidth() const
{
    // An empty range or a groove with no room draws no fill.
    const int range = maximum() - minimum();
    if (range <= 0 || grooveSpan <= 0)
        return 0;
    // Value 25 in 0..100 with a span of 285 gives 71.25, so 71 pixels.
    return int(std::floor(float(value() - minimum()) / float(range) * float(grooveSpan)));
}

void Slider::paintEvent(QPaintEvent*)
{
    const SliderGeometry g = Geometry();
    const int h = height() - 1;
    const int boxHeight = h - g.boxHeightLess;

    QPainter painter(this);
    painter.setPen(Qt::green);
    painter.setFont(NameFont());
    painter.drawText(NameRect(), Qt::AlignLeft | Qt::AlignVCenter, NameText());
    // The name may have been shrunk to fit; the number goes back to the full size.
    painter.setFont(KitFont(QStringLiteral("wqy-microhei"), g.namePixelSize));

    const QRect box(g.boxX, g.boxY, g.boxWidth, boxHeight);
    DrawPicture(painter, 7, box);
    painter.drawText(box, Qt::AlignCenter, QString::number(value()));

    DrawPicture(painter, 5, QRect(g.grooveStart, g.boxY, grooveLength, boxHeight));
    const int fill = FillWidth();
    DrawPicture(painter, 6, QRect(g.grooveStart + grooveInset, g.boxY + 8, fill, boxHeight - 16));
    handleX = g.grooveStart + grooveInset + fill;
    DrawPicture(painter, 4, QRect(handleX, 3, handleWidth, height() - 6));
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    // The grip reaches 20 pixels beyond the handle on both sides, 50 in all for a finger. A press
    // elsewhere leaves dragX at -1, which makes mouseMoveEvent ignore the moves.
    if (x >= handleX - 20 && x <= handleX + handleWidth + 19) {
        dragX = x;
        dragY = y;
    } else {
        dragX = dragY = -1;
    }
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (dragX <= 0 || grooveSpan <= 0)
        return;
    const int x = qRound(event->localPos().x());
    // With a range of 100 and a span of 285, 2 pixels give 0.7, cut to 0, and 3 pixels give 1.
    // dragX stays put on 0, so the distance keeps growing until it counts.
    const int delta = int(float(x - dragX) / float(grooveSpan) * float(maximum() - minimum()));
    // Slow moves add up until they reach a whole step.
    if (delta == 0)
        return;
    setValue(value() + delta);
    dragX = x;
    dragY = qRound(event->localPos().y());
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    dragX = dragY = -1;
    const SliderGeometry g = Geometry();
    const int x = qRound(event->localPos().x());
    // Only the x position of the release matters, over the full height of the slider.
    if (x < g.boxX || x > g.boxX + g.boxWidth - 1)
        return;
    // Opens the keypad for the hidden edit as a tap on it would.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    // sendEvent() delivers before it returns, so events on the stack are enough.
    QApplication::sendEvent(valueEdit, &focusIn);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(valueEdit, &release);
}
