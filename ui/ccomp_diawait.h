#pragma once

#include <QDialog>
#include <QFuture>

#include <functional>

// A small modal wait picture that runs one job on the global thread pool
// and closes itself once the job has returned. Built, executed, destroyed:
//     CComp_DiaWait wait(job, nullptr); wait.exec();
class CComp_DiaWait : public QDialog {
    Q_OBJECT
public:
    CComp_DiaWait(std::function<void()> job, QWidget* parent = nullptr);
    // Waits until the worker has ended.
    ~CComp_DiaWait() override;

    std::function<void()> job;
    QFuture<void> future;

public slots:
    void finish();
};
