#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTabWidget>

class CameraStatisticsWidget;

// The pages of one camera (8 = all cameras) on the statistics screen: all
// steps first, then one page per detection step.
class CamereaTabWidget : public QTabWidget {
    Q_OBJECT
public:
    CamereaTabWidget(int camera, QWidget* parent);

    // Refreshes the page in view; the others catch up when opened.
    void RefreshShownPage();
    // The page captions in tab order.
    QStringList Captions() const;

    const int camera;
    QList<CameraStatisticsWidget*> pages;
};

// Camera or step shown on tab or page `index`: index 0 is "all" (8),
// index i the camera or step i - 1.
int TabTarget(int index);
// Caption of camera tab `index`: "All Camera", "Camera 1" ...
QString CameraTabCaption(int index);
// Caption of step page `index` by machine type: "All detect", then "Prod",
// "Mold" ... (standard), "Left prod" ... (two-colour, turntable), "1st" ...
QString StepPageCaption(int index);
// Style sheet of a tab bar whose tabs share `width` pixels, with a caption
// size at which every caption fits its tab.
QString TabBarStyle(const QStringList& captions, int width);
