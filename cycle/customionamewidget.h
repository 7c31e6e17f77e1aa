#pragma once

#include <QWidget>

// The screen that names the configurable IO terminals of the
// multi-detection type. So far it only exists, hidden; LoadNames has
// nothing to load yet.
class CustomIONameWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomIONameWidget(QWidget* parent);
    void LoadNames();
};
