/*
 * Connects a line edit to the two shared on-screen keyboards and keeps integers within an optional
 * range. Gaining the focus makes the edit the main window's current one, a mouse release then
 * opens the keyboard, and losing the focus hides both keyboards and ends the entry. The range is
 * applied in two stages: SlotRange while the text changes, FinishEntry once typing is over. The
 * keyboards are global, so ShowKeyboard moves the chosen one into a new host each time it is
 * needed.
 */
#include "edit.h"

#include "c_type_com.h"
#include "mainwindowbase.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "typingrange.h"
#include "uilayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

Edit::Edit(int keyboardFlags, QWidget* parent, int style) : QLineEdit(parent), keyboardFlags(keyboardFlags)
{
    if (style == 1) {
        // The styler is needed only for the call; the style sheet stays with the edit.
        C_Type_COM styler;
        styler.setLineEditStyle(this, 2);
    }
    connect(this, SIGNAL(textChanged(QString)), this, SLOT(SlotRange(QString)));
}

void Edit::setRange(int min, int max)
{
    rangeMin = min;
    rangeMax = max;
}

bool Edit::HasRange()
{
    if (rangeMin == -1 || rangeMax == -1)
        return false;
    // Bounds given in reverse are swapped in place, so the clamping calls receive them in order.
    if (rangeMin > rangeMax)
        std::swap(rangeMin, rangeMax);
    return true;
}

void Edit::SlotRange(const QString& text)
{
    if (!HasRange())
        return;
    bool isNumber = false;
    const int typed = text.toInt(&isNumber);
    // Empty or non-numeric text is left as typed. setText triggers this slot again when the text
    // changes, as when "007" becomes "7"; an unchanged text emits nothing, which ends the
    // recursion.
    if (isNumber)
        setText(QString::number(ClampWhileTyping(typed, rangeMin, rangeMax)));
}

void Edit::FinishEntry()
{
    if (!HasRange())
        return;
    bool isNumber = false;
    const int typed = text().toInt(&isNumber);
    if (isNumber)
        setText(QString::number(ClampToRange(typed, rangeMin, rangeMax)));
}

bool Edit::event(QEvent* event)
{
    // The keyboards are created on the first event that finds one absent, and that event gets only
    // the plain QLineEdit handling.
    if (!gNumberInput || !gNumCharInput) {
        if (!gNumberInput)
            gNumberInput = new NumberInput(nullptr);
        if (!gNumCharInput)
            gNumCharInput = new NumCharInput(nullptr);
        return QLineEdit::event(event);
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        if (echoMode() == QLineEdit::Password) {
            // A password is always typed afresh; the edit gives the focus
            // back at once and is typed into as the current edit.
            clear();
            // This delivers a nested FocusOut, which sets currentEdit to null and hides the
            // keyboards. The assignment below must therefore come afterwards, or the password edit
            // would not be current when the tap is released.
            clearFocus();
            setPlaceholderText(LangText(125));
        }
        if (gMainWindowBase)
            gMainWindowBase->currentEdit = this;
        break;
    case QEvent::FocusOut:
        if (gMainWindowBase)
            gMainWindowBase->currentEdit = nullptr;
        gNumberInput->hide();
        gNumCharInput->hide();
        // A value editor ends its own entry on its focusOut() signal.
        Edit::FinishEntry();
        break;
    case QEvent::MouseButtonRelease:
        // currentEdit is still set for a password edit that has given up the focus, so the tap
        // opens its keyboard too.
        if (gMainWindowBase && gMainWindowBase->currentEdit)
            ShowKeyboard();
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void Edit::ShowKeyboard()
{
    QWidget* keyboard = gNumberInput;
    if (keyboardFlags & 2)
        keyboard = gNumCharInput;
    // Whatever was still being typed into the keyboard ends before it is
    // cleared for this edit.
    keyboard->hide();
    if (keyboard == gNumberInput)
        gNumberInput->eraseAll();

    QWidget* host = parentWidget();
    QPoint at = pos();
    // Flags are combined bits: 10 is 2 + 8, the character keyboard one level up. When 8 and 16 are
    // both set, 8 wins.
    const int levelsUp = (keyboardFlags & 8) ? 1 : (keyboardFlags & 16) ? 2 : 0;
    for (int level = 0; level < levelsUp && host && host->parentWidget(); ++level) {
        // Adding each parent's position converts the point to the next host's coordinates: (20,
        // 30) in a panel at (100, 200) becomes (120, 230). The climb stops early at a top-level
        // widget.
        at += host->pos();
        host = host->parentWidget();
    }
    if (!host)
        return;

    int x = at.x();
    int y = at.y() + height() + 5;
    // Too low for the space below, the keyboard goes above. With an edit at y 500, 40 high, a
    // 300-high keyboard and an 800-high screen, 545 + 300 passes 751, so y becomes 200 and the
    // keyboard ends at 500, the edit's top.
    if (y + keyboard->height() >= ScreenHeight() - 49)
        y = at.y() + height() - 40 - keyboard->height();
    if (x + keyboard->width() > host->width())
        x = host->width() - keyboard->width();
    if (y + keyboard->height() > host->height())
        y = host->height() - keyboard->height();

    // A plain child of the host, also when it already belongs to the host
    // as a window of its own (as the keyboards made at start-up do).
    if (keyboard->parentWidget() != host)
        keyboard->setParent(host);
    if (keyboard->isWindow())
        keyboard->setWindowFlags(keyboard->windowFlags() & ~Qt::WindowType_Mask);
    keyboard->move(x, y);
    // Both setParent and setWindowFlags hide the widget, so show() has to follow them.
    keyboard->show();
    ShowAboveEverything(keyboard);
}

void Edit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Period || event->key() == 13)
        emit sig_Dot();
    if (event->key() == Qt::Key_Return) {
        // Return closes an open keyboard and ends the entry; with neither visible it opens one
        // instead.
        if (gNumCharInput && gNumCharInput->isVisible()) {
            gNumCharInput->HideUpdate();
            FinishEntry();
        } else if (gNumberInput && gNumberInput->isVisible()) {
            gNumberInput->HideUpdate();
            FinishEntry();
        } else {
            // A made-up release goes through event() like a real tap, so the keyboard opens only
            // if the main window has a current edit.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(this, &release);
        }
    }
    QLineEdit::keyPressEvent(event);
}
