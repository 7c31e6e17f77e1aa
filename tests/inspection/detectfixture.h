#pragma once

// A camera view as the detection engine sees it, on small synthetic frames,
// and the services that record what a run reports.

#include "detectalgorithm.h"
#include "detectservices.h"
#include "roistore.h"
#include "systemparam.h"

#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

// The members the engine reads and writes, by the view's names. Made on the
// heap: the result arrays and the ROI store are large. Display and image
// pixels coincide (scale 1); gShowW and gShowH are set to the frame size.
struct TestView {
    TestView(cv::Size size, int camera, bool colour = false);

    // The ROI store and masks the engine evaluates: a ROI appended to the
    // step with its geometry in image pixels and the shape's own mask.
    int AddRect(int step, cv::Rect box, int code, int minWH = 0, int sensitivity = 0, int area = 0);
    int AddCircle(int step, cv::Point centre, int radius, int code, int minWH = 0, int sensitivity = 0,
                  int area = 0);
    // The same in the edited store (what the parameter panel previews).
    int AddEditRect(int step, cv::Rect box, int code, int minWH = 0, int sensitivity = 0, int area = 0);

    void SetTemplate(int step, int slot, const cv::Mat& image);
    void SetIgnoreMask(int step, const cv::Mat& mask);
    // Writes the frame into one of the pipeline buffers (8-bit, or 4 bytes
    // per pixel in colour mode).
    static void Put(const cv::Mat& image, unsigned char* buffer);
    cv::Mat Image(unsigned char* buffer) const;
    cv::Mat Alarm() const;
    int BoxCount(int step, int roi) const { return alarmBoxes[step][roi][0][0]; }
    cv::Rect Box(int step, int roi, int n) const;

    int GetRoiTemperature(int step, int roi, int which);
    void update() { ++repaints; }

    int cameraIndex;
    int cameraType = 6;
    int imageWidth;
    int imageHeight;
    int pixelCount;
    int frameBytes;
    float roiScaleX = 1.0f;
    float roiScaleY = 1.0f;

    std::vector<unsigned char> storage[5];
    unsigned char* grabBuffer;
    unsigned char* registeredBuffer;
    unsigned char* positionedBuffer;
    unsigned char* grayBuffer;
    unsigned char* alarmPixels;

    std::unique_ptr<RoiStore> active;
    std::unique_ptr<RoiStore> edit;
    RoiStore* activeRois;
    RoiStore* editRois;
    cv::Mat activeMasks[kDetectSteps][kMaxRois];
    cv::Mat editMasks[kDetectSteps][kMaxRois];

    std::vector<unsigned char> ignoreStorage[kDetectSteps];
    unsigned char* ignoreMasks[kDetectSteps];
    std::vector<std::vector<unsigned char>> templateStorage[kDetectSteps];
    std::vector<unsigned char*> templateImages[kDetectSteps];
    std::vector<int> templateValid[kDetectSteps];
    int templateCount[kDetectSteps] = {};
    int shownTemplate = 0;

    bool cameraOk = true;
    bool roiOk[kDetectSteps][kMaxRois] = {};
    int roiValue[kDetectSteps][kMaxRois] = {};
    int alarmBoxes[kDetectSteps][kMaxRois][kAlarmBoxEntries][4] = {};
    bool spotPreview = false;

    // Thermal reading handed out (degrees x 100) and how often it was asked.
    int temperatureReading = 0;
    int temperatureReads = 0;
    int repaints = 0;

private:
    int Append(RoiStore& store, cv::Mat (*masks)[kMaxRois], int step, cv::Rect box, int code, int minWH,
               int sensitivity, int area);
};

// Records what the GUI half reports instead of reaching the process-wide
// objects. `link` stands for the networking client's link state being 1.
class RecordingServices : public DetectServices {
public:
    void InsertRecord(const QString& text) override { records << text; }
    bool ResultsWanted() override { return link; }
    void AppendResult(const RoiResultRecord& record) override { results.push_back(record); }
    void AddTemperaturePoint(int camera, const QString& key, double timeMs, double temperature) override;
    void InsertTemperatureRow(int camera, int step, const QVector<int>& rois, const QVector<qint64>& timesMs,
                              const QVector<double>& temperatures) override;

    struct Point {
        int camera;
        QString key;
        double temperature;
    };
    struct Row {
        int camera;
        int step;
        QVector<int> rois;
        QVector<double> temperatures;
    };

    bool link = true;
    QStringList records;
    std::vector<RoiResultRecord> results;
    std::vector<Point> points;
    std::vector<Row> rows;
};

// Reports to nowhere, with the network link up so that result records are
// made as on a connected machine (for the benchmarks).
class NullServices : public DetectServices {
public:
    void InsertRecord(const QString&) override {}
    bool ResultsWanted() override { return true; }
    void AppendResult(const RoiResultRecord&) override {}
    void AddTemperaturePoint(int, const QString&, double, double) override {}
    void InsertTemperatureRow(int, int, const QVector<int>&, const QVector<qint64>&, const QVector<double>&) override
    {
    }
};

// The settings and start-up copies an engine reads, set for each test: a
// mono camera, three template slots, step 1 enabled, registration and
// positioning off, kernels of 1.
class EngineSettings {
public:
    EngineSettings();
    ~EngineSettings();
    SystemParam param;
};

// An engine over the view that reports to the recording services; made
// after the view's ROIs and templates are in place (it trains at once).
std::unique_ptr<DetectAlgorithm> MakeEngine(TestView& view, RecordingServices& services);
