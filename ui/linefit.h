#pragma once

#include <QFont>
#include <QPoint>
#include <QString>
#include <QVector>

#include <vector>

// A text painted on a line of texts (a status line, the status bar), with
// drawText at a baseline point. It may be drawn under a scaled painter:
// `unit` is the widget pixels per unit of its own coordinates.
struct LineText {
    // The pieces drawn, each at its offset from `x`, in order; most texts
    // are one piece at offset 0.
    struct Piece {
        int offset = 0;
        QString text;
    };
    QVector<Piece> pieces;
    QFont font;
    // Left end on the baseline, in its own units.
    int x = 0;
    int baseline = 0;
    double unit = 1.0;
    // A text whose figures change while the rest of its line stays (a
    // countdown) keeps the width of this one at least, so that the line
    // does not move with it.
    QString reserve;

    LineText() = default;
    LineText(const QString& text, const QFont& font, int x, int baseline, double unit = 1.0);

    // Width and height in its own units.
    int Width() const;
    int Height() const;
    // Where it is drawn, in widget pixels.
    int Left() const;
    int Right() const;
    // Makes the font and the piece offsets smaller by that factor.
    void Shrink(double factor);
};

// Places the texts of one line, in their order, inside [left, right]
// (widget pixels), `gap` pixels apart: each stays at its x where that keeps
// it clear of the one before and inside the line; otherwise the line moves
// left from its end, and a line too long for the room gets smaller fonts,
// down to `smallest` times their size.
void FitLine(const std::vector<LineText*>& line, int left, int right, int gap, double smallest);
