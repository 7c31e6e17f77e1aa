/*
 * Turns key presses into changes of whichever edit CurrentEdit() returns at that moment, so one
 * keypad serves many fields. Digits and erasing for an EditParam go to the value of its EditBox;
 * other edits get a new text. The keys share replaceNext: eraseAll(), or an erase that leaves
 * nothing, sets it and the next digit uses it up. Closing runs through hideEvent(), which ends the
 * entry. The key, erase and panel helpers at the end serve both keyboards.
 */
#include "numberinput.h"

#include "colorbutton.h"
#include "edit.h"
#include "editbox.h"
#include "editparam.h"
#include "passwordbox.h"
#include "uilayout.h"

#include <QButtonGroup>
#include <QPaintEvent>
#include <QPainter>

NumberInput* gNumberInput = nullptr;

namespace {

EditBox* OwnerBoxOf(QLineEdit* edit)
{
    // The cast below rests on this exact name. A subclass with its own Q_OBJECT would not match
    // and would be edited as plain text.
    if (qstrcmp(edit->metaObject()->className(), "EditParam") != 0)
        return nullptr;
    return static_cast<EditParam*>(edit)->ownerBox;
}

}  // namespace

NumberInput::NumberInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint)
{
    const bool small = IsSmallScreen();
    const QSize keySize = small ? QSize(80, 45) : QSize(100, 70);
    const int columnX[4] = {5, small ? 91 : 110, small ? 177 : 215, small ? 263 : 320};
    const int rowY[3] = {5, small ? 56 : 80, small ? 107 : 155};
    setFixedSize(small ? QSize(345, 155) : QSize(427, 230));
    setFocusPolicy(Qt::NoFocus);

    // Row by row: 1-4, 5-8, then 9, 0, BS, Confirm.
    buttonGroup = new QButtonGroup(this);
    // The id is a position, not the digit: id 9 is "0", in column 9 % 4 = 1 and row 9 / 4 = 2.
    // setContent() therefore reads the caption.
    const char* digits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    for (int id = 0; id < 10; ++id) {
        buttonGroup->addButton(
            MakeKey(this, QString::fromLatin1(digits[id]), QRect(QPoint(columnX[id % 4], rowY[id / 4]), keySize)),
            id);
    }
    bsButton = MakeKey(this, LangText(157), QRect(QPoint(columnX[2], rowY[2]), keySize));
    confirmButton = MakeKey(this, LangText(121), QRect(QPoint(columnX[3], rowY[2]), keySize));

    connect(buttonGroup, SIGNAL(idClicked(int)), this, SLOT(setContent(int)));
    connect(bsButton, SIGNAL(clicked()), this, SLOT(eraseContent()));
    connect(confirmButton, SIGNAL(clicked()), this, SLOT(HideUpdate()));
    hide();
}

NumberInput::~NumberInput()
{
    // Another keypad may have taken the pointer over; it then stays.
    if (gNumberInput == this)
        gNumberInput = nullptr;
}

void NumberInput::setContent(int id)
{
    QLineEdit* target = CurrentEdit();
    QAbstractButton* key = buttonGroup->button(id);
    if (!target || !key)
        return;
    const QString digit = key->text();
    if (EditBox* box = OwnerBoxOf(target)) {
        box->TypeDigit(digit.toInt(), replaceNext);
    } else if (replaceNext) {
        target->setText(digit);
    } else {
        target->setText(target->text() + digit);
    }
    replaceNext = false;
    target->setCursorPosition(target->text().length());
}

void NumberInput::eraseContent()
{
    QLineEdit* target = CurrentEdit();
    if (!target)
        return;
    if (EditBox* box = OwnerBoxOf(target)) {
        // The box's value, not its shown text, is what the next digit
        // extends: take the digit off the value.
        if (box->EraseDigit())
            replaceNext = true;
        target->setCursorPosition(qMax(0, target->text().length() - 1));
        return;
    }
    EraseLastCharacter(target);
    if (target->text().isEmpty())
        replaceNext = true;
}

void NumberInput::eraseAll()
{
    if (QLineEdit* target = CurrentEdit()) {
        // This does not go through EraseDigit(), so for an EditBox it is replaceNext that keeps
        // the next digit from extending the old value.
        target->setText(QString());
        target->setCursorPosition(0);
    }
    replaceNext = true;
}

void NumberInput::HideUpdate()
{
    if (isVisible()) {
        // hide() delivers hideEvent() before it returns, so the entry has ended before the
        // password is submitted or the focus is cleared.
        hide();
        window()->update();
    }
    if (gPasswordBox && gPasswordBox->isVisible()) {
        emit chkpassword();
        return;
    }
    if (QLineEdit* target = CurrentEdit())
        target->clearFocus();
}

void NumberInput::mousePressEvent(QMouseEvent*) {}

void NumberInput::mouseReleaseEvent(QMouseEvent*) {}

void NumberInput::paintEvent(QPaintEvent* event)
{
    PaintKeyboardPanel(this, event);
}

void NumberInput::hideEvent(QHideEvent* event)
{
    // The cast gives null both for no current edit and for a line edit that is no Edit; neither
    // has an entry to finish.
    if (auto* edit = qobject_cast<Edit*>(CurrentEdit()))
        edit->FinishEntry();
    QWidget::hideEvent(event);
}

ColorButton* MakeKey(QWidget* keyboard, const QString& caption, const QRect& geometry)
{
    auto* key = new ColorButton(caption, keyboard, 3);
    key->setGeometry(geometry);
    key->setFocusPolicy(Qt::NoFocus);
    return key;
}

void EraseLastCharacter(QLineEdit* edit)
{
    // "123" becomes "12" with the cursor at 1. For an empty text left(-1) returns the whole
    // string, which is still empty.
    edit->setText(edit->text().left(edit->text().length() - 1));
    edit->setCursorPosition(qMax(0, edit->text().length() - 1));
}

void PaintKeyboardPanel(QWidget* keyboard, QPaintEvent* event)
{
    QPainter painter(keyboard);
    painter.fillRect(event->rect(), QColor(255, 251, 240, 200));
    painter.setPen(QColor(QStringLiteral("#191532")));
    // A one-pixel outline reaches one pixel beyond the given width and height, hence the - 1 to
    // keep it inside the widget.
    painter.drawRect(0, 0, keyboard->width() - 1, keyboard->height() - 1);
}
