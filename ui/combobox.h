#pragma once

#include <QComboBox>

class QListView;

// Combo box for touch use: no keyboard focus, a list view as drop-down,
// and clicked() on every press.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent);

    QListView* listView;

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Gives the combo's drop-down items the height px; replaces any earlier
// style sheet of that combo.
void SetComboItemHeight(QComboBox* combo, int px);

// The texts of the combo's items, in order.
QStringList ComboItemTexts(const QComboBox* combo);

// Sets the combo's font to `pixelSize`, or smaller (down to 10 pixels) where
// one of its items would not fit the combo's text field at that size.
void FitComboFontToItems(QComboBox* combo, int pixelSize);
