#include "fontnames.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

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
    const int room = Width(longText, 20);
    ASSERT_LT(room, Width(longText, 30));

    const QFont fitted = FittedFont(Font(30), QStringList{shortText, longText}, room, 10);
    const int px = fitted.pixelSize();
    EXPECT_GE(px, 20);
    EXPECT_LT(px, 30);
    EXPECT_LE(Width(longText, px), room);
    EXPECT_GT(Width(longText, px + 1), room) << "not the largest size that fits";
    EXPECT_TRUE(fitted.bold());
    EXPECT_EQ(fitted.family(), Font(30).family());
    EXPECT_EQ(FittedFont(Font(30), longText, room, 10).pixelSize(), px);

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

}  // namespace
