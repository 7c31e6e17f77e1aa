#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPainter;
class QWidget;

// The screen size every layout of the touch kit is chosen by: gShowW and
// gShowH, which the main window takes from the screen at start-up.
int ScreenWidth();
int ScreenHeight();
// Screens up to 1024 pixels wide get the small layout, wider ones the large.
bool IsSmallScreen();
// A length of a layout drawn for a screen 1920 pixels wide, shrunk in
// proportion on a narrower screen so that its rows stay on it.
int WidthScaled(int length);
// Height of the status bar along the bottom edge: 50 pixels on the small
// layout, 180 on a 1920-pixel screen, in proportion on a narrower large one.
int StatusBarHeight();
// Tests lay the kit out for a given screen size; an empty size takes the
// primary screen's.
void SetScreenSizeForTest(const QSize& size);

// The font a screen names ("wqy-microhei", "wenquanyi") at a pixel size.
QFont KitFont(const QString& screenName, int pixelSize);

// The largest font of the kit's family, from `pixelSize` down to
// `smallestPx`, at which every line fits a box of that size.
QFont FittingFont(const QStringList& lines, int pixelSize, const QSize& box, int smallestPx);
// A caption for a box of that size: the text on one line, or in two lines
// (at the space or separator nearest its middle, else in its middle) where
// one line would need a font below `readablePx` and two lines take a larger
// one.
QString ReadableLines(const QString& text, int pixelSize, const QSize& box, int smallestPx, int readablePx);

// A row of the text table in the current language.
QString LangText(int row);

// A rectangle of that size centred on the screen (halves rounded down).
QRect CentredOnScreen(const QSize& size);
// Frame of the shared message and question boxes, centred on the screen.
QRect MessageBoxGeometry();

// The dialog background picture scaled over the whole widget.
void PaintBackground(QPainter& painter, const QWidget* widget);
// The white 5-pixel border of the message dialogs.
void PaintWhiteBorder(QPainter& painter, const QWidget* widget);
// A message dialog: background, the message in red centred in textRect
// (20 px, 40 px on the large screen), the white border.
void PaintMessageDialog(QWidget* dialog, const QRect& textRect, const QString& message);
// The font of that message: its size, or smaller for a message too long for
// the rectangle.
QFont MessageFont(const QRect& textRect, const QString& message);

// Raises a dialog or keyboard that is being shown above its siblings: on
// the panel, which has no window manager, a window shown again keeps its
// old place in the stacking order and would stay under the full-screen main
// window, and a keyboard would stay under screens made after it.
void ShowAboveEverything(QWidget* widget);

// The main window's current edit, the keyboards' target; null when none.
QLineEdit* CurrentEdit();
