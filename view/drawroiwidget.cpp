#include "drawroiwidget.h"

#include "cameraglobals.h"
#include "camerahost.h"
#include "cammerwidget.h"
#include "mainwindowbase.h"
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

namespace {

CammerWidget* ShownView()
{
    if (!gMainWindowBase || !gCameraHost)
        return nullptr;
    const int slot = gMainWindowBase->showCamera;
    if (slot < 0 || slot >= std::min(gCameraCount, 8))
        return nullptr;
    return qobject_cast<CammerWidget*>(gCameraHost->cammerWidgets[slot]);
}

}  // namespace

void DrawROIWidget::SlotDrawPloygn()
{
    if (!gMainWindowBase)
        return;
    gMainWindowBase->copyArmed = false;
    gMainWindowBase->freehandDraw = false;
    CammerWidget* view = ShownView();
    if (gMainWindowBase->drawTool == 2) {
        if (view) {
            view->SavePolygon();
            view->update();
        }
        return;
    }
    if (view) {
        view->DeselectRoi();
        view->UpdateParaPanel();
    }
    gMainWindowBase->drawTool = 2;
}
