/*
 * Hides the widget explicitly at construction, so showing its parent leaves it hidden.
 */
#include "customionamewidget.h"

CustomIONameWidget::CustomIONameWidget(QWidget* parent) : QWidget(parent)
{
    hide();
}

void CustomIONameWidget::LoadNames() {}
