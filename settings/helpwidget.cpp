#include "helpwidget.h"

int gHelpPage = 0;

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent)
{
    hide();
}
