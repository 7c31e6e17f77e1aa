/*
 * Checks that a screen font name becomes a family name and that a font shrinks until its text
 * fits. The fit is tested against a width, against a box, and with a caller's own test that
 * records the sizes it is asked about. Room and box sizes mostly come from measuring the same
 * helper font at run time, so few pixel widths are fixed here. Measuring needs the widget
 * application to exist first.
 */
#include "fontnames.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QVector>

namespace {

QFont Font(int px)
{
    QFont font(FontFamily(QStringLiteral("wqy-microhei")));
    font.setPixelSize(px);
    font.setBold(true);
    return font;
}

int Width(const QString& text, int px)
{
    return QFontMetrics(Font(px)).horizontalAdvance(text);
}

TEST(FontNamesTest, ScreenNamesOfTheKitFontGiveItsFamily)
{
    EXPECT_EQ(FontFamily("wqy-microhei"), "WenQuanYi Micro Hei");
    EXPECT_EQ(FontFamily("wenquanyi"), "WenQuanYi Micro Hei");
    EXPECT_EQ(FontFamily("times"), "times");
}

// The size goes down to the largest at which the widest text fits, never
// below the smallest, and the rest of the font stays.
TEST(FontNamesTest, AFittedFontIsTheLargestSizeAtWhichEveryTextFits)
{
    EnsureWidgetApplication();
    const QString shortText = "OK";
    const QString longText = "Confirm the settings";
    // The room is the exact width at 20 px, so 20 fits by construction; the assertion proves that
    // 30 does not and that the font has to shrink.
    const int room = Width(longText, 20);
    ASSERT_LT(room, Width(longText, 30));

    const QFont fitted = FittedFont(Font(30), QStringList{shortText, longText}, room, 10);
    const int px = fitted.pixelSize();
    // A result above 20 is allowed, because rounding can give neighbouring sizes the same width;
    // the check one pixel higher proves it is the largest.
    EXPECT_GE(px, 20);
    EXPECT_LT(px, 30);
    EXPECT_LE(Width(longText, px), room);
    EXPECT_GT(Width(longText, px + 1), room) << "not the largest size that fits";
    EXPECT_TRUE(fitted.bold());
    EXPECT_EQ(fitted.family(), Font(30).family());
    EXPECT_EQ(FittedFont(Font(30), longText, room, 10).pixelSize(), px);

    // In 5 px the long text ends at the floor of 10, but a font that starts at 8 stays there and
    // is not raised to 10.
    const struct {
        const char* what;
        QStringList texts;
        int width;
        int startPx;
        int px;
    } cases[] = {
        {"fits at its size", {shortText}, room, 30, 30},
        {"too long at any size", {longText}, 5, 30, 10},
        {"already below the smallest", {longText}, 5, 8, 8},
        {"nothing to fit", {}, 0, 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FittedFont(Font(c.startPx), c.texts, c.width, 10).pixelSize(), c.px);
    }
}

// Lines in a box: the box's height counts one font height a line.
TEST(FontNamesTest, AFittedFontInABoxKeepsEveryLineWithinItsWidthAndAllOfThemWithinItsHeight)
{
    EnsureWidgetApplication();
    const QStringList lines{"Reset", "the counters"};
    const int heightAt20 = QFontMetrics(Font(20)).height();
    // Expecting exactly 20 relies on a 21 px font measuring larger than the box, in line height or
    // in the width of the longer line.
    const struct {
        const char* what;
        QSize box;
        int px;
    } cases[] = {
        {"wide and tall enough", QSize(Width(lines[1], 30), 2 * QFontMetrics(Font(30)).height()), 30},
        {"the height decides", QSize(1000, 2 * heightAt20), 20},
        {"the widest line decides", QSize(Width(lines[1], 20), 1000), 20},
        {"nothing fits", QSize(5, 5), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QFont fitted = FittedFont(Font(30), lines, c.box, 10);
        EXPECT_EQ(fitted.pixelSize(), c.px);
        // The floor of 10 is returned even when it does not fit, so that row proves nothing about
        // the next size.
        if (c.px > 10) {
            const QFontMetrics larger(Font(c.px + 1));
            EXPECT_TRUE(2 * larger.height() > c.box.height() || larger.horizontalAdvance(lines[1]) > c.box.width())
                << "not the largest size that fits";
        }
    }
}

// The rule itself: sizes are tried from the font's own down, the first that
// fits is kept, and the smallest is the last resort without being tried.
TEST(FontNamesTest, AFittedFontTriesSizesDownwardAndKeepsTheFirstThatFits)
{
    // When 12 fits, a start of 14 asks about 14, 13 and 12. When only 10 fits, it asks down to 11
    // and returns 10 unasked.
    const struct {
        const char* what;
        int startPx;
        int fitsFromPx;  // sizes at or below this fit
        int px;
        QVector<int> tried;
    } cases[] = {
        {"fits at once", 14, 20, 14, {14}},
        {"fits lower down", 14, 12, 12, {14, 13, 12}},
        {"fits nowhere above the smallest", 14, 10, 10, {14, 13, 12, 11}},
        {"starts at the smallest", 10, 0, 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFont start;
        start.setPixelSize(c.startPx);
        start.setItalic(true);
        QVector<int> tried;
        const QFont fitted = FittedFont(start, 10, [&](const QFont& font) {
            tried << font.pixelSize();
            return font.pixelSize() <= c.fitsFromPx;
        });
        EXPECT_EQ(fitted.pixelSize(), c.px);
        EXPECT_TRUE(fitted.italic());
        EXPECT_EQ(tried, c.tried);
    }
}

}  // namespace
