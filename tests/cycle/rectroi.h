#pragma once

#include "cammerwidget.h"
#include "roistore.h"

#include <QRect>

// Appends a rectangle ROI, given in image pixels, to a step of the view's
// active store, with its mask, as the editor stores a drawn one.
inline int AddRectRoi(CammerWidget* view, int step, const QRect& imageRect, int algorithm)
{
    RoiStore* store = view->activeRois;
    const int r = store->roiCount[step]++;
    RoiRect& rect = store->rects[step][r];
    rect.rect = QRect(QPoint(qRound(imageRect.left() * view->roiScaleX), qRound(imageRect.top() * view->roiScaleY)),
                      QSize(qRound(imageRect.width() * view->roiScaleX), qRound(imageRect.height() * view->roiScaleY)));
    rect.SetScale(view->roiScaleX, view->roiScaleY);
    rect.UpdateImageRect();
    store->shapeType[step][r] = RoiShapeRect;
    store->algorithm[step][r] = algorithm;
    view->activeMasks[step][r] = rect.CreateMask();
    return r;
}
