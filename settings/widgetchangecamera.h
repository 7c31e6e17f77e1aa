#pragma once

#include <QWidget>

// The camera renumbering screen. So far only the screen itself exists,
// hidden until it is opened.
class WidgetChangeCamera : public QWidget {
    Q_OBJECT
public:
    explicit WidgetChangeCamera(QWidget* parent);
};
