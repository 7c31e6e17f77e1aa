/*
 * Sets up a check box whose font and indicator halve on a small screen, and maps Qt's three check
 * states to a plain bool and back.
 */
#include "checkbox.h"

#include "uilayout.h"

CheckBox::CheckBox(QWidget* parent, QString text) : QCheckBox(text, parent)
{
    const bool small = IsSmallScreen();
    setFont(KitFont(QStringLiteral("wqy-microhei"), small ? 14 : 28));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::yellow);
    setPalette(palette);
    const int side = small ? 16 : 32;
    // Only the checked state names a picture, a file looked up from the working directory.
    setStyleSheet(QStringLiteral("QCheckBox::indicator {width: %1px; height: %2px;} "
                                 "QCheckBox::indicator:checked {border-image: url(./images/check.png);}")
                      .arg(side)
                      .arg(side));
}

bool CheckBox::IsChecked()
{
    return checkState() == Qt::Checked;
}

void CheckBox::SetChecked(bool checked)
{
    setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
