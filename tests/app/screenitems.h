#pragma once

// What an operator sees of a screen, taken from the real widgets: every
// visible control with its caption and every text a widget paints, in
// screen coordinates, and the checks a screen must pass on each panel size.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

struct ScreenPiece {
    // For the messages: kind, object name and caption.
    QString name;
    // The control itself, or the widget that paints the text.
    const QWidget* owner = nullptr;
    // A touch control (its geometry takes the touches); otherwise something
    // a widget paints: a text or a picture.
    bool control = true;
    // Its text must be drawn at a readable size (every control's caption;
    // the painted texts whose size on the screen is known).
    bool readable = true;
    // Screen coordinates: the control's geometry, or the painted box.
    QRect rect;
    // What the control draws, for texts under it: a check box's indicator
    // and caption; the whole control otherwise.
    QRect drawn;
    // The caption or painted text, empty when none.
    QString text;
    QFont font;
    // Where the caption must fit, screen coordinates; empty: the rect (a
    // painted text with no room of its own has none). A painted text must
    // fit only its width.
    QRect room;
    // The caption breaks between words into the room's width (a label
    // with word wrap); it must then fit the room's height.
    bool wrap = false;
    // What the piece must stay inside to be seen: the screen, or the part
    // of the painting widget that is on the screen.
    QRect within;
};

// Where a point of `widget` lies on the panel's screen: its window's place
// and the point's place in the window. The panel has no window manager and
// so no window frames; the place a window is moved to is where its inside
// begins (a test platform may put the inside a frame's width further on).
QPoint OnPanel(const QWidget* widget, const QPoint& local);

// The visible controls below `root` (and `root` itself when it is one):
// buttons, selectors, edits, labels, sliders, lists.
std::vector<ScreenPiece> ControlsOf(const QWidget* root);

// A text `owner` paints with `font` in `box` (owner's coordinates); the box
// is where the font's lines of `text` lie. Its size is not checked (the
// owner may paint it scaled) unless the caller says so.
ScreenPiece PaintedText(const QWidget* owner, const QString& text, const QFont& font, const QRect& box);
// A picture `owner` paints in `box`.
ScreenPiece PaintedPicture(const QWidget* owner, const QString& name, const QRect& box);
// The texts `widget` paints itself (what its children paint is theirs),
// taken from a run of its paint event: each with the box its ink covers and,
// as what it must stay inside, the clip it is drawn in (a text drawn into a
// rectangle too small for it is clipped to that rectangle) and the part of
// the widget on the screen. Runs of one line drawn one after the other (a
// change of script) are one text.
std::vector<ScreenPiece> PaintedTextsOf(QWidget* widget);
// The texts painted by `root` and the visible widgets below it in its
// window that are no controls (a control's caption is its own piece), but
// for those `explained` takes (their texts are added their own way).
std::vector<ScreenPiece> OwnTextsBelow(QWidget* root, const std::function<bool(const QWidget*)>& explained);
// Where the ink of `text` lies, drawn with drawText(origin, text) (origin
// on the baseline), or with drawText(rect, flags, text).
QRect InkAt(const QPoint& origin, const QString& text, const QFont& font);
QRect InkIn(const QRect& rect, int flags, const QString& text, const QFont& font);

// Everything wrong with the pieces on a screen of that rectangle: a piece
// off the screen or outside its widget, two controls over each other, a
// text under a control or another text, a caption that does not fit its
// control or is drawn smaller than `smallestPx`.
QStringList GeometryFaults(const std::vector<ScreenPiece>& pieces, const QRect& screen, int smallestPx);

// The widget a tap at `point` of the panel reaches: in the topmost shown
// window there (the running modal dialog above the windows shown over the
// main window, those above the main window), the child QApplication::
// widgetAt answers (QWidget::childAt). The test platform's screen is
// smaller than the panel and knows no stacking, so the windows' places
// and order are taken as the panel without a window manager has them.
QWidget* WidgetAtOnPanel(const QPoint& point);
// Every control a tap does not reach: a tap at its centre and a few
// pixels inside each of its edges (on the part its parents leave visible)
// must land on the control or a widget inside it, and not on anything
// lying above it. Controls that let taps through are not asked.
QStringList TapFaults(const std::vector<ScreenPiece>& pieces);

// The screen as the panel shows it: the window `main` and the visible
// windows it holds (dialogs) and those made without a parent drawn over it
// at their places.
QImage ScreenPicture(QWidget* main);
