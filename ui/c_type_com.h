#pragma once

#include <QWidget>

// Style utility: used as a temporary object whose operations set style
// sheets on other widgets.
class C_Type_COM : public QWidget {
    Q_OBJECT
public:
    explicit C_Type_COM(QWidget* parent = nullptr);

    // Colour scheme 2 (the only one in use): a light two-pixel rounded
    // border that turns blue while the edit has the focus.
    void setLineEditStyle(QWidget* widget, int scheme);
    void setLineEditQss(QWidget* widget, const QString& borderColor, const QString& focusColor);
};
