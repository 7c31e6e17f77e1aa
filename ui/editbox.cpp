/*
 * Edits an integer with step buttons and typed digits, keeping it between minimum and maximum. Two
 * numbers carry the state: currentValue is the stored value, and pendingValue holds an entry still
 * too small to store, with -1 meaning none. Digits pass through HoldTyped, which either parks the
 * number or stores it; steps and setValue(int) drop a parked entry first. These paths meet in
 * CheckRange, which clamps, refreshes the field and emits valueChanged. The divisor affects only
 * what is shown, never the stored integer.
 */
#include "editbox.h"

#include "colorbutton.h"
#include "editparam.h"
#include "typingrange.h"
#include "uilayout.h"

#include <QHBoxLayout>
#include <QLabel>

EditBox::EditBox(int minimum, int maximum, QWidget* parent, QString name, QString unit, int valueType, int divisor)
    : QWidget(parent), minimum(minimum), maximum(maximum), divisor(divisor), valueType(valueType), name(name)
{
    const bool small = IsSmallScreen();
    const QFont font = KitFont(QStringLiteral("wqy-microhei"), small ? 12 : 27);
    const QSize buttonSize = small ? QSize(40, 28) : QSize(130, 50);

    nameLabel = new QLabel(name, this);
    nameLabel->setFont(font);
    nameLabel->setFixedSize(small ? QSize(65, 28) : QSize(160, 50));
    setLabelColor(Qt::yellow);

    // The label shows the scaled step while the slot moves the raw integer: with divisor 10 the
    // five-step button reads "- 0.5" and subtracts 5. Auto-repeat emits clicked() again, so
    // holding a button keeps stepping.
    auto makeStep = [&](const char* sign, double shown, const char* slot) {
        auto* button = new ColorButton(QStringLiteral("%1 %2").arg(QLatin1String(sign)).arg(shown), this, 3);
        button->setFixedSize(buttonSize);
        SetButtonAutoRepeat(button);
        connect(button, SIGNAL(clicked()), this, slot);
        return button;
    };
    minusFiveButton = makeStep("-", 5.0 / divisor, SLOT(SubFive()));
    minusOneButton = makeStep("-", 1.0 / divisor, SLOT(SubOne()));
    plusOneButton = makeStep("+", 1.0 / divisor, SLOT(AddOne()));
    plusFiveButton = makeStep("+", 5.0 / divisor, SLOT(AddFive()));

    editParam = new EditParam(9, unit, this);
    editParam->setFont(font);
    editParam->setFrame(true);
    editParam->setFixedSize(small ? QSize(60, 28) : QSize(150, 50));
    connect(editParam, SIGNAL(focusOut()), this, SLOT(CheckRange()));

    auto* row = new QHBoxLayout(this);
    row->setSpacing(small ? 5 : 10);
    row->addWidget(nameLabel);
    row->addWidget(minusFiveButton);
    row->addWidget(minusOneButton);
    row->addWidget(editParam);
    row->addWidget(plusOneButton);
    row->addWidget(plusFiveButton);
    // The box takes the size its row asks for and cannot be resized from outside.
    row->setSizeConstraint(QLayout::SetFixedSize);
}

void EditBox::setAllowZero(int flag)
{
    allowZero = flag != 0;
}

void EditBox::TypeDigit(int digit, bool startNew)
{
    // Digits extend the parked entry if there is one, else the stored value: 12 followed by 5
    // gives 125. The 64-bit type leaves room for the extra digit before clamping.
    const qint64 base = pendingValue >= 0 ? pendingValue : currentValue;
    HoldTyped(startNew ? digit : base * 10 + digit);
}

bool EditBox::EraseDigit()
{
    // Dropping the last digit is a division by ten: 35 becomes 3. The result is true once the
    // field has been emptied.
    const qint64 base = pendingValue >= 0 ? pendingValue : currentValue;
    if (editParam->text().isEmpty() || base < 10) {
        // Nothing typed is left; the stored value stands until the entry
        // ends and shows it again.
        pendingValue = -1;
        editParam->setText(QString());
        return true;
    }
    HoldTyped(base / 10);
    return false;
}

void EditBox::HoldTyped(qint64 typed)
{
    const qint64 held = ClampWhileTyping(typed, minimum, maximum);
    // With minimum 10, a held 3 is parked and shown without a signal, so a further digit can still
    // bring it into range. Zero is stored at once when allowed.
    if (held < minimum && !(allowZero && held == 0)) {
        pendingValue = held;
        ShowNumber(held);
        return;
    }
    pendingValue = -1;
    currentValue = int(held);
    CheckRange();
}

void EditBox::FinishTyping()
{
    if (pendingValue >= 0)
        CheckRange();
}

void EditBox::Step(int delta)
{
    // A step starts from the stored value, not from a half-typed entry.
    pendingValue = -1;
    currentValue += delta;
    CheckRange();
}

void EditBox::AddOne() { Step(1); }
void EditBox::SubOne() { Step(-1); }
void EditBox::AddFive() { Step(5); }
void EditBox::SubFive() { Step(-5); }

int EditBox::value()
{
    // While an entry is parked this still returns the value stored before it.
    return currentValue;
}

void EditBox::setInputValue(int value)
{
    // Unlike setValue(int), this neither clamps, shows nor announces the value, and leaves a
    // parked entry in place.
    currentValue = value;
}

void EditBox::setValue(int value)
{
    pendingValue = -1;
    currentValue = value;
    CheckRange();
}

void EditBox::ShowNumber(qint64 value)
{
    // Type 0 shows the raw integer and type 2 the scaled number, so 125 with divisor 10 reads
    // 12.5. Other types leave the field as it is.
    if (valueType == 0)
        editParam->setText(QString::number(value));
    else if (valueType == 2)
        editParam->setText(QString::number(double(value) / divisor, 'g', 6));
}

void EditBox::setValue()
{
    ShowNumber(currentValue);
}

void EditBox::CheckRange()
{
    // An entry typed below the minimum ends here and is raised to it.
    if (pendingValue >= 0) {
        currentValue = int(pendingValue);
        pendingValue = -1;
    }
    // For a range of 10 to 50, 60 becomes 50 and 3 becomes 10; 0 stays 0 if zero is allowed, else
    // it becomes 10 as well.
    if (currentValue >= minimum) {
        if (currentValue > maximum)
            currentValue = maximum;
    } else if (!(allowZero && currentValue == 0)) {
        currentValue = minimum;
    }
    setValue();
    // Emitted even when the value is unchanged, so a connected slot must not call setValue(int) on
    // this same box, or the two would call each other without end.
    emit valueChanged(currentValue);
}

void EditBox::setText(QString text)
{
    nameLabel->setText(text);
}

int EditBox::getType()
{
    return valueType;
}

void EditBox::setSampleShow()
{
    // The hidden buttons give up their places in the row, leaving the name and the field.
    minusFiveButton->hide();
    minusOneButton->hide();
    plusOneButton->hide();
    plusFiveButton->hide();
}

void EditBox::setLabelColor(QColor color)
{
    QPalette palette = nameLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    nameLabel->setPalette(palette);
}

// The box draws nothing itself; its label, buttons and field are child widgets that paint
// themselves.
void EditBox::paintEvent(QPaintEvent*) {}
