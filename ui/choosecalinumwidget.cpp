#include "choosecalinumwidget.h"

#include "combobox.h"
#include "uilayout.h"


ChooseCaliNumWidget::ChooseCaliNumWidget(QWidget* parent) : ChooseBox(parent)
{
    pointCountCombo = new ComboBox(this);
    pointCountCombo->setFont(KitFont(QStringLiteral("wqy-microhei"), IsSmallScreen() ? 16 : 33));
    pointCountCombo->addItems({QStringLiteral(" 4 "), QStringLiteral(" 9 "), QStringLiteral(" 25 ")});
    // In the 180-high small frame the combo goes right under the question,
    // clear of the buttons at y 105.
    if (IsSmallScreen()) {
        pointCountCombo->setFixedSize(200, 44);
        pointCountCombo->move((width() - 200) / 2, 57);
    } else {
        pointCountCombo->setFixedSize(200, 50);
        pointCountCombo->move((width() - 200) / 2, height() / 4 + 30);
    }
    SetComboItemHeight(pointCountCombo, 50);
}

void ChooseCaliNumWidget::paintEvent(QPaintEvent*)
{
    // The question is centred over the combo; a band shifted off the centre
    // would push longer texts past the frame.
    const QRect band = IsSmallScreen() ? QRect(QPoint(0, 5), QPoint(width() - 1, 54))
                                       : QRect(QPoint(0, 50), QPoint(width() - 1, 99));
    PaintMessageDialog(this, band, message);
}
