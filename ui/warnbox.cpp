#include "warnbox.h"

WarnBox* gWarnBox = nullptr;

WarnBox::WarnBox(QWidget* parent) : QDialog(parent, Qt::CustomizeWindowHint) {}

void WarnBox::setText(const QString& text)
{
    message = text;
}
