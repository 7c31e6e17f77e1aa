#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QImage;

// Time and pauses of the result-image thread. The pictures are named by the
// local time; tests pass a clock of their own.
class ResultImageClock {
public:
    virtual ~ResultImageClock() = default;
    virtual QDateTime Now();
    virtual void Pause(int ms);
};

// Stores the result pictures the cycle asks for (gSaveRequest) as JPEG files
// in their camera's and step's NG or OK folder, keeps each folder to its
// limit, counts them (gTotalCount, gFailCount) and reports them to the
// networking client. Runs from the main window's construction to the end of
// the process.
class SaveFialImageThread : public QThread {
    Q_OBJECT
public:
    SaveFialImageThread();
    // Stops and joins a thread that still runs (only tests get here).
    ~SaveFialImageThread() override;

    // One pass over every camera view and step below gDetectStepCount.
    void SavePass();

    // Where a stored picture is reported; info holds "camera", "detect" and
    // "result" (0 NG, 1 OK). The networking client unless a test sets one.
    using Report = std::function<void(const QJsonObject& info, const QString& path)>;
    // Test seams, set before the thread starts: another clock (not owned;
    // null for the real one) and another report.
    void SetClock(ResultImageClock* clock);
    void SetReport(Report report);
    // Ends the loop after its current pass and waits for it.
    void Stop();

protected:
    void run() override;

private:
    // Writes the picture under the first free name of the folder and prunes
    // the folder to limit pictures; the path written, empty when none was.
    QString Store(const QImage& image, const QString& folder, const QString& name, int limit);

    ResultImageClock* clock_;
    Report report_;
    std::atomic<bool> stop_{false};
};
