#include "drawroiwidget.h"

#include "cameraglobals.h"
#include "camerahost.h"
#include "cammerwidget.h"
#include "roistore.h"

#include <algorithm>

int gAreaSetting = 0;

DrawROIWidget::DrawROIWidget(QWidget* parent) : QWidget(parent) {}

void DrawROIWidget::OpenEditor(bool)
{
    if (gCameraHost) {
        for (int slot = 0; slot < std::min(gCameraCount, 8); ++slot) {
            auto* view = static_cast<CammerWidget*>(gCameraHost->cammerWidgets[slot]);
            if (view && view->activeRois && view->editRois)
                *view->editRois = *view->activeRois;
        }
    }
    show();
    raise();
}
