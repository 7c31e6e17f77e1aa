#pragma once

#include <QDialog>
#include <QString>

// The shared message box with one Confirm button. Callers set the text and
// run it modally (exec), or show it without waiting and hide it later.
class WarnBox : public QDialog {
    Q_OBJECT
public:
    explicit WarnBox(QWidget* parent = nullptr);

    // Stores the message; nothing is repainted.
    void setText(const QString& text);

    QString message;
};

extern WarnBox* gWarnBox;
