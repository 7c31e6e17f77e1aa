// The camera view's result pictures and template capture.

#include "cammerwidget.h"

#include "framefiles.h"
#include "globals.h"
#include "imageutils.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "resultimages.h"
#include "roioverlay.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"

#include <QMutexLocker>
#include <QPainter>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

namespace {

// Callers index the per-step tables with the step right after this test, so it must come before
// the first lookup. With kDetectSteps steps, the last one accepted is kDetectSteps - 1.
bool ValidStep(int step)
{
    return step >= 0 && step < kDetectSteps;
}

// The kind is the last index into gResultImages: 0 is the NG picture and 1 the OK picture, the
// same meaning SaveFailImage gives its ok flag.
bool ValidKind(int kind)
{
    return kind == 0 || kind == 1;
}

// Top line of the verdict and the clear method, in image pixels.
int ResultTextY()
{
    return IsSmallScreen() ? 70 : 80;
}

}  // namespace

// Builds the picture in paintBuffer and copies it to the shared result picture at the end, so
// gResultMutex is not held while drawing. Any missing buffer or global leaves the old picture in
// place.
void CammerWidget::SaveFailImage(int step, int ok)
{
    if (!ValidStep(step) || !ValidKind(ok) || !positionedBuffer || !gMainWindowBase || !gSystemParam)
        return;
    if (gColorCamera)
        std::memcpy(paintBuffer, positionedBuffer, size_t(frameBytes));
    else
        Gray2RGBA(positionedBuffer, paintBuffer, imageWidth, imageHeight);
    // The image wraps paintBuffer without copying it, so whatever the painter draws lands directly
    // in the buffer that is copied out below.
    QImage image(paintBuffer, imageWidth, imageHeight, 4 * imageWidth, QImage::Format_RGB32);
    const int y0 = ResultTextY();
    {
        QPainter painter(&image);
        painter.setFont(KitFont(QStringLiteral("wqy-microhei"), 26));
        painter.setPen(ok ? Qt::green : Qt::red);
        painter.drawText(5, y0, ok ? QStringLiteral("OK") : QStringLiteral("NG"));
        if (gMainWindowBase->doorTriggeredDetect)
            painter.drawText(5, y0 + 30, LangText(265));

        painter.setFont(KitFont(QStringLiteral("wqy-microhei"), 16));
        const RoiStore& store = *activeRois;
        QPoint anchor(5, y0);
        const int count = std::clamp(store.roiCount[step], 0, kMaxRois);
        for (int i = 0; i < count; ++i) {
            const bool failed = !roiOk[step][i];
            const QColor colour = failed ? Qt::red : Qt::green;
            painter.setPen(QPen(colour, 1));
            painter.setBrush(Qt::NoBrush);
            if (failed) {
                {
                    // Keeps the first failed ROI of the step, counted from one because 0 means
                    // none yet: if ROIs 2 and 4 (from zero) fail, 3 is stored and 5 is dropped.
                    // The inner block frees the mutex before it is taken again for the final copy.
                    QMutexLocker lock(gResultMutex);
                    if (gAlarmRoiNo[cameraIndex][step] == 0)
                        gAlarmRoiNo[cameraIndex][step] = i + 1;
                }
                DrawAlarmBoxes(painter, alarmBoxes[step][i]);
            }
            switch (store.shapeType[step][i]) {
            case RoiShapeRect:
                painter.drawRect(store.rects[step][i].imageRect);
                anchor = store.rects[step][i].imageRect.topLeft();
                break;
            case RoiShapePolygon: {
                const RoiPolygon& polygon = store.polygons[step][i];
                // The count is capped by the points really held. An empty polygon draws nothing
                // and leaves the anchor where the previous ROI, or the verdict line, put it.
                const int n = std::min(polygon.count, int(polygon.imagePoints.size()));
                if (n > 0) {
                    painter.drawPolygon(polygon.imagePoints.data(), n, Qt::OddEvenFill);
                    anchor = polygon.imagePoints[0];
                }
                break;
            }
            case RoiShapeCircle:
                // The inverse scale applies to this one shape. restore() must come before the
                // label, which is placed in image pixels.
                painter.save();
                painter.scale(1.0 / roiScaleX, 1.0 / roiScaleY);
                store.circles[step][i].Draw(&painter);
                painter.restore();
                anchor = store.circles[step][i].imageRect.topLeft();
                break;
            default:
                break;
            }
            painter.setPen(colour);
            const QString label = RoiLabel(store, step, i, roiValue[step][i], RoiLabelKind::ResultPicture);
            // The label box sits just above the anchor with its text at the bottom: an anchor at
            // (100, 200) gives x 100 to 499 and y 174 to 198.
            painter.drawText(QRect(QPoint(anchor.x(), anchor.y() - 26), QPoint(anchor.x() + 399, anchor.y() - 2)),
                             Qt::AlignLeft | Qt::AlignBottom, label);
        }
    }
    QMutexLocker lock(gResultMutex);
    unsigned char* target = gResultImages[cameraIndex][step][ok];
    if (!target) {
        LOG(ERROR) << "No result picture for camera " << cameraIndex << " step " << step;
        return;
    }
    std::memcpy(target, paintBuffer, 4 * size_t(pixelCount));
}

// Adds the clear method to a stored picture and moves the result code on, so a later call does not
// find the same stamp again: code 7 becomes 8, and 8 becomes 10. A code outside the table adds no
// text.
void CammerWidget::UpdateFailImage(int step, int kind)
{
    if (!ValidStep(step) || !ValidKind(kind) || !gMainWindowBase)
        return;
    // How an alarm was cleared (text row, after "Alarm clear method:") or the
    // passed re-check, and the result code that follows.
    static const struct {
        int code;
        int textRow;
        bool clearMethod;
        int next;
    } kStamps[] = {{4, 47, true, 9}, {5, 48, true, 9}, {6, 338, true, 9}, {7, 61, true, 8}, {8, 143, false, 10}};
    // Result codes go by screen slot, as the cycle keeps them.
    const int slot = ViewSlot();
    if (slot < 0)
        return;
    // A reference, so the assignment in the loop changes the main window's own code. Codes go by
    // slot, while the pictures below go by cameraIndex.
    int& code = gMainWindowBase->resultCode[slot][step];
    QString clearText;
    for (const auto& stamp : kStamps) {
        if (stamp.code != code)
            continue;
        clearText = stamp.clearMethod ? LangText(120) + LangText(stamp.textRow) : LangText(stamp.textRow);
        code = stamp.next;
        break;
    }

    QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
    {
        QMutexLocker lock(gResultMutex);
        const unsigned char* stored = gResultImages[cameraIndex][step][kind];
        if (!stored) {
            LOG(ERROR) << "No result picture for camera " << cameraIndex << " step " << step;
            return;
        }
        std::memcpy(image.bits(), stored, 4 * size_t(pixelCount));
    }
    {
        QPainter painter(&image);
        painter.setFont(KitFont(QStringLiteral("wqy-microhei"), 26));
        painter.setPen(Qt::red);
        // The x of 55 puts the text to the right of the OK or NG that SaveFailImage drew at x 5 on
        // the same line.
        painter.drawText(55, ResultTextY(), clearText);
    }
    QMutexLocker lock(gResultMutex);
    std::memcpy(gResultImages[cameraIndex][step][kind], image.constBits(), 4 * size_t(pixelCount));
}

// Makes the current grab the step's first template, in memory and on disk. The empty test comes
// first because entry 0 is written without another check.
void CammerWidget::SaveReTrainImage(int step)
{
    if (!ValidStep(step) || templateImages[step].empty())
        return;
    std::memcpy(positionedBuffer, grabBuffer, size_t(frameBytes));
    std::memcpy(viewFrame, positionedBuffer, size_t(frameBytes));
    std::memcpy(templateImages[step][0], positionedBuffer, size_t(frameBytes));
    const QString path = TemplatePath(cameraIndex, step, 0);
    const QVector<QRgb> table = gMainWindowBase ? gMainWindowBase->grayColorTable : MainWindowBase::GrayColorTable();
    // Colour frames are written with 4 bytes a pixel, grey ones with 1 and the grey table. A
    // failed write is just logged, and the template in memory is already the new one by then.
    if (!WriteFrameFile(path, positionedBuffer, imageWidth, imageHeight, gColorCamera ? 4 : 1, table))
        LOG(ERROR) << "Template not written: " << path.toStdString();
}
