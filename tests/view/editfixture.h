#pragma once

#include "viewfixture.h"

#include "choosebox.h"
#include "dialoganswerers.h"
#include "drawroiwidget.h"
#include "resultimages.h"
#include "roistore.h"
#include "visionlib.h"
#include "uilayout.h"
#include "warnbox.h"
#include "cameraglobals.h"
#include "colorbutton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>

// One camera view of a 512 x 384 camera on a 1024 x 768 screen (two display
// pixels per image pixel), shown alone, with the ROI editor on the template
// and only the defect kind switched on.
class EditTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        gShowW = 1024;
        gShowH = 768;
        param.defectEnabled = 1;
        param.filterSize = 3;
        param.alarmArea = 50;
        gWarnBox = &warnBox;
        gChooseBox = &chooseBox;
        view = AddView(512, 384);
        host.showCamera = 0;
        host.drawRoiWidget = &editor;
        gEditorSource = 0;
    }
    void TearDown() override
    {
        gWarnBox = nullptr;
        gChooseBox = nullptr;
        ViewTest::TearDown();
    }

    static void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(p), w->mapToGlobal(p), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    void Press(QPoint p) { Send(view, QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void MoveHeld(QPoint p) { Send(view, QEvent::MouseMove, p, Qt::LeftButton); }
    void Release(QPoint p) { Send(view, QEvent::MouseButtonRelease, p, Qt::NoButton); }
    void Tap(QPoint p)
    {
        Press(p);
        Release(p);
    }
    // Press, a move half way, a move to the end, release.
    void Drag(QPoint from, QPoint to)
    {
        Press(from);
        MoveHeld((from + to) / 2);
        MoveHeld(to);
        Release(to);
    }

    int Count(int step = 0) const { return view->editRois->roiCount[step]; }
    // A rectangle of the edited store in display coordinates.
    int AddEditRect(QRect display, int step = 0)
    {
        return AddRect(view, view->editRois, view->editMasks, step,
                       QRect(display.x() / 2, display.y() / 2, display.width() / 2, display.height() / 2));
    }
    int AddEditPolygon(const QVector<QPoint>& display, int step = 0)
    {
        RoiStore& st = *view->editRois;
        const int r = st.roiCount[step]++;
        st.polygons[step][r].SetPoints(display.size(), display.data());
        st.polygons[step][r].SetScale(view->roiScaleX, view->roiScaleY);
        st.polygons[step][r].UpdateImagePoints();
        st.shapeType[step][r] = RoiShapePolygon;
        view->editMasks[step][r] = st.polygons[step][r].CreateMask();
        return r;
    }

    RecordingWarnBox warnBox;
    ScriptedChooseBox chooseBox;
    DrawROIWidget editor;
    CammerWidget* view = nullptr;
};
