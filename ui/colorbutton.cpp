/*
 * Paints push buttons either as a single picture or as a shared background with a fitted caption.
 * The constructor chosen fixes which through hasOwnPixmap. For captions, paintEvent asks
 * CaptionPaintFont and CaptionPaintText, and the font depends on how the text was broken into
 * lines, so an override of one must agree with the other.
 */
#include "colorbutton.h"

#include "fontnames.h"
#include "globals.h"
#include "langtext.h"
#include "uilayout.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kSmallestCaption = 10;
// Below this a caption is hard to read; a long one takes two lines first.
constexpr int kReadableCaption = 12;

int CaptionPixelSize(int sizeClass)
{
    // Chinese captions start larger than the others. On a small screen the size class makes no
    // difference.
    const bool chinese = gLanguage == 0;
    if (IsSmallScreen())
        return chinese ? 16 : 13;
    if (sizeClass == 4)
        return chinese ? 33 : 30;
    return chinese ? 27 : 22;
}

}  // namespace

ColorButton::ColorButton(const QString& text, QWidget* parent, int sizeClass)
    : QPushButton(text, parent), sizeClass(sizeClass), hasOwnPixmap(false)
{
}

ColorButton::ColorButton(const QPixmap& pixmap, QWidget* parent)
    : QPushButton(parent), sizeClass(3), hasOwnPixmap(true), ownPixmap(pixmap)
{
}

QString ColorButton::CaptionPaintText() const
{
    // The 4 pixels taken off the width keep the caption clear of the side edges; CaptionPaintFont
    // must use the same width for its fit to match.
    return ReadableLines(text(), CaptionPixelSize(sizeClass), QSize(width() - 4, height()), kSmallestCaption,
                         kReadableCaption);
}

QFont ColorButton::CaptionPaintFont() const
{
    // A caption too long for a narrow button takes a smaller font, or two
    // lines, rather than losing its ends.
    const QString caption = CaptionPaintText();
    // An unchanged text means it was not broken, so one line is fitted by width alone; a broken
    // one is fitted line by line against the height too.
    if (caption == text())
        return FittedFont(KitFont(QStringLiteral("wqy-microhei"), CaptionPixelSize(sizeClass)), text(), width() - 4,
                          kSmallestCaption);
    return FittingFont(caption.split(QLatin1Char('\n')), CaptionPixelSize(sizeClass), QSize(width() - 4, height()),
                       kSmallestCaption);
}

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (hasOwnPixmap) {
        painter.drawPixmap(rect(), ownPixmap);
        return;
    }
    // Picture 3 is the pressed look and 2 the released one. If the entry is null, the caption is
    // painted without a background.
    if (const QPixmap* picture = gPixmap[isDown() ? 3 : 2])
        painter.drawPixmap(rect(), *picture);
    painter.setPen(Qt::white);
    painter.setFont(CaptionPaintFont());
    painter.drawText(rect(), Qt::AlignCenter, CaptionPaintText());
}

void SetButtonAutoRepeat(QAbstractButton* button)
{
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(300);
    button->setAutoRepeatInterval(50);
}
