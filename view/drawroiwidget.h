#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class ComboBox;

// The ROI editor. For now it holds the state of its saved-picture browser,
// which the camera views paint on the saved-picture pages, and the polygon
// tool that the views close a tapped polygon through.
class DrawROIWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawROIWidget(QWidget* parent = nullptr);

    // Opens the editor on the shown camera: every view's edited ROI store
    // starts as a copy of its active one. The pages and their buttons come
    // with the full editor; `switchButtonGroup` chooses page 0's buttons.
    void OpenEditor(bool switchButtonGroup);

    // Name of the shown picture without ".jpg" (its time stamp).
    QString recordText;
    // The shown picture as loaded from its file.
    QImage recordImage;
    // Camera and step whose pictures are listed, OK (1) or NG (0) folder.
    int recordCamera = 0;
    int recordStep = 0;
    int recordOk = 0;
    // Pictures in the list, and the position of the shown one (0 newest).
    int recordCount = 0;
    int recordIndex = 0;

    // Camera selector; null until the editor's page is built.
    ComboBox* cameraCombo = nullptr;

public slots:
    // Polygon tool: chosen on the first press, the polygon being drawn on
    // the view shown alone is closed on the second.
    void SlotDrawPloygn();
};

// 1 while the editor is open for area setting from the cycle; the
// evaluation waits until the editor returns.
extern int gAreaSetting;
