/*
 * Answers Qt's questions about size, resolution and depth from the widget, so that text and
 * coordinates come out as they would on the widget itself.
 */
#include "widgetpaintdevice.h"

#include <QWidget>

int WidgetPaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return widget_->width();
    case PdmHeight:
        return widget_->height();
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // The same ratio of 1 in Qt's fixed-point form, which carries fractions in an int.
        return int(devicePixelRatioFScale());
    case PdmWidthMM:
        return widget_->widthMM();
    case PdmHeightMM:
        return widget_->heightMM();
    case PdmNumColors:
        return widget_->colorCount();
    case PdmDepth:
        return widget_->depth();
    case PdmDpiX:
        return widget_->logicalDpiX();
    case PdmDpiY:
        return widget_->logicalDpiY();
    case PdmPhysicalDpiX:
        return widget_->physicalDpiX();
    case PdmPhysicalDpiY:
        return widget_->physicalDpiY();
    }
    return 0;
}
