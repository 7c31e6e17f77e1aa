/*
 * An on-screen keyboard that appends letters, digits and punctuation to the text of CurrentEdit().
 * Its character buttons stay in place while a mode change swaps the captions of the lower three
 * rows, and setContent() types whatever caption a key shows. The mode lives only in the captions
 * of symbolButton and capsButton, which the two slots compare and set together. showEvent() brings
 * the keyboard back to lower case each time.
 */
#include "numcharinput.h"

#include "colorbutton.h"
#include "numberinput.h"
#include "uilayout.h"

#include <QButtonGroup>
#include <QLineEdit>

NumCharInput* gNumCharInput = nullptr;

namespace {

constexpr int kCharacterKeys = 37;
// Ids 0 to 10 form the fixed first row and 11 to 36 the changing keys, so the lower case, upper
// case and punctuation tables need 26 characters each, in key order.
constexpr int kFirstChangingKey = 11;
const char kFirstRow[] = "1234567890_";
const char kLowerCase[] = "qwertyuiopasdfghjklzxcvbnm";
const char kUpperCase[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
const char kPunctuation[] = "-=[]\\;',./@#$%^?*()`~!{}:\"";

struct RowLayout {
    int firstId;
    int keys;
    int smallX, smallY, largeX, largeY;
};
// The rows must follow each other without a gap: 0 + 11 = 11, 11 + 10 = 21, 21 + 9 = 30, 30 + 7 =
// 37. SetLowerRows() relies on a button for every id below kCharacterKeys.
const RowLayout kRows[4] = {
    {0, 11, 6, 6, 10, 10},
    {11, 10, 24, 46, 42, 80},
    {21, 9, 34, 86, 62, 150},
    {30, 7, 60, 126, 106, 220},
};

}  // namespace

NumCharInput::NumCharInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint)
{
    // The small keys (37 pixels) on screens narrower than 1000 pixels; a
    // 1024-pixel panel takes the large keyboard at three quarters of its
    // size, keys of 49 pixels that a gloved finger hits.
    const bool small = IsSmallScreen() && ScreenWidth() < 1000;
    const double shrink = IsSmallScreen() && !small ? 0.75 : 1.0;
    const auto large = [shrink](int length) { return qRound(length * shrink); };
    const int keySide = small ? 37 : large(65);
    const int pitch = small ? 40 : 70;
    const QSize functionKey = small ? QSize(50, 37) : QSize(large(80), large(65));
    setFixedSize(small ? QSize(450, 165) : QSize(large(785), large(295)));
    setFocusPolicy(Qt::NoFocus);

    buttonGroup = new QButtonGroup(this);
    for (const RowLayout& row : kRows) {
        for (int n = 0; n < row.keys; ++n) {
            const int id = row.firstId + n;
            const char caption = id < kFirstChangingKey ? kFirstRow[id] : kLowerCase[id - kFirstChangingKey];
            // large() scales the whole sum, so rounding errors do not add up along a row. At 0.75
            // the second key of the first row stands at (10 + 70) * 0.75 = 60, the third at 112.5,
            // rounded to 113.
            const QRect place(small ? row.smallX + n * pitch : large(row.largeX + n * pitch),
                              small ? row.smallY : large(row.largeY), keySide, keySide);
            buttonGroup->addButton(MakeKey(this, QString(QLatin1Char(caption)), place), id);
        }
    }

    auto makeFunctionKey = [&](int row, int smallX, int largeX, const QString& caption) {
        // The height comes from the row table, so these keys stay level with the character keys
        // beside them.
        const QPoint at(small ? smallX : large(largeX), small ? kRows[row].smallY : large(kRows[row].largeY));
        return MakeKey(this, caption, QRect(at, functionKey));
    };
    symbolButton = makeFunctionKey(2, 394, 695, LangText(441));
    capsButton = makeFunctionKey(3, 6, 10, LangText(158));
    bsButton = makeFunctionKey(3, 338, 605, LangText(157));
    confirmButton = makeFunctionKey(3, 394, 695, LangText(121));

    connect(buttonGroup, SIGNAL(idClicked(int)), this, SLOT(setContent(int)));
    connect(symbolButton, SIGNAL(clicked(bool)), this, SLOT(SlotChgChar_Punc()));
    connect(capsButton, SIGNAL(clicked(bool)), this, SLOT(SlotCap()));
    connect(bsButton, SIGNAL(clicked()), this, SLOT(eraseContent()));
    connect(confirmButton, SIGNAL(clicked()), this, SLOT(HideUpdate()));
    hide();
}

NumCharInput::~NumCharInput()
{
    if (gNumCharInput == this)
        gNumCharInput = nullptr;
}

void NumCharInput::setContent(int id)
{
    QLineEdit* target = CurrentEdit();
    QAbstractButton* key = buttonGroup->button(id);
    if (!target || !key || key->text().isEmpty())
        return;
    // The character goes to the end of the text wherever the cursor stood; there is no replace
    // mode as on the numeric keypad.
    target->setText(target->text() + QString::fromLatin1(QByteArray(1, key->text().at(0).toLatin1())));
    target->setCursorPosition(target->text().length());
}

void NumCharInput::eraseContent()
{
    if (QLineEdit* target = CurrentEdit())
        EraseLastCharacter(target);
}

void NumCharInput::SetLowerRows(const char* characters)
{
    // Reads one character per key without a length check, so the table must cover all 26 keys.
    for (int id = kFirstChangingKey; id < kCharacterKeys; ++id)
        buttonGroup->button(id)->setText(QString(QLatin1Char(characters[id - kFirstChangingKey])));
}

void NumCharInput::SlotChgChar_Punc()
{
    // LangText(441) on the key means that punctuation is not showing. The texts 441 and 442 must
    // differ, or the key could not switch back; the same holds for 158 and 159 in SlotCap().
    if (symbolButton->text() == LangText(441)) {
        SetLowerRows(kPunctuation);
        symbolButton->setText(LangText(442));
    } else {
        SetLowerRows(kLowerCase);
        symbolButton->setText(LangText(441));
    }
    capsButton->setText(LangText(158));
}

void NumCharInput::SlotCap()
{
    // While punctuation shows, this key carries LangText(158), so one press leads straight to
    // upper case.
    if (capsButton->text() == LangText(158)) {
        SetLowerRows(kUpperCase);
        capsButton->setText(LangText(159));
    } else {
        SetLowerRows(kLowerCase);
        capsButton->setText(LangText(158));
    }
    symbolButton->setText(LangText(441));
}

void NumCharInput::HideUpdate()
{
    // Only closes the keyboard: unlike the numeric keypad's, this one sends no signal and leaves
    // the focus with the edit.
    if (isVisible()) {
        hide();
        if (QWidget* host = parentWidget())
            host->update();
    }
}

// A mouse event arrives accepted, and an empty handler leaves it so; a press between the keys does
// not go on to the parent.
void NumCharInput::mousePressEvent(QMouseEvent*) {}

void NumCharInput::mouseReleaseEvent(QMouseEvent*) {}

void NumCharInput::paintEvent(QPaintEvent* event)
{
    PaintKeyboardPanel(this, event);
}

void NumCharInput::showEvent(QShowEvent* event)
{
    // With this caption the slot below takes its second branch, which loads the lower case letters
    // and sets LangText(441), whatever mode was left at the last closing.
    symbolButton->setText(LangText(442));
    capsButton->setText(LangText(158));
    SlotChgChar_Punc();
    QWidget::showEvent(event);
}
