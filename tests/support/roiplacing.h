#pragma once

// Test ROIs placed as the editor stores a drawn one. Header-only: the view
// library comes with the test that includes it.

#include "cammerwidget.h"
#include "roicircle.h"
#include "roistore.h"

#include <QRect>

#include <opencv2/core.hpp>

// Appends a rectangle ROI, given in image pixels, to a step of `store`, with
// its mask in `masks`; the index of the new ROI.
inline int PlaceRectRoi(CammerWidget* view, RoiStore* store, cv::Mat (*masks)[kMaxRois], int step,
                        const QRect& imageRect, int algorithm)
{
    const int r = store->roiCount[step]++;
    RoiRect& rect = store->rects[step][r];
    rect.rect = QRect(QPoint(qRound(imageRect.left() * view->roiScaleX), qRound(imageRect.top() * view->roiScaleY)),
                      QSize(qRound(imageRect.width() * view->roiScaleX), qRound(imageRect.height() * view->roiScaleY)));
    rect.SetScale(view->roiScaleX, view->roiScaleY);
    rect.UpdateImageRect();
    store->shapeType[step][r] = RoiShapeRect;
    store->algorithm[step][r] = algorithm;
    masks[step][r] = rect.CreateMask();
    return r;
}

// Appends a defect ring ROI, centre and radius in image pixels, to a step of
// `store`, with its mask in `masks`; the index of the new ROI.
inline int PlaceCircleRoi(CammerWidget* view, RoiStore* store, cv::Mat (*masks)[kMaxRois], int step,
                          const QPoint& centre, int radius)
{
    const int r = store->roiCount[step]++;
    RoiCircle& circle = store->circles[step][r];
    circle.centerX = qRound(centre.x() * view->roiScaleX);
    circle.centerY = qRound(centre.y() * view->roiScaleY);
    circle.radius = qRound(radius * view->roiScaleX);
    circle.UpdateRect();
    circle.SetScale(view->roiScaleX, view->roiScaleY);
    circle.UpdateImageGeometry();
    store->shapeType[step][r] = RoiShapeCircle;
    store->algorithm[step][r] = AlgoDefect;
    masks[step][r] = circle.CreateMask();
    return r;
}
