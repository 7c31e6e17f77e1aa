#pragma once

#include <QPaintDevice>

class QPaintEngine;
class QWidget;

// A paint device sized and resolved as `widget`, whose painting goes to
// `engine`: a widget rendered onto it paints as on the screen, and the
// engine sees every call (texts with their places, for instance).
class WidgetPaintDevice : public QPaintDevice {
public:
    WidgetPaintDevice(const QWidget* widget, QPaintEngine* engine) : widget_(widget), engine_(engine) {}
    QPaintEngine* paintEngine() const override { return engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    const QWidget* widget_;
    QPaintEngine* engine_;
};
