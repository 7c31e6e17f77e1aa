#include "ccomp_diawait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

CComp_DiaWait::CComp_DiaWait(std::function<void()> work, QWidget* parent) : QDialog(parent), job(std::move(work))
{
    setFixedSize(64, 64);
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap(QStringLiteral("./images/wait.png")));
    auto* layout = new QHBoxLayout(this);
    layout->setMargin(0);
    layout->addWidget(picture);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    future = QtConcurrent::run(QThreadPool::globalInstance(), [this] {
        QThread::msleep(100);
        if (job)
            job();
        // Queued: a job that returns before exec() has started still ends
        // it, the call waiting in the dialog's event queue.
        QMetaObject::invokeMethod(this, "finish", Qt::QueuedConnection);
    });
}

CComp_DiaWait::~CComp_DiaWait()
{
    future.waitForFinished();
}

void CComp_DiaWait::finish()
{
    accept();
}
