#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QVector>
#include <QWidget>

// The status bar along the bottom edge: the IO board's inputs and outputs
// with their names, the parameter group, the login state, date, time and
// cycle time. A tap on it logs the user out.
class IOStatusWidget : public QWidget {
    Q_OBJECT
public:
    explicit IOStatusWidget(QWidget* parent);

    // Inputs and outputs shown by the bar, in their order.
    static QList<int> ShownInputs();
    static QList<int> ShownOutputs();

    // One thing the bar paints, in its own coordinates.
    struct Piece {
        enum Kind { Lamp, Text };
        Kind kind = Text;
        // A lamp's picture, or where a text's lines lie.
        QRect box;
        // A lamp: its name under the picture, in `nameBox`.
        QRect nameBox;
        QString text;
        QFont font;
        QColor colour;
        // A lamp: on or off. A text: drawn from this baseline point.
        bool on = false;
        QPoint origin;
    };
    // What the bar paints now, lamps first, then the texts.
    QVector<Piece> Layout() const;

    // Screen row above which nothing may cover the bar's texts: the top of
    // the highest line its texts can take.
    static int TextTop();

    // Whether what the bar would paint now (IO levels, group, login, the
    // clock's second, the cycle time) differs from its last whole paint.
    bool ShownChanged() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Shown {
        QList<int> inputs, outputs;
        quint32 levels = 0;  // bit k: picture k in painting order is "on"
        QString group;
        int login = -1;  // -1 not shown, else 0 / 1 logged out / in
        qint64 second = 0;
        int cycleTime = 0, language = 0, ngOutputs = 0, machineType = 0;
        bool operator==(const Shown& o) const;
    };
    static Shown CurrentShown();
    Shown painted_;
    bool paintedOnce_ = false;
};
