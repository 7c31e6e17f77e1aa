/*
 * Asks for a password and turns the entry into the main window's accessLevel. Showing the dialog
 * lays it out again and empties the field; its Confirm button and the keypad's chkpassword signal
 * both end in accept(), which tries the service entry before the operator password. A wrong entry
 * leaves the dialog open and changes the placeholder, with failState carrying that message across
 * the clearing of the field. Hiding it lets go of the main window's current edit and puts the
 * keypad away.
 */
#include "passwordbox.h"

#include "accesssettings.h"
#include "colorbutton.h"
#include "edit.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "numberinput.h"
#include "passwordhash.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QPainter>

PasswordBox* gPasswordBox = nullptr;

namespace {

constexpr int kPlaceholderRow = 125;
constexpr int kWrongRow = 357;
// Length of the "MMddhh" suffix of the service entry.
constexpr int kTimeSuffixLength = 6;

// The frame is tall enough for the keypad to open between the field and
// the buttons, so that Confirm and Cancel stay in reach while it is up.
QRect DialogGeometry()
{
    return CentredOnScreen(IsSmallScreen() ? QSize(420, 330) : QSize(750, 510));
}

struct PasswordLayout {
    QRect title;
    QRect edit;
    int editPixelSize;
    int titlePixelSize;
    QRect confirm;
    QRect cancel;
};

PasswordLayout Layout(const QSize& size)
{
    // On the large layout the Japanese title starts 50 pixels further left and the field is 70
    // wider. Both titles are 200 pixels wide, as the two corner points are inclusive: 45 to 244
    // ends right before the field at 245.
    const bool japanese = gLanguage == 3;
    if (IsSmallScreen()) {
        // The title stands over the field: at the field's left edge the
        // keypad fits inside the frame's border.
        return {QRect(65, 8, 290, 34),
                QRect(65, 45, 290, 40),
                18,
                24,
                QRect(30, size.height() - 75, 140, 60),
                QRect(size.width() - 170, size.height() - 75, 140, 60)};
    }
    return {QRect(QPoint(japanese ? 45 : 95, 75), QPoint(japanese ? 244 : 294, 114)),
            QRect(245, 70, japanese ? 420 : 350, 50),
            27,
            40,
            QRect(100, size.height() - 150, 220, 100),
            QRect(size.width() - 320, size.height() - 150, 220, 100)};
}

}  // namespace

PasswordBox::PasswordBox(QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint), clock([] { return QDateTime::currentDateTime(); })
{
    confirmButton = new ColorButton(LangText(121), this, 3);
    cancelButton = new ColorButton(LangText(124), this, 3);
    passwordEdit = new Edit(5, this, 1);
    passwordEdit->setEchoMode(QLineEdit::Password);
    PlaceChildren();

    connect(confirmButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(cancelButton, SIGNAL(clicked()), this, SLOT(reject()));
    connect(passwordEdit, SIGNAL(textChanged(QString)), this, SLOT(SlotTextChanged(QString)));
    // Made once: a keypad rebuilt later only hides on its Confirm, and the
    // dialog's own Confirm submits.
    if (gNumberInput)
        connect(gNumberInput, SIGNAL(chkpassword()), this, SLOT(accept()));
    hide();
}

void PasswordBox::SetClockForTest(std::function<QDateTime()> now)
{
    clock = std::move(now);
}

void PasswordBox::PlaceChildren()
{
    // The frame comes first, because the children's places are computed from size().
    setGeometry(DialogGeometry());
    const PasswordLayout layout = Layout(size());
    confirmButton->setGeometry(layout.confirm);
    cancelButton->setGeometry(layout.cancel);
    passwordEdit->setGeometry(layout.edit);
    passwordEdit->setFont(KitFont(QStringLiteral("wqy-microhei"), layout.editPixelSize));
}

bool PasswordBox::IsServiceEntry(const QString& typed) const
{
    if (!gSystemParam || !gSystemParam->isPswUsed)
        return AccessSettings::ServiceCodeMatches(typed);
    // The code itself is kept hashed; the time suffix is compared in clear.
    if (typed.length() <= kTimeSuffixLength)
        return false;
    // Two digits each, with the hour from 00 to 23: month 3, day 7, hour 14 gives "030714", so the
    // same entry stops matching when the hour changes.
    const QString suffix = clock().toString(QStringLiteral("MMddhh"));
    return typed.right(kTimeSuffixLength) == suffix
           && AccessSettings::ServiceCodeMatches(typed.left(typed.length() - kTimeSuffixLength));
}

void PasswordBox::accept()
{
    const QString typed = passwordEdit->text();
    int level = 0;
    // Tried first, so an entry that fits both checks gets level 2 rather than 1.
    if (IsServiceEntry(typed))
        level = 2;
    else if (gSystemParam && PasswordHash::Matches(typed, QByteArray(gSystemParam->password)))
        level = 1;

    // Set before the outcome is looked at: a failed try also takes away a level that was held
    // before.
    if (gMainWindowBase)
        gMainWindowBase->accessLevel = level;
    if (level != 0) {
        failState = 0;
        passwordEdit->setPlaceholderText(LangText(kPlaceholderRow));
        QDialog::accept();
        return;
    }
    failState = 2;
    // Clearing a filled field runs SlotTextChanged, which shows the wrong-entry text and resets
    // failState. An already empty field emits no textChanged, so the placeholder is set once more
    // below.
    passwordEdit->clear();
    passwordEdit->setPlaceholderText(LangText(kWrongRow));
}

void PasswordBox::SlotTextChanged(const QString& text)
{
    // Typing blanks the placeholder but leaves failState alone; only the emptying of the field
    // uses it up, after which an empty field shows the normal prompt again.
    if (!text.isEmpty()) {
        passwordEdit->setPlaceholderText(QString());
    } else if (failState == 2) {
        failState = 0;
        passwordEdit->setPlaceholderText(LangText(kWrongRow));
    } else {
        passwordEdit->setPlaceholderText(LangText(kPlaceholderRow));
    }
}

void PasswordBox::mouseReleaseEvent(QMouseEvent*)
{
    if (gNumberInput)
        gNumberInput->HideUpdate();
}

QRect PasswordBox::TitleRect() const
{
    return Layout(size()).title;
}

QFont PasswordBox::TitleFont() const
{
    return KitFont(QStringLiteral("wqy-microhei"), Layout(size()).titlePixelSize);
}

void PasswordBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, this);
    painter.setPen(Qt::yellow);
    painter.setFont(TitleFont());
    painter.drawText(TitleRect(), Qt::AlignLeft | Qt::AlignVCenter, LangText(356));
    PaintWhiteBorder(painter, this);
}

void PasswordBox::showEvent(QShowEvent* event)
{
    // Repeated at each show, so that a language or screen size changed since construction takes
    // effect.
    PlaceChildren();
    ShowAboveEverything(this);
    passwordEdit->clear();
    // Must follow clear(), which can run SlotTextChanged and bring back the wrong-entry text of an
    // earlier try.
    passwordEdit->setPlaceholderText(LangText(kPlaceholderRow));
    QDialog::showEvent(event);
}

void PasswordBox::hideEvent(QHideEvent* event)
{
    if (gMainWindowBase && gMainWindowBase->currentEdit) {
        gMainWindowBase->currentEdit->clearFocus();
        gMainWindowBase->currentEdit = nullptr;
    }
    if (gNumberInput)
        gNumberInput->HideUpdate();
    QDialog::hideEvent(event);
}
