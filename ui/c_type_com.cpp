/*
 * Puts a rounded-border style sheet on the widget it is given: setLineEditStyle turns scheme 2
 * into two colours for setLineEditQss, and with another scheme the widget keeps its style.
 */
#include "c_type_com.h"

C_Type_COM::C_Type_COM(QWidget* parent) : QWidget(parent) {}

void C_Type_COM::setLineEditStyle(QWidget* widget, int scheme)
{
    if (scheme == 2)
        setLineEditQss(widget, QStringLiteral("#DCE4EC"), QStringLiteral("#3498DB"));
}

void C_Type_COM::setLineEditQss(QWidget* widget, const QString& borderColor, const QString& focusColor)
{
    widget->setStyleSheet(
        QStringLiteral("QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid %1;}")
            .arg(borderColor)
        + QStringLiteral("QLineEdit:focus{border:2px solid %1;}").arg(focusColor));
}
