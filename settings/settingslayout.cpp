#include "settingslayout.h"

#include "checkbox.h"
#include "colorbutton.h"
#include "editbox.h"
#include "editparam.h"
#include "fontnames.h"
#include "globals.h"
#include "langtext.h"
#include "uilayout.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

SettingsLayout::SettingsLayout()
{
    small = ScreenWidth() <= 1024;
    if (small) {
        frameWidth = 700;
        frameHeight = std::clamp(ScreenHeight() - 48, 500, 720);
        navigationY = frameHeight - 45;
        contentBottom = navigationY - 5;
        scale = 1.0;
        xScale = std::clamp((ScreenWidth() - 24) / 700.0, 1.0, 1000.0 / 700.0);
    } else {
        frameWidth = 1800;
        frameHeight = 950;
        navigationY = 845;
        contentBottom = 840;
        scale = std::min({1.0, ScreenWidth() / 1800.0, ScreenHeight() / 950.0});
        xScale = scale;
    }
}

QRect SettingsLayout::Frame() const
{
    const int w = X(frameWidth);
    const int h = Px(frameHeight);
    return QRect(ScreenWidth() / 2 - w / 2, ScreenHeight() / 2 - h / 2, w, h);
}

int SettingsLayout::Px(int designLength) const
{
    return qRound(designLength * scale);
}

int SettingsLayout::X(int designLength) const
{
    return qRound(designLength * xScale);
}

QRect SettingsLayout::Place(int x, int y, int w, int h) const
{
    // Edges rounded, not sizes: rectangles that touch in the design touch
    // on the screen, never overlap by a rounding.
    return QRect(X(x), Px(y), X(x + w) - X(x), Px(y + h) - Px(y));
}

QFont SettingsLayout::Font(int designPx) const
{
    return KitFont(QStringLiteral("wqy-microhei"), std::max(8, Px(designPx)));
}

int SettingsLayout::RowPitch(int y0, int rows, int pitch) const
{
    if (rows < 2)
        return pitch;
    // The last row keeps its full height of about 30 design pixels.
    const int room = contentBottom - y0 - 30;
    return std::max(1, std::min(pitch, room / (rows - 1)));
}

namespace {

// The text's lines when laid out `width` wide, or nothing when a line
// would be wider (a word longer than the width, in word-wrap mode).
QStringList LaidOutLines(const QFont& font, const QString& text, int width, QTextOption::WrapMode mode)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    QStringList lines;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        fits = fits && line.naturalTextWidth() <= width;
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return fits ? lines : QStringList();
}

}  // namespace

QString TwoLines(const QFont& font, const QString& text, int width)
{
    // Between words where that does, anywhere else (a long single word).
    for (QTextOption::WrapMode mode : {QTextOption::WordWrap, QTextOption::WrapAtWordBoundaryOrAnywhere}) {
        const QStringList full = LaidOutLines(font, text, width, mode);
        if (full.isEmpty() || full.size() > 2)
            continue;
        // The narrowest width that still takes two lines gives two lines of
        // about equal length, not one long and one of a single character.
        const int half = QFontMetrics(font).horizontalAdvance(text) / 2;
        for (int w = std::min(half, width); w < width; w += 2) {
            const QStringList lines = LaidOutLines(font, text, w, mode);
            if (!lines.isEmpty() && lines.size() <= 2)
                return lines.join(QLatin1Char('\n'));
        }
        return full.join(QLatin1Char('\n'));
    }
    return QString();
}

QFont CaptionFont(const QFont& base, const QString& text, const QSize& box, int minPx, bool& wrap)
{
    wrap = false;
    QFont font = base;
    // The largest sizes that fit in one line and in two; 0 when none does.
    const auto largest = [&](const std::function<bool(const QFont&)>& fits) {
        const QFont fitted = FittedFont(base, minPx, fits);
        return base.pixelSize() >= minPx && fits(fitted) ? fitted.pixelSize() : 0;
    };
    const int oneLine =
        largest([&](const QFont& f) { return QFontMetrics(f).horizontalAdvance(text) <= box.width(); });
    const int twoLines = largest([&](const QFont& f) {
        return 2 * QFontMetrics(f).height() <= box.height() && !TwoLines(f, text, box.width()).isEmpty();
    });
    // One line while the text stays near its size; else the larger of the
    // two, one line when they are equal.
    const int nearSize = (base.pixelSize() * 6 + 6) / 7;
    if (oneLine >= nearSize || (oneLine && oneLine >= twoLines)) {
        font.setPixelSize(oneLine);
    } else if (twoLines) {
        font.setPixelSize(twoLines);
        wrap = true;
    } else {
        // Neither fits: the smallest single line, cut at the end.
        font.setPixelSize(minPx);
    }
    return font;
}

CaptionButton::CaptionButton(const QString& text, QWidget* parent, const SettingsLayout& layout)
    : ColorButton(text, parent, 3)
{
    // The kit's caption sizes of a size-class-3 button.
    const bool chinese = gLanguage == 0;
    base = layout.small ? KitFont(QStringLiteral("wqy-microhei"), chinese ? 16 : 13)
                        : layout.Font(chinese ? 27 : 22);
    minPx = layout.small ? 10 : std::max(10, layout.Px(16));
}

std::pair<QString, QFont> CaptionButton::FittedCaption() const
{
    // Two pixels clear of each side; the lines may take the whole height.
    const QSize room(width() - 6, height());
    QString caption = text();
    QFont font = base;
    if (caption.contains(QLatin1Char('\n'))) {
        // Broken by the text itself: every line must fit.
        QStringList lines = caption.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = line.trimmed();
        font = FittedFont(base, lines, room, minPx);
        caption = lines.join(QLatin1Char('\n'));
    } else {
        bool wrap = false;
        font = CaptionFont(base, caption, room, minPx, wrap);
        if (wrap)
            caption = TwoLines(font, caption, room.width());
    }
    return {caption, font};
}

QString CaptionButton::CaptionPaintText() const
{
    return FittedCaption().first;
}

QFont CaptionButton::CaptionPaintFont() const
{
    return FittedCaption().second;
}

void FitEditBox(EditBox* box, const QRect& rect, const SettingsLayout& layout)
{
    const bool small = layout.small;
    const int h = rect.height();
    // Small: the step buttons and the field take less of the stretched
    // width than the rest, which goes to the caption.
    const int buttonW = small ? layout.X(35) : layout.Px(115);
    const int fieldW = small ? layout.X(56) : layout.Px(150);
    const int gap = small ? layout.X(5) : layout.Px(10);
    const int labelW = std::max(20, rect.width() - 4 * buttonW - fieldW - 5 * gap);

    if (auto* row = qobject_cast<QHBoxLayout*>(box->layout())) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(gap);
    }
    for (ColorButton* button : {box->minusFiveButton, box->minusOneButton, box->plusOneButton, box->plusFiveButton})
        button->setFixedSize(buttonW, h);

    const QFont valueFont = layout.Font(small ? 14 : 27);
    box->editParam->setFont(valueFont);
    box->editParam->setFixedSize(fieldW, h);
    if (QLabel* unit = box->editParam->unitLabel) {
        QFont unitFont = layout.Font(small ? 10 : 22);
        unit->setFont(unitFont);
        unit->setFixedSize(QFontMetrics(unitFont).horizontalAdvance(unit->text()) + 6, h);
        box->editParam->setTextMargins(0, 0, unit->width(), 0);
    }

    // The caption as given stays the label's accessible name; the text
    // shown may be it broken into two lines.
    QLabel* label = box->nameLabel;
    const QString caption = label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
    label->setAccessibleName(caption);
    bool wrap = false;
    const QFont font =
        CaptionFont(layout.Font(small ? 14 : 27), caption, QSize(labelW, h), small ? 10 : layout.Px(18), wrap);
    label->setFont(font);
    label->setText(wrap ? TwoLines(font, caption, labelW) : caption);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedSize(labelW, h);
    box->adjustSize();
    box->move(rect.topLeft());
}

void FitCheckBox(CheckBox* box, const QString& caption, const QRect& rect, const SettingsLayout& layout)
{
    const int side = layout.small ? 16 : layout.Px(32);
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator {width: %1px; height: %1px;} "
                                      "QCheckBox::indicator:checked {border-image: url(./images/check.png);}")
                           .arg(side));
    const int textWidth = rect.width() - side - 8;
    bool wrap = false;
    const QFont font = CaptionFont(layout.Font(layout.small ? 14 : 28), caption, QSize(textWidth, rect.height()),
                                   layout.small ? 10 : layout.Px(18), wrap);
    box->setFont(font);
    box->setText(wrap ? TwoLines(font, caption, textWidth) : caption);
    box->setAccessibleName(caption);
    box->setGeometry(rect);
}

int DrawFitted(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color)
{
    const QFont fitted = FittedFont(font, text, rect.width(), std::max(8, font.pixelSize() / 2));
    painter.setPen(color);
    painter.setFont(fitted);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    return rect.x() + std::min(rect.width(), QFontMetrics(fitted).horizontalAdvance(text));
}
