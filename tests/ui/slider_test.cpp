// The parameter slider: drag arithmetic, buttons, keypad entry, drawing.
#include "uitest.h"

#include "colorbutton.h"
#include "edit.h"
#include "numberinput.h"
#include "qtprinters.h"
#include "slider.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Large layout: groove length = width - 1 - 369; a width of 581 gives a
// groove of 211 and a span of 200 pixels for the whole range.
class UiSliderTest : public UiTest {
protected:
    // The base SetUp goes first because it fills the text table and the global pointers that
    // widgets read. The slider is a child of the panel, which deletes it. A range of 0 to 100 over
    // a 200 pixel span makes two pixels one unit, the figure behind the drag tests.
    void SetUp() override
    {
        UiTest::SetUp();
        panel.resize(1280, 800);
        slider = new Slider(0, 100, 1, 0, &panel, "Sensitivity");
        slider->setGeometry(10, 100, 581, 60);
        ShowActive(&panel);
        slider->grab();  // paints, placing the handle
    }
    // Delivers a mouse event straight to the slider, with x in the slider's own coordinates and y
    // at the middle of its 60 pixel height. sendEvent returns after the handler has run, so a test
    // can read the value at once. A release reports no held buttons, since the button is already
    // up by then.
    void Send(QEvent::Type type, int x)
    {
        QMouseEvent event(type, QPointF(x, 30), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    }

    QWidget panel;
    Slider* slider = nullptr;
};

TEST_F(UiSliderTest, GrooveGeometryFollowsTheWidth)
{
    EXPECT_EQ(slider->grooveLength, 211);
    EXPECT_EQ(slider->grooveSpan, 200);
    EXPECT_EQ(slider->grooveInset, 6);
    EXPECT_EQ(slider->handleX, 295 + 6);
}

TEST_F(UiSliderTest, SlowDragAddsUpToWholeSteps)
{
    const int start = slider->handleX + 5;
    Send(QEvent::MouseButtonPress, start);
    std::vector<int> values;
    for (int dx = 1; dx <= 6; ++dx) {
        // One pixel is half a unit and leaves the value alone, but it has to be remembered: the
        // second pixel completes the unit, so 1, 2 and 3 pixels give 0, 1 and 1.
        Send(QEvent::MouseMove, start + dx);
        values.push_back(slider->value());
    }
    EXPECT_EQ(values, (std::vector<int>{0, 1, 1, 2, 2, 3}));
}

TEST_F(UiSliderTest, FastMoveLosesTheRemainder)
{
    const int start = slider->handleX + 5;
    Send(QEvent::MouseButtonPress, start);
    // Three pixels are one and a half units: the value rises by 1 and the half is dropped.
    // Counting restarts at start + 3, so 2 is reached at start + 5, where the slow drag has it at
    // start + 4.
    Send(QEvent::MouseMove, start + 3);
    EXPECT_EQ(slider->value(), 1);
    Send(QEvent::MouseMove, start + 4);  // 1 px past the last step: half a unit
    EXPECT_EQ(slider->value(), 1);
    Send(QEvent::MouseMove, start + 5);
    EXPECT_EQ(slider->value(), 2);
}

TEST_F(UiSliderTest, DragStartsOnlyWithinTwentyPixelsOfTheHandle)
{
    const int handle = slider->handleX;
    // One pixel out of reach: dragX stays at -1, its value while no drag is on, and the move that
    // follows is ignored.
    Send(QEvent::MouseButtonPress, handle - 21);
    EXPECT_EQ(slider->dragX, -1);
    Send(QEvent::MouseMove, handle + 40);
    EXPECT_EQ(slider->value(), 0);
    Send(QEvent::MouseButtonRelease, handle + 40);

    Send(QEvent::MouseButtonPress, handle - 20);
    EXPECT_EQ(slider->dragX, handle - 20);
    Send(QEvent::MouseMove, handle + 20);
    EXPECT_EQ(slider->value(), 20);
    Send(QEvent::MouseButtonRelease, handle + 20);
    EXPECT_EQ(slider->dragX, -1);
}

TEST_F(UiSliderTest, PlusAtTheMaximumChangesNothing)
{
    slider->setValue(100);
    // The spy is created after setValue, so it counts only what the taps emit.
    QSignalSpy changed(slider, SIGNAL(valueChanged(int)));
    Tap(slider->plusButton);
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(changed.count(), 0);
    Tap(slider->minusButton);
    EXPECT_EQ(slider->value(), 99);
}

TEST_F(UiSliderTest, TapOnTheValueBoxOpensTheKeypadAndTypedDigitsSetTheValue)
{
    slider->SetParam(5, 100, 1, 40, "Area");
    Send(QEvent::MouseButtonRelease, 150);
    ASSERT_TRUE(gNumberInput->isVisible());
    EXPECT_EQ(gNumberInput->parentWidget(), &panel);
    EXPECT_EQ(gNumberInput->pos(), QPoint(10, 100 + 60 + 5));
    EXPECT_EQ(slider->value(), 40);
    TapDigits("1");
    // 1 lies below the minimum of 5, so the value reads 5, yet the typed text stays as it is: the
    // next digit makes 12.
    EXPECT_EQ(slider->value(), 5);
    TapDigits("2");
    EXPECT_EQ(slider->value(), 12);
    Tap(gNumberInput->confirmButton);

    // Opened again, the hidden edit is emptied: the minimum until digits come.
    Send(QEvent::MouseButtonRelease, 150);
    EXPECT_EQ(slider->value(), 5);
    TapDigits("30");
    EXPECT_EQ(slider->value(), 30);
}

// Whether the column x of the picture shows the green filled groove.
bool FilledAt(const QImage& image, int x)
{
    const QColor c = image.pixelColor(x, 30);
    return c.green() > 120 && c.red() < 160 && c.blue() < 120;
}

TEST_F(UiSliderTest, FilledGrooveEndsAtTheHandle)
{
    slider->setValue(50);
    // Painting places the handle, so the grab comes before handleX is read. 50 of 100 fills half
    // of the 200 pixel span, which is 100 pixels.
    const QImage picture = slider->grab().toImage();
    const int fillEnd = 295 + 6 + 100;
    EXPECT_EQ(slider->handleX, fillEnd);
    EXPECT_TRUE(FilledAt(picture, 295 + 6 + 50));
    EXPECT_FALSE(FilledAt(picture, fillEnd + 30));
}

TEST_F(UiSliderTest, EmptyRangeDrawsNoFillAndDragsNothing)
{
    slider->SetParam(7, 7, 1, 7, "Fixed");
    const QImage picture = slider->grab().toImage();
    EXPECT_FALSE(FilledAt(picture, 295 + 6 + 50));
    EXPECT_EQ(slider->handleX, 295 + 6);
    Send(QEvent::MouseButtonPress, slider->handleX);
    Send(QEvent::MouseMove, slider->handleX + 100);
    EXPECT_EQ(slider->value(), 7);
}

TEST_F(UiSliderTest, NarrowSliderHasNoGrooveAndDragsNothing)
{
    // The groove length becomes 200 - 1 - 369 = -170, so no pixels are left to map onto the range.
    slider->resize(200, 60);
    slider->grab();
    EXPECT_LE(slider->grooveSpan, 0);
    Send(QEvent::MouseButtonPress, slider->handleX);
    Send(QEvent::MouseMove, slider->handleX + 50);
    EXPECT_EQ(slider->value(), 0);
}

}  // namespace
