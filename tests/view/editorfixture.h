#pragma once

#include "viewfixture.h"

#include "cameraglobals.h"
#include "choosebox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "drawroiwidget.h"
#include "framefiles.h"
#include "globals.h"
#include "langtext.h"
#include "resultimages.h"
#include "roistore.h"
#include "uilayout.h"
#include "visionlib.h"
#include "warnbox.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSqlDatabase>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// The main window as the ROI editor sees it: every operation it asks for is
// written into `calls` in order, records also into `records`.
class EditorHost : public MainWindowBase, public CameraHost {
public:
    void InsertRecord(const QString& text) override
    {
        records << text;
        calls << "Record " + text;
    }
    int CheckPassword() override
    {
        calls << "CheckPassword";
        return passwordAnswer;
    }
    // As the main window does: every camera OK again before the re-runs.
    void ResetRun() override
    {
        calls << "ResetRun";
        for (int c = 0; c < gCameraCount; ++c)
            if (cammerWidgets[c])
                cammerWidgets[c]->cameraOk = true;
    }
    void RunAlgorithm(int slot, int step) override
    {
        calls << QString("RunAlgorithm %1 %2").arg(slot).arg(step);
        // What each run found: the codes of every camera and the cameras
        // still pending in the step's slot.
        QString codes;
        for (int c = 0; c < gCameraCount; ++c)
            codes += QString::number(resultCode[c][step]);
        codesAtRun << codes;
        pendingAtRun << QVector<int>(pendingCameras, pendingCameras + 8);
        if (onRun)
            onRun(slot, step);
    }
    void CheckNG() override
    {
        calls << "CheckNG";
        if (onCheckNG)
            onCheckNG();
    }
    void BackTrain() override { calls << "BackTrain"; }
    void AutoAdjustArea(int step) override { calls << QString("AutoAdjustArea %1").arg(step); }
    void SetOutput(int index, int value) override { calls << QString("SetOutput %1 %2").arg(index).arg(value); }
    void SendOutputs() override { calls << "SendOutputs"; }
    void ChangeCammer() override { calls << "ChangeCammer"; }
    void ShowStatusBar(bool visible) override { statusBarShown = visible; }
    void ShowHelp(int page) override { calls << QString("ShowHelp %1").arg(page); }

    // The calls that match a prefix, in order.
    QStringList Calls(const QString& prefix) const
    {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }

    QStringList calls;
    QStringList records;
    QStringList codesAtRun;
    QList<QVector<int>> pendingAtRun;
    int passwordAnswer = 1;
    bool statusBarShown = true;
    std::function<void(int, int)> onRun;
    std::function<void()> onCheckNG;
};

// Answers the shared dialogs while they run modally, by their real
// buttons: each question takes the next scripted answer (Yes when none is
// left) after running `whileOpen` once, the work the cycle does while a
// dialog is up. Messages are confirmed.
class DialogAnswerer : public QObject {
public:
    DialogAnswerer()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start();
    }
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<ChooseBox*>(modal)) {
            asked << box->message;
            if (whileOpen) {
                auto work = std::move(whileOpen);
                whileOpen = nullptr;
                work();
            }
            bool yes = true;
            if (!answers.empty()) {
                yes = answers.front();
                answers.pop_front();
            }
            QTest::mouseClick(yes ? box->yesButton : box->noButton, Qt::LeftButton);
        } else if (auto* warn = qobject_cast<WarnBox*>(modal)) {
            shown << warn->message;
            QTest::mouseClick(warn->confirmButton, Qt::LeftButton);
        }
    }
    QTimer timer;
    std::deque<bool> answers;
    std::function<void()> whileOpen;
    QStringList asked;
    QStringList shown;
};

inline QString English(int row)
{
    return gLangText[row][1];
}

// Camera views of 160 x 120 simulated cameras, the editor over them as a
// child of a stand-in main window, real shared dialogs answered by a
// DialogAnswerer, "PARAM.db" open on "dbIn" and result folders in the
// temporary working folder. Standard machine type with both steps on.
class EditorTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        gMainWindowBase = &host2;
        gCameraHost = &host2;
        gShowW = 1024;
        gShowH = 768;
        param.machineType = 0;
        param.prodDetectEnabled = 1;
        param.defectEnabled = 1;
        param.spotEnabled = 1;
        gWarnBox = &warnBox;
        gChooseBox = &chooseBox;
        QFile::copy(QStringLiteral(MOULD_WORKDIR "/PARAM.db"), work.filePath("PARAM.db"));
        QFile(work.filePath("PARAM.db")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "dbIn");
        db.setDatabaseName(work.filePath("PARAM.db"));
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        editor.reset();
        mainWindow.reset();
        gWarnBox = nullptr;
        gChooseBox = nullptr;
        QSqlDatabase::database("dbIn", false).close();
        QSqlDatabase::removeDatabase("dbIn");
        ViewTest::TearDown();
    }

    // `cameras` views, then both steps switched on and the editor made. The
    // view in slot c has camera index c + indexShift, as after cameras
    // before it failed to open.
    void Make(int cameras, QSize image = QSize(160, 120), int indexShift = 0)
    {
        for (int c = 0; c < cameras; ++c) {
            AddView(image.width(), image.height(), c + indexShift);
            host2.cameraOpened[c] = true;
        }
        MakeResultFolders(host2, cameras);
        param.stepEnabled[0] = 1;
        param.stepEnabled[1] = 1;
        host2.currentStep = 1;
        MakeEditor();
    }
    void MakeEditor()
    {
        editor.reset();
        mainWindow = std::make_unique<QWidget>();
        mainWindow->resize(gShowW, gShowH);
        editor = std::make_unique<DrawROIWidget>(mainWindow.get());
        host2.drawRoiWidget = editor.get();
    }
    CammerWidget* View(int c) const { return static_cast<CammerWidget*>(host2.cammerWidgets[c]); }

    // An NG alarm of the current step: the editor opened on the live page,
    // every camera waiting for its result picture, the NG cameras marked.
    void RaiseAlarm(int step, std::initializer_list<int> ngCameras)
    {
        host2.currentStep = step;
        host2.displayState = 2;
        ++host2.alarmCount;
        for (int c = 0; c < gCameraCount; ++c) {
            host2.resultCode[c][step] = 3;
            View(c)->cameraOk = true;
        }
        for (int c : ngCameras)
            View(c)->cameraOk = false;
        host2.showCamera = *ngCameras.begin();
        editor->OpenEditor(false);
        host2.calls.clear();
    }

    // A defect rectangle in display coordinates appended to a store.
    int AddDisplayRect(RoiStore& store, int step, QRect display, int algorithm = AlgoDefect)
    {
        const int r = store.roiCount[step]++;
        RoiRect& rect = store.rects[step][r];
        rect.rect = display;
        rect.SetScale(View(0)->roiScaleX, View(0)->roiScaleY);
        rect.UpdateImageRect();
        store.shapeType[step][r] = RoiShapeRect;
        store.algorithm[step][r] = algorithm;
        store.sensitivity[step][r] = 30;
        store.minWH[step][r] = 3;
        store.area[step][r] = 50;
        return r;
    }

    // The view shown alone with the editor painted over it where it sits.
    QImage Render()
    {
        CammerWidget* view = View(host2.showCamera < gCameraCount ? host2.showCamera : 0);
        view->resize(gShowW, gShowH);
        QImage canvas = Grab(view);
        QPainter painter(&canvas);
        painter.drawImage(editor->pos(), Grab(editor.get()));
        return canvas;
    }

    EditorHost host2;
    WarnBox warnBox;
    ChooseBox chooseBox;
    DialogAnswerer answer;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<DrawROIWidget> editor;
};
