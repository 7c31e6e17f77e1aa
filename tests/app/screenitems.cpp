/*
 * Turns live widgets into ScreenPiece records in panel coordinates and checks them for layout and
 * touch faults. ControlsOf walks the widget tree for controls, while PaintedTextsOf and
 * OwnTextsBelow run paint events into a recording paint engine to learn where other texts land.
 * GeometryFaults then compares the records with the screen and with each other, and TapFaults
 * looks up which live widget lies under points of each control. Pieces hold plain pointers to
 * their widgets, and both checks follow them, so the widgets must stay alive, shown and in place
 * from collecting to checking.
 */
#include "screenitems.h"

#include "colorbutton.h"
#include "slider.h"
#include "widgetpaintdevice.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

// With the window at (100, 50) and the widget at (10, 20) in it, the local point (3, 4) gives
// (113, 74).
QPoint OnPanel(const QWidget* widget, const QPoint& local)
{
    const QWidget* window = widget->window();
    return window->pos() + widget->mapTo(window, local);
}

namespace {

QRect Global(const QWidget* widget, const QRect& local)
{
    return QRect(OnPanel(widget, local.topLeft()), local.size());
}

// The part of `widget` its parents leave visible, screen coordinates.
QRect VisiblePart(const QWidget* widget)
{
    QRect visible = Global(widget, widget->rect());
    // The window's own rectangle still cuts, then the walk ends, so a widget inside a dialog is
    // not cut by the dialog's parent. A widget scrolled wholly out of view ends with an empty
    // rectangle: GeometryFaults reports it as cut off, and TapFaults has no place on it to tap.
    for (const QWidget* w = widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        visible &= Global(w, w->rect());
    return visible;
}

// Gives, for example, QLabel title "Speed"; the object name and the text are left out when empty.
QString Describe(const QWidget* widget, const QString& text)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char(' ') + widget->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text);
    return name;
}

// The defaults each branch of AddControl starts from. Text and room stay empty: without a text the
// font and fit checks are skipped, and without a room the caption is measured against the whole
// rect.
ScreenPiece ControlPiece(const QWidget* widget)
{
    ScreenPiece piece;
    piece.owner = widget;
    piece.rect = Global(widget, widget->rect());
    piece.drawn = piece.rect;
    piece.font = widget->font();
    piece.within = VisiblePart(widget);
    return piece;
}

// The widest of the texts in that font.
QString Widest(const QStringList& texts, const QFont& font)
{
    // Starts from an empty string of width 0 and replaces it only by something wider, so the first
    // of equally wide texts wins and an empty list gives an empty string.
    QString widest;
    for (const QString& text : texts)
        if (QFontMetrics(font).horizontalAdvance(text) > QFontMetrics(font).horizontalAdvance(widest))
            widest = text;
    return widest;
}

// Adds at most one piece. The result tells Collect whether to stop: true means the widget's
// children belong to it, false that they are still to be visited, which can be so even when a
// piece was added. The order of the branches matters: a check box is also a QAbstractButton and
// would lose its indicator and contents rectangles in the general branch further down.
bool AddControl(const QWidget* widget, std::vector<ScreenPiece>* pieces)
{
    if (auto* button = qobject_cast<const ColorButton*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        // A button with its own pixmap keeps an empty text, so only its place and its overlaps are
        // checked. Otherwise a button 80 pixels wide has 76 for its caption.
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
        option.text = box->text();
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        piece.text = box->text();
        piece.room = Global(box, contents);
        // The caption's box is measured apart from the contents because the contents can be much
        // wider than the words. A text painted under the blank right part of a wide check box is
        // then no overlap, while rect still covers the whole widget for touches.
        const QRect caption = QFontMetrics(box->font()).boundingRect(contents, Qt::AlignLeft | Qt::AlignVCenter,
                                                                   box->text());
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
        // initFrom fills in only what all widgets share, so the combo box's own state has to be
        // set by hand before the style is asked for its edit field.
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
        // Under any echo mode but Normal the typed text is not what is drawn, so the placeholder
        // is measured instead, and the typed text stays out of the piece's name and so out of the
        // messages.
        piece.text = edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal ? edit->placeholderText()
                                                                                     : edit->text();
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                                            : 0;
        QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        // The 2 pixels at each side are the margin QLineEdit itself keeps between its contents and
        // its text: contents 100 pixels wide with no text margins leave 96.
        contents = contents.marginsRemoved(margins).adjusted(2, 0, -2, 0);
        piece.room = Global(edit, contents);
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        return true;
    }
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        piece.text = label->text();
        piece.room = Global(label, label->contentsRect());
        piece.wrap = label->wordWrap();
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
        return false;
    }
    // Reached by the buttons and sliders no branch above has taken. No room is set, so a button's
    // caption may use the whole of its rectangle.
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            piece.text = button->text();
        piece.name = Describe(widget, piece.text);
        pieces->push_back(piece);
        // A slider's own buttons are controls of their own.
        return qobject_cast<const QAbstractButton*>(widget) != nullptr;
    }
    // The area counts as one control without a text. Returning true keeps its viewport and
    // whatever scrolls in it out of the pieces.
    if (qobject_cast<const QAbstractScrollArea*>(widget)) {
        ScreenPiece piece = ControlPiece(widget);
        piece.name = Describe(widget, QString());
        pieces->push_back(piece);
        return true;
    }
    return false;
}

// The widgets ControlsOf takes as one control each, their insides with them.
bool IsControl(const QWidget* widget)
{
    // OwnTextsBelow stops at these widgets, so that the caption a control paints is not recorded a
    // second time as a painted text.
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget)
           || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QLabel*>(widget)
           || qobject_cast<const Slider*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
           || qobject_cast<const QAbstractScrollArea*>(widget);
}

// Depth first, a parent's piece before those of its children. Child windows are left out because a
// dialog is a screen part of its own, to be collected with itself as the root.
void Collect(const QWidget* widget, std::vector<ScreenPiece>* pieces)
{
    if (AddControl(widget, pieces))
        return;
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisible())
            Collect(w, pieces);
    }
}

// False when either pointer is null, which lets TapFaults pass in a tap that hit nothing.
// QWidget::isAncestorOf also answers false across a window border, so a dialog does not count as
// being inside its parent.
bool AncestorOrSelf(const QWidget* ancestor, const QWidget* widget)
{
    return ancestor && widget && (ancestor == widget || ancestor->isAncestorOf(widget));
}

// A paint engine that draws nothing and keeps every run of text it is
// given: where its ink lies and the clip it is drawn in, device pixels.
class TextRecorder : public QPaintEngine {
public:
    // Two coordinate systems meet here: origin and advance are in the painter's logical units, ink
    // and clip are already mapped to device pixels.
    struct Run {
        QString text;
        QFont font;
        QPointF origin;
        qreal advance = 0;
        QTransform transform;
        QRectF ink;
        // Empty: drawn without a clip.
        QRect clip;
    };

    // Claiming every feature makes QPainter pass its calls on instead of emulating them. Text then
    // arrives in logical coordinates, and drawTextItem has to apply the transform itself.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Must answer true: otherwise QPainter::begin fails and no text reaches the recorder.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& origin, const QTextItem& item) override
    {
        Run run;
        run.text = item.text();
        run.font = item.font();
        run.origin = origin;
        run.advance = item.width();
        run.transform = painter()->combinedTransform();
        // The tight box is relative to the baseline origin, so it is moved there before it is
        // mapped. A box (0, -8, 30 x 8) at origin (10, 20) becomes (10, 12, 30 x 8), and under a
        // scale of 2 the ink is (20, 24, 60 x 16).
        run.ink = run.transform.mapRect(QFontMetricsF(run.font).tightBoundingRect(run.text).translated(origin));
        if (painter()->hasClipping())
            run.clip = run.transform.mapRect(painter()->clipBoundingRect()).toAlignedRect();
        // The next run of the same line: one text with this one.
        if (!runs.empty()) {
            Run& last = runs.back();
            // A run continues the last one when transform, baseline and clip agree and it starts
            // less than half a unit from where the last one ended: after a run at x 10 with
            // advance 30, a start at 40.3 joins and one at 41 does not. The joined run keeps the
            // first one's font and origin.
            if (last.transform == run.transform && qFuzzyCompare(last.origin.y(), origin.y())
                && std::abs(last.origin.x() + last.advance - origin.x()) < 0.5 && last.clip == run.clip) {
                last.text += run.text;
                last.advance += run.advance;
                last.ink |= run.ink;
                return;
            }
        }
        runs.push_back(run);
    }

    std::vector<Run> runs;
};

// What a widget paints onto, sized and resolved as the widget.
class RecordingDevice : public WidgetPaintDevice {
public:
    // The base class is constructed before the recorder member, so its constructor may keep this
    // address but must not use the engine yet.
    explicit RecordingDevice(const QWidget* widget) : WidgetPaintDevice(widget, &recorder) {}
    TextRecorder recorder;
};

QString Place(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// A widget is visible only once its window and all parents are shown, so a screen collected before
// it is shown gives no pieces. The root may itself be a window; only windows below it are skipped.
std::vector<ScreenPiece> ControlsOf(const QWidget* root)
{
    std::vector<ScreenPiece> pieces;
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
    // The layout box tells where the flags put the line, and its top plus the ascent is the
    // baseline InkAt needs. A text of 30 x 20 with ascent 16, centred in (0, 0, 100 x 40), is laid
    // out at (35, 10), which puts its origin at (35, 26).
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
    // With control and readable false and no room, GeometryFaults looks only at where the piece
    // lies and what it overlaps. A caller that knows more sets readable or room afterwards.
    piece.control = false;
    piece.readable = false;
    piece.rect = Global(owner, box);
    piece.drawn = piece.rect;
    piece.text = text;
    piece.font = font;
    piece.within = VisiblePart(owner);
    piece.name = QStringLiteral("text \"%1\" of %2").arg(text, QString::fromLatin1(owner->metaObject()->className()));
    return piece;
}

std::vector<ScreenPiece> PaintedTextsOf(QWidget* widget)
{
    RecordingDevice device(widget);
    // The widget's own painting only: its children are pieces of their own.
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    std::vector<ScreenPiece> pieces;
    for (const TextRecorder::Run& run : device.recorder.runs) {
        // A run of blanks has no ink to cover or be covered.
        if (run.text.trimmed().isEmpty())
            continue;
        // The font at the size it has on the screen.
        QFont font = run.font;
        // The determinant is the factor by which areas grow, so its root is the factor for
        // lengths, and a rotation leaves it at 1. A scale of 1.5 both ways has determinant 2.25,
        // and a 12 pixel font is recorded as 18. The lower bound of 1 is there because
        // setPixelSize takes no size of zero.
        const qreal scale = std::sqrt(std::abs(run.transform.determinant()));
        if (!qFuzzyCompare(scale, 1.0))
            font.setPixelSize(std::max(1, qRound(QFontInfo(run.font).pixelSize() * scale)));
        // The widget is rendered at the device's origin, so the ink's device pixels serve as the
        // widget's own coordinates. Rounding outward keeps pixels the ink covers only in part.
        ScreenPiece piece = PaintedText(widget, run.text, font, run.ink.toAlignedRect());
        piece.readable = true;
        if (!run.clip.isEmpty())
            piece.within &= Global(widget, run.clip);
        pieces.push_back(piece);
    }
    return pieces;
}

std::vector<ScreenPiece> OwnTextsBelow(QWidget* root, const std::function<bool(const QWidget*)>& explained)
{
    std::vector<ScreenPiece> pieces;
    // A control ends the walk with everything below it. A widget that `explained` accepts is
    // treated differently: just its own painting is left out and its children are still visited.
    // The function is called here without a test, so it must not be empty.
    if (!root->isVisible() || IsControl(root))
        return pieces;
    if (!explained(root)) {
        const std::vector<ScreenPiece> own = PaintedTextsOf(root);
        pieces.insert(pieces.end(), own.begin(), own.end());
    }
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisible()) {
            const std::vector<ScreenPiece> below = OwnTextsBelow(w, explained);
            pieces.insert(pieces.end(), below.begin(), below.end());
        }
    }
    return pieces;
}

ScreenPiece PaintedPicture(const QWidget* owner, const QString& name, const QRect& box)
{
    // The empty text makes GeometryFaults pass over the font and fit checks, which leaves place
    // and overlap.
    ScreenPiece piece = PaintedText(owner, QString(), QFont(), box);
    piece.name = QStringLiteral("picture %1 of %2").arg(name, QString::fromLatin1(owner->metaObject()->className()));
    return piece;
}

// First each piece by itself, then each pair once. Every rectangle must be in the same panel
// coordinates as `screen`. An empty list means no fault was found.
QStringList GeometryFaults(const std::vector<ScreenPiece>& pieces, const QRect& screen, int smallestPx)
{
    QStringList faults;
    for (const ScreenPiece& p : pieces) {
        // One message at most for the place: a piece off the screen is not also reported as cut
        // off by its widget.
        if (!screen.contains(p.rect))
            faults << QStringLiteral("%1 %2 leaves the screen %3").arg(p.name, Place(p.rect), Place(screen));
        else if (!p.within.contains(p.rect))
            faults << QStringLiteral("%1 %2 is cut off by its widget %3").arg(p.name, Place(p.rect), Place(p.within));
        if (p.text.isEmpty())
            continue;
        // Readable; a font given in points by its pixels.
        const int px = QFontInfo(p.font).pixelSize();
        if (p.readable && px < smallestPx)
            faults << QStringLiteral("%1 is drawn at %2 px").arg(p.name).arg(px);
        // A control's caption, or a painted text that has a room of its own.
        if (!p.control && p.room.isEmpty())
            continue;
        const QRect room = p.room.isEmpty() ? p.rect : p.room;
        const QFontMetrics metrics(p.font);
        // Explicit line breaks are measured line by line: the widest line sets the width, and for
        // a control the number of lines sets the height, so two lines of a 20 pixel font need 40.
        // Wrapped captions replace both values below.
        const QStringList lines = p.text.split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // A painted text is not cut at its room's top or bottom: only its
        // widget's edge cuts it (above).
        int height = p.control ? lines.size() * metrics.height() : 0;
        if (p.wrap) {
            // Laid out as the label lays it out; a word wider than the room
            // still runs past it.
            const QRect laidOut =
                metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, p.text);
            width = laidOut.width();
            height = laidOut.height();
        }
        // An exact fit passes; a single pixel more in either direction is a fault.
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
            // Nested controls, such as a slider and its buttons, may share an area; unrelated ones
            // may not share a pixel. Against a painted text the control counts with `drawn`, not
            // `rect`. Two painted pieces have no such exemption, so texts of one widget that run
            // into each other are reported too.
            if (a.control && b.control) {
                overlap = !AncestorOrSelf(a.owner, b.owner) && !AncestorOrSelf(b.owner, a.owner)
                          && a.rect.intersects(b.rect);
            } else if (a.control != b.control) {
                const ScreenPiece& control = a.control ? a : b;
                const ScreenPiece& painted = a.control ? b : a;
                // What a control paints on itself lies under nothing of it.
                overlap = !AncestorOrSelf(control.owner, painted.owner) && control.drawn.intersects(painted.rect);
            } else {
                overlap = a.rect.intersects(b.rect);
            }
            if (overlap)
                faults << QStringLiteral("%1 %2 and %3 %4 overlap").arg(a.name, Place(a.rect), b.name, Place(b.rect));
        }
    }
    return faults;
}

namespace {

// The shown windows from the lowest to the topmost, as a panel without a
// window manager stacks them: the full-screen main window first, then the
// windows shown over it, the running modal dialog on top.
QList<QWidget*> StackedWindows()
{
    QList<QWidget*> windows;
    QWidget* modal = QApplication::activeModalWidget();
    // Windows with WA_DontShowOnScreen count as visible for Qt but never reach the screen, so they
    // can take no tap. The modal dialog is held back here to be put on top after the sorting.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != modal && !window->testAttribute(Qt::WA_DontShowOnScreen))
            windows << window;
    // The sort has to be stable: the comparison knows just two groups, and windows within a group
    // keep the order Qt listed them in.
    std::stable_sort(windows.begin(), windows.end(), [](const QWidget* a, const QWidget* b) {
        // Windows without a parent and the full-screen ones lie lowest.
        return !a->parentWidget() && b->parentWidget();
    });
    if (modal)
        windows << modal;
    return windows;
}

}  // namespace

QWidget* WidgetAtOnPanel(const QPoint& point)
{
    const QList<QWidget*> windows = StackedWindows();
    // Goes from the topmost window down, and the first one that holds the point decides. Even a
    // blank spot of a dialog hides the controls of the windows under it, since the window itself
    // is then the answer.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* window = *it;
        // A window's origin on the panel is taken off to get its local point: (130, 70) in a
        // window at (100, 50) is (30, 20).
        const QPoint local = point - OnPanel(window, QPoint());
        if (!window->rect().contains(local))
            continue;
        // As QApplication::widgetAt finds it in the window the point is in.
        QWidget* child = window->childAt(local);
        return child ? child : window;
    }
    return nullptr;
}

QStringList TapFaults(const std::vector<ScreenPiece>& pieces)
{
    QStringList faults;
    for (const ScreenPiece& p : pieces) {
        if (!p.control || p.owner->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        // Screen coordinates of the panel, as OnPanel gives them.
        const QRect area = p.rect & p.within;
        if (area.width() < 1 || area.height() < 1)
            continue;
        // A finger's width in from each edge, or the middle on a thin control.
        const int dx = std::min(4, (area.width() - 1) / 2);
        const int dy = std::min(4, (area.height() - 1) / 2);
        const QPoint c = area.center();
        const struct {
            const char* where;
            QPoint point;
        } taps[] = {{"centre", c},
                    {"left edge", QPoint(area.left() + dx, c.y())},
                    {"right edge", QPoint(area.right() - dx, c.y())},
                    {"top edge", QPoint(c.x(), area.top() + dy)},
                    {"bottom edge", QPoint(c.x(), area.bottom() - dy)}};
        for (const auto& tap : taps) {
            // The lookup uses the windows as they stand now, not as they stood when the pieces
            // were collected. A control can earn up to five messages, one for each spot that
            // misses.
            const QWidget* hit = WidgetAtOnPanel(tap.point);
            if (AncestorOrSelf(p.owner, hit))
                continue;
            faults << QStringLiteral("a tap at the %1 of %2 (%3, %4) reaches %5")
                          .arg(QLatin1String(tap.where), p.name)
                          .arg(tap.point.x())
                          .arg(tap.point.y())
                          .arg(hit ? Describe(hit, QString()) : QStringLiteral("no widget"));
        }
    }
    return faults;
}

QImage ScreenPicture(QWidget* main)
{
    QImage picture = main->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    QList<QWidget*> windows;
    // The picture of `main` does not include windows that are its children, so they are gathered
    // here to be drawn on top.
    for (QObject* child : main->children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (window && window->isWindow())
            windows << window;
    }
    // Dialogs made without a parent lie above the window too.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != main && !window->parentWidget())
            windows << window;
    // Painted in list order, so parentless windows cover the children of `main` where they meet.
    // Places are relative to `main`: with it at (10, 10), a dialog at (110, 60) is drawn at (100,
    // 50), and whatever reaches past the picture's edge is cut.
    for (QWidget* window : windows)
        if (window->isVisible())
            painter.drawPixmap(OnPanel(window, QPoint()) - OnPanel(main, QPoint()), window->grab());
    return picture;
}
