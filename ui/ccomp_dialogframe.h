#pragma once

#include <QDialog>
#include <QPoint>

class QAbstractItemDelegate;
class QComboBox;
class QHBoxLayout;
class QLabel;

// Base of the framed dialogs: frameless, a 60-pixel title bar (title on the
// left, a green OK button on the right) over a content area the subclass
// fills. Dragged by a finger anywhere outside its children.
class CComp_DialogFrame : public QDialog {
    Q_OBJECT
public:
    CComp_DialogFrame(const QString& title, QWidget* parent = nullptr);

    // Puts the widget into the title bar just left of the OK button.
    void addTitleWidget(QWidget* widget);

    static QString scrollBarStyle();
    static void setComboBoxStyle(QComboBox* combo, QAbstractItemDelegate* delegate, const QString& extra);
    static void setDialogStyle(QWidget* widget, const QString& extra);

    QLabel* titleLabel;
    QWidget* contentWidget;
    QHBoxLayout* titleLayout;

public slots:
    // Closes the dialog as accepted; OK runs it on press, not on release.
    virtual void acceptDialog();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging = false;
    QPoint dragOffset;  // press position relative to the dialog's corner
};
