#pragma once

#include <QWidget>

// The help viewer. So far only the screen itself exists, hidden until the
// main window shows it.
class HelpWidget : public QWidget {
    Q_OBJECT
public:
    explicit HelpWidget(QWidget* parent);
};

// The help page to open.
extern int gHelpPage;
