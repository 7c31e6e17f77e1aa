#pragma once

#include <QWidget>

class QTextBrowser;

// A frameless 560 x 300 viewer for the output of a running command, with a
// close button that hides it (the owner keeps it and clears the text).
class TextShowWidget : public QWidget {
    Q_OBJECT
public:
    explicit TextShowWidget(QWidget* parent = nullptr);

    QTextBrowser* textBrowser;

signals:
    // Emitted by the close button, just before the viewer hides.
    void sigHideWidget();
};
