/*
 * Measures texts and fits several of them onto one line. Each text keeps x and its width in its
 * own units and `unit` converts them to widget pixels, so differently scaled texts can share a
 * line. FitLine() first settles the font factor, then the positions in two passes, and writes both
 * into the caller's texts.
 */
#include "linefit.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

LineText::LineText(const QString& text, const QFont& font, int x, int baseline, double unit)
    : pieces{{0, text}}, font(font), x(x), baseline(baseline), unit(unit)
{
}

int LineText::Width() const
{
    const QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(reserve);
    for (const Piece& piece : pieces)
        width = std::max(width, piece.offset + metrics.horizontalAdvance(piece.text));
    return width;
}

int LineText::Height() const
{
    return QFontMetrics(font).height();
}

int LineText::Left() const
{
    return int(std::floor(x * unit));
}

int LineText::Right() const
{
    return int(std::ceil((x + Width()) * unit));
}

void LineText::Shrink(double factor)
{
    // The font needs a pixel size: pixelSize() is -1 for a font set in points, which would end as
    // 1 here.
    font.setPixelSize(std::max(1, int(font.pixelSize() * factor)));
    for (Piece& piece : pieces)
        piece.offset = int(piece.offset * factor);
}

namespace {

int WidthInPixels(const LineText& text)
{
    return int(std::ceil(text.Width() * text.unit));
}

}  // namespace

void FitLine(const std::vector<LineText*>& line, int left, int right, int gap, double smallest)
{
    if (line.empty())
        return;
    // One factor for the whole line, as small a step as the fonts allow.
    std::vector<LineText> original;
    for (const LineText* text : line)
        original.push_back(*text);
    // Each try starts from the copies, so factors do not multiply. With smallest 0.72 the last try
    // is 0.75, kept even if the line is still too long.
    for (double factor = 1.0;; factor -= 0.05) {
        int needed = gap * int(line.size() - 1);
        for (size_t i = 0; i < line.size(); ++i) {
            *line[i] = original[i];
            if (factor < 1.0)
                line[i]->Shrink(factor);
            needed += WidthInPixels(*line[i]);
        }
        if (left + needed <= right || factor - 0.05 < smallest)
            break;
    }

    // Left to right: no text over the one before it.
    std::vector<int> at(line.size());
    int end = left - gap;
    for (size_t i = 0; i < line.size(); ++i) {
        at[i] = std::max(line[i]->Left(), end + gap);
        end = at[i] + WidthInPixels(*line[i]);
    }
    // Right to left: none past the end of the line.
    int limit = right + gap;
    // With left 0, right 100, gap 10 and widths 40 and 30 at 0 and 80, the second text moves to 70
    // and the first stays at 0.
    for (size_t i = line.size(); i-- > 0;) {
        at[i] = std::max(left, std::min(at[i], limit - gap - WidthInPixels(*line[i])));
        limit = at[i];
    }
    for (size_t i = 0; i < line.size(); ++i)
        line[i]->x = int(std::floor(at[i] / line[i]->unit));
}
