/*
 * Takes the visible controls of a widget tree as ScreenPiece records and reports where pieces
 * leave the screen, overlap or do not fit. ControlsOf fills its list through Collect and
 * AddControl, while PaintedText and PaintedPicture describe what a widget paints itself, from
 * boxes the caller gives; GeometryFaults takes both kinds in one list. Positions come from
 * mapToGlobal, so widgets must be shown and laid out first, and must outlive their pieces.
 * ScreenPicture works apart from the pieces and gives an image of the window with its dialogs.
 */
#include "screenpieces.h"

#include "colorbutton.h"
#include "slider.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>

namespace {

QRect Global(const QWidget* widget, const QRect& local)
{
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// The part of `widget` its parents leave visible, screen coordinates.
QRect VisiblePart(const QWidget* widget)
{
    // Each parent up to and including the window cuts the rect: a child 100 wide at the left edge
    // of a parent 80 wide keeps 80. With no pixel left the rect is null and contains nothing.
    QRect visible = Global(widget, widget->rect());
    for (const QWidget* w = widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        visible &= Global(w, w->rect());
    return visible;
}

QString Describe(const QWidget* widget, const QString& text)
{
    // className() is the widget's real class, not the pointer's type, so a fault message names
    // what is on the screen.
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char(' ') + widget->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text);
    return name;
}

ScreenPiece ControlPiece(const QWidget* widget)
{
    ScreenPiece piece;
    piece.owner = widget;
    piece.rect = Global(widget, widget->rect());
    // Starts as the whole control; the check box branch of AddControl narrows it to what is really
    // drawn.
    piece.drawn = piece.rect;
    piece.font = widget->font();
    piece.within = VisiblePart(widget);
    return piece;
}

// The widest of the texts in that font.
QString Widest(const QStringList& texts, const QFont& font)
{
    // Stays empty for a list without items, and the combo box then has no caption to check.
    QString widest;
    for (const QString& text : texts)
        if (QFontMetrics(font).horizontalAdvance(text) > QFontMetrics(font).horizontalAdvance(widest))
            widest = text;
    return widest;
}

// The result tells Collect whether the widget is finished: true keeps it out of the children,
// false sends it on into them. QCheckBox must be tried before the general QAbstractButton branch,
// which would also match it.
bool AddControl(const QWidget* widget, std::vector<ScreenPiece>* pieces)
{
    if (auto* button = qobject_cast<const ColorButton*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        // A button with hasOwnPixmap set keeps an empty text and so gets no size or fit check.
        if (!button->hasOwnPixmap) {
            piece.text = button->CaptionPaintText();
            piece.font = button->CaptionPaintFont();
            // The caption must leave two pixels at each side.
            piece.room = piece.rect.adjusted(2, 0, -2, 0);
        }
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        return true;
    }
    if (auto* box = qobject_cast<const QCheckBox*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        QStyleOptionButton option;
        option.initFrom(box);
        // Set before the style is asked, since the option is what the style measures.
        option.text = box->text();
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        piece.text = box->text();
        piece.room = Global(box, contents);
        const QRect caption = QFontMetrics(box->font()).boundingRect(contents, Qt::AlignLeft | Qt::AlignVCenter,
                                                                   box->text());
        // Painted texts are compared with this smaller rect, so one may lie in the blank rest of a
        // wide check box.
        piece.drawn = Global(box, indicator | caption);
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        return true;
    }
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // Any item may become the shown one.
        piece.text = Widest(items, combo->font());
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // Must be known before subControlRect, as the edit field of an editable box may lie
        // elsewhere.
        option.editable = combo->isEditable();
        piece.room = Global(combo, combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                  QStyle::SC_ComboBoxEditField, combo));
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        return true;
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        // The slider's value edit has no width: it only takes what is typed.
        if (edit->width() <= 0 || edit->height() <= 0)
            return true;
        ScreenPiece piece = ControlPiece(widget);
        // Measures what is seen: the placeholder when the edit is empty or its echo mode hides or
        // masks the text.
        piece.text = edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal ? edit->placeholderText()
                                                                                     : edit->text();
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        // An edit without a frame gets 0, so the style takes nothing off for one.
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                                            : 0;
        QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        // Text margins come off first, then two pixels at each side: contents 120 wide with
        // margins of 5 left and right leave 106.
        contents = contents.marginsRemoved(margins).adjusted(2, 0, -2, 0);
        piece.room = Global(edit, contents);
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        return true;
    }
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        piece.text = label->text();
        // contentsRect() leaves out the label's frame and margins, so the text is measured against
        // the inside.
        piece.room = Global(label, label->contentsRect());
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        return true;
    }
    if (auto* slider = qobject_cast<const Slider*>(widget)) {
        // The parameter's name painted at its left; its buttons are
        // controls of their own.
        ScreenPiece piece = ControlPiece(widget);
        piece.text = slider->NameText();
        piece.font = slider->NameFont();
        piece.room = Global(slider, slider->NameRect());
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        // Collect goes on to the children; their lying on the slider is no overlap, as
        // GeometryFaults passes over a control and its ancestor.
        return false;
    }
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            piece.text = button->text();
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        // A slider's own buttons are controls of their own.
        return qobject_cast<const QAbstractButton*>(widget) != nullptr;
    }
    // The content is not entered: rows scrolled out of view would count as cut off.
    if (qobject_cast<const QAbstractScrollArea*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        piece.name = Describe(widget, QString());
        pieces->push_back(piece);
        return true;
    }
    return false;
}

void Collect(const QWidget* widget, std::vector<ScreenPiece>* pieces)
{
    if (AddControl(widget, pieces))
        return;
    // Parents come before their children in the list. Child windows are skipped, so a dialog needs
    // its own call to ControlsOf.
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisible())
            Collect(w, pieces);
    }
}

bool AncestorOrSelf(const QWidget* ancestor, const QWidget* widget)
{
    // A null on either side gives false, so pieces without an owner count as unrelated.
    return ancestor && widget && (ancestor == widget || ancestor->isAncestorOf(widget));
}

QString Place(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

std::vector<ScreenPiece> ControlsOf(const QWidget* root)
{
    std::vector<ScreenPiece> pieces;
    // A root that is not shown gives an empty list, which GeometryFaults passes without a fault.
    if (root->isVisible())
        Collect(root, &pieces);
    return pieces;
}

QRect InkAt(const QPoint& origin, const QString& text, const QFont& font)
{
    return QFontMetrics(font).tightBoundingRect(text).translated(origin);
}

QRect InkIn(const QRect& rect, int flags, const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    // Alignment and flags are resolved by this layout box; InkAt then needs a baseline, which lies
    // one ascent below the box's top.
    const QRect layout = metrics.boundingRect(rect, flags, text);
    // Lines of their own: the lines' boxes.
    if (text.contains(QLatin1Char('\n')))
        return layout;
    return InkAt(QPoint(layout.left(), layout.top() + metrics.ascent()), text, font);
}

ScreenPiece PaintedText(const QWidget* owner, const QString& text, const QFont& font, const QRect& box)
{
    ScreenPiece piece;
    piece.owner = owner;
    // `room` is left empty, which exempts the text from the fit check until a caller sets one.
    piece.control = false;
    piece.rect = Global(owner, box);
    piece.drawn = piece.rect;
    piece.text = text;
    piece.font = font;
    piece.within = VisiblePart(owner);
    piece.name = QStringLiteral("text \"%1\" of %2").arg(text, QString::fromLatin1(owner->metaObject()->className()));
    return piece;
}

ScreenPiece PaintedPicture(const QWidget* owner, const QString& name, const QRect& box)
{
    // An empty text means nothing to measure, so just the place and the overlaps of the picture
    // are checked.
    ScreenPiece piece = PaintedText(owner, QString(), QFont(), box);
    piece.name = QStringLiteral("picture %1 of %2").arg(name, QString::fromLatin1(owner->metaObject()->className()));
    return piece;
}

QStringList GeometryFaults(const std::vector<ScreenPiece>& pieces, const QRect& screen, int smallestPx)
{
    QStringList faults;
    for (const ScreenPiece& p : pieces) {
        // The screen is tested first, and a piece that leaves it is not tested against its widget
        // too.
        if (!screen.contains(p.rect))
            faults << QStringLiteral("%1 %2 leaves the screen").arg(p.name, Place(p.rect));
        else if (!p.within.contains(p.rect))
            faults << QStringLiteral("%1 %2 is cut off by its widget %3").arg(p.name, Place(p.rect), Place(p.within));
        // A control's caption, or a painted text that has a room of its own.
        if (p.text.isEmpty() || (!p.control && p.room.isEmpty()))
            continue;
        // pixelSize() is -1 for a font given in points, so this test applies to fonts set in
        // pixels.
        if (p.control && p.font.pixelSize() > 0 && p.font.pixelSize() < smallestPx)
            faults << QStringLiteral("%1 is drawn at %2 px").arg(p.name).arg(p.font.pixelSize());
        const QRect room = p.room.isEmpty() ? p.rect : p.room;
        const QFontMetrics metrics(p.font);
        const QStringList lines = p.text.split(QLatin1Char('\n'));
        int width = 0;
        // The widest line decides the width: lines of 40 and 65 px need 65.
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // A painted text is not cut at its room's top or bottom: only its
        // widget's edge cuts it (above).
        const int height = p.control ? lines.size() * metrics.height() : 0;
        // An exact fit passes: a caption 96 px wide in a room of 96 is no fault.
        if (width > room.width() || height > room.height())
            faults << QStringLiteral("%1 needs %2 x %3 px, it has %4 x %5")
                          .arg(p.name)
                          .arg(width)
                          .arg(height)
                          .arg(room.width())
                          .arg(room.height());
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const ScreenPiece& a = pieces[i];
            const ScreenPiece& b = pieces[j];
            bool overlap = false;
            if (a.control && b.control) {
                // Nested controls may cover each other; unrelated ones may not share a single
                // pixel of their touch area.
                overlap = !AncestorOrSelf(a.owner, b.owner) && !AncestorOrSelf(b.owner, a.owner)
                          && a.rect.intersects(b.rect);
            } else if (a.control != b.control) {
                // Sorts the mixed pair, since either one may come first in the list.
                const ScreenPiece& control = a.control ? a : b;
                const ScreenPiece& painted = a.control ? b : a;
                // What a control paints on itself lies under nothing of it.
                overlap = !AncestorOrSelf(control.owner, painted.owner) && control.drawn.intersects(painted.rect);
            } else {
                // Two painted pieces must stay apart even when one widget paints both.
                overlap = a.rect.intersects(b.rect);
            }
            if (overlap)
                faults << QStringLiteral("%1 %2 and %3 %4 overlap").arg(a.name, Place(a.rect), b.name, Place(b.rect));
        }
    }
    return faults;
}

QImage ScreenPicture(QWidget* main)
{
    QImage picture = main->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The painter works on `picture` until it goes out of scope, so each dialog is drawn over the
    // window and over the dialogs before it.
    QPainter painter(&picture);
    for (QObject* child : main->children()) {
        auto* window = qobject_cast<QWidget*>(child);
        // Dialogs are placed by the difference of the two geometries, so where the main window
        // itself stands does not matter: 30 px right of its corner is x 30 in the picture.
        if (window && window->isWindow() && window->isVisible())
            painter.drawPixmap(window->geometry().topLeft() - main->geometry().topLeft(), window->grab());
    }
    return picture;
}
