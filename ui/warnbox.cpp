#include "warnbox.h"

#include "colorbutton.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "panellamps.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QTimer>
#include <QVBoxLayout>

WarnBox* gWarnBox = nullptr;

WarnBox::WarnBox(QWidget* parent) : QDialog(parent, Qt::CustomizeWindowHint)
{
    setGeometry(MessageBoxGeometry());
    // The caption is the English "Confirm" in every language.
    confirmButton = new ColorButton(gLangText[121][1], this, 3);
    // The small frame is 180 high: a 100-high button there would cover the
    // message, so it takes the small size of the question box's buttons.
    confirmButton->setFixedSize(IsSmallScreen() ? QSize(140, 60) : QSize(220, 100));
    connect(confirmButton, SIGNAL(clicked()), this, SLOT(accept()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(20);
    layout->addWidget(confirmButton, 0, Qt::AlignHCenter);
    layout->addStretch(3);
}

void WarnBox::setText(const QString& text)
{
    message = text;
}

void WarnBox::paintEvent(QPaintEvent*)
{
    PaintMessageDialog(this, MessageRect(), message);
}

QRect WarnBox::MessageRect() const
{
    // The upper two thirds; line breaks in the text start new lines.
    return QRect(QPoint(0, 5), QPoint(width() - 1, 2 * height() / 3 + 4));
}

void WarnBox::showEvent(QShowEvent* event)
{
    setGeometry(MessageBoxGeometry());
    ShowAboveEverything(this);
    // A message is always shown on a lit screen.
    if (gMainWindowBase && gMainWindowBase->screenOff) {
        SetBacklight(true);
        const int screenOffSeconds = gSystemParam ? gSystemParam->screenOffTime : 0;
        if (screenOffSeconds > 0 && gMainWindowBase->lcdTimer)
            gMainWindowBase->lcdTimer->start(screenOffSeconds * 1000);
    }
    QDialog::showEvent(event);
}

void ShowWarning(const QString& text)
{
    if (!gWarnBox)
        return;
    gWarnBox->setText(text);
    gWarnBox->exec();
}
