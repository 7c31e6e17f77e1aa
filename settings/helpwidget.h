#pragma once

#include <QPixmap>
#include <QVector>
#include <QWidget>

class ColorButton;

// The help viewer: a full-screen picture book of the PNG pages in "./help/"
// (simplified Chinese) or "./help-en/" (every other language), in file-name
// order, paged with four buttons along the top. The page shown is gHelpPage,
// which the ROI editor's help button sets to the alarm help before it
// opens the viewer. A child of the main window, shown and hidden.
class HelpWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPages = 50;
    // The alarm help is the seventh page by file name.
    static constexpr int kAlarmPage = 6;

    explicit HelpWidget(QWidget* parent);

    // Index of the page to show: gHelpPage, kept inside the loaded pages
    // (the last one for a page beyond them); -1 without pages.
    int CurrentPage() const;

    QVector<QPixmap> pages;
    int pageCount = 0;
    ColorButton* lastButton = nullptr;
    ColorButton* nextButton = nullptr;
    ColorButton* alarmButton = nullptr;
    ColorButton* returnButton = nullptr;

public slots:
    void SlotReturn();
    void SlotNext();
    void SlotLast();
    void SlotAlarm();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Appends the pictures of `folder` ("*.png" by name) up to kMaxPages.
    void LoadPages(const QString& folder);
};

// The help page shown; 0 at start, kept between visits.
extern int gHelpPage;
