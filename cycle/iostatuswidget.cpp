#include "iostatuswidget.h"

#include "fontnames.h"
#include "globals.h"
#include "iocontroller.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "mojuwizard.h"
#include "systemparam.h"
#include "visionlib.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <set>

namespace {

bool Small() { return gShowW <= 1024; }
int BarHeight() { return Small() ? 50 : 180; }
bool MultiDetection() { return gSystemParam && gSystemParam->machineType == 4; }

QFont UiFont(int pixels)
{
    QFont font(FontFamily(QStringLiteral("wqy-microhei")));
    font.setPixelSize(pixels);
    return font;
}

int Bit(int kind, int index)
{
    return gIoController ? gIoController->GetBit(kind, index) : 0;
}

}  // namespace

IOStatusWidget::IOStatusWidget(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, gShowH - BarHeight(), gShowW, BarHeight());
}

QList<int> IOStatusWidget::ShownInputs()
{
    if (!MultiDetection())
        return {0, 1, 2, 3};
    std::set<int> inputs{1};
    for (int s = 0; s < 8; ++s) {
        const int k = gSystemParam->stepTrigInput[s];
        if (k >= 0 && k <= 8 && (k < 4 || k <= gSystemParam->outputNum))
            inputs.insert(k);
    }
    return QList<int>(inputs.begin(), inputs.end());
}

QList<int> IOStatusWidget::ShownOutputs()
{
    QList<int> outputs{0, 1, 2, 3};
    if (MultiDetection()) {
        for (int k = 4; k <= 8; ++k)
            if (k <= gSystemParam->outputNum)
                outputs << k;
    }
    return outputs;
}

bool IOStatusWidget::Shown::operator==(const Shown& o) const
{
    return inputs == o.inputs && outputs == o.outputs && levels == o.levels && group == o.group && login == o.login
           && second == o.second && cycleTime == o.cycleTime && language == o.language && ngOutputs == o.ngOutputs
           && machineType == o.machineType;
}

IOStatusWidget::Shown IOStatusWidget::CurrentShown()
{
    Shown s;
    s.inputs = ShownInputs();
    s.outputs = ShownOutputs();
    s.ngOutputs = gSystemParam && gSystemParam->ejectorPulseOnNg && !MultiDetection() ? 4 : 0;
    int k = 0;
    for (int input : s.inputs)
        s.levels |= quint32(Bit(0, input) ? 1 : 0) << (k++ & 31);
    for (int output : s.outputs)
        s.levels |= quint32(Bit(1, output) ? 1 : 0) << (k++ & 31);
    for (int n = 0; n < s.ngOutputs; ++n)
        s.levels |= quint32(Bit(1, 4 + n) ? 1 : 0) << (k++ & 31);
    if (gSystemParam && gMainWindowBase)
        s.group = gMainWindowBase->ParameterGroupName(gSystemParam->paraGroupIndex);
    if (gSystemParam && gSystemParam->isPswUsed)
        s.login = gMainWindowBase && gMainWindowBase->accessLevel != 0 ? 1 : 0;
    s.second = MoJuWizard::SecondsNow();
    s.cycleTime = gMainWindowBase ? gMainWindowBase->cycleTime : 0;
    s.language = gLanguage;
    s.machineType = gSystemParam ? gSystemParam->machineType : 0;
    return s;
}

bool IOStatusWidget::ShownChanged() const
{
    return !paintedOnce_ || !(CurrentShown() == painted_);
}

void IOStatusWidget::paintEvent(QPaintEvent* event)
{
    if (event->rect().contains(rect())) {
        painted_ = CurrentShown();
        paintedOnce_ = true;
    }
    QPainter p(this);
    const bool small = Small();
    const int w = small ? 30 : 80;
    const int h = small ? 40 : 80;
    const int barH = BarHeight();
    const bool multi = MultiDetection();
    const bool twoRows = multi && !small;
    const int nameLine = small ? 12 : 18;
    const QPixmap on = gPixmap[0] ? *gPixmap[0] : QPixmap();
    const QPixmap off = gPixmap[1] ? *gPixmap[1] : QPixmap();

    p.setFont(UiFont(small ? 10 : 16));
    auto picture = [&](int x, int y, bool level, const QString& name) {
        p.drawPixmap(QRect(x, y, w, h), level ? on : off);
        p.setPen(Qt::cyan);
        p.drawText(QRect(x, barH - nameLine, w, nameLine), Qt::AlignHCenter | Qt::AlignVCenter, name);
    };

    int x = 7;
    int y = twoRows ? barH - (2 * h + 10) : barH - (h + 5);
    int rightEdge = x;
    for (int input : ShownInputs()) {
        picture(x, y, Bit(0, input), gIoNames[input]);
        rightEdge = x + w;
        x += w + 5;
    }
    if (twoRows) {
        x = 7;
        y = barH - h - 4;
    } else {
        x = rightEdge + 20;
    }
    for (int output : ShownOutputs()) {
        picture(x, y, Bit(1, output), gIoNames[multi ? 9 + output : 4 + output]);
        rightEdge = qMax(rightEdge, x + w);
        x += w + 5;
    }
    if (gSystemParam && gSystemParam->ejectorPulseOnNg && !multi) {
        for (int n = 0; n < 4; ++n) {
            picture(x, y, Bit(1, 4 + n), QStringLiteral(" N %1 ").arg(n + 1));
            rightEdge = qMax(rightEdge, x + w);
            x += w + 5;
        }
    }

    // Texts on one baseline to the right of the pictures.
    const int baseline = small ? 40 : 155;
    int textX = rightEdge + (small ? 40 : 150);
    const QString group = gSystemParam && gMainWindowBase
                              ? gMainWindowBase->ParameterGroupName(gSystemParam->paraGroupIndex)
                              : QString();
    if (!group.isEmpty() && group != QLatin1String("default")) {
        const int size = small ? 20 : 45;
        const QString text = gLangText[557][gLanguage] + group;
        p.setFont(UiFont(size));
        p.setPen(Qt::red);
        p.drawText(textX, baseline, text);
        // The fixed advance suits Latin letters; wide characters need more.
        textX += qMax(static_cast<int>(0.55 * size * (text.size() + 1) + size),
                      p.fontMetrics().horizontalAdvance(text) + size / 2);
    }
    if (gSystemParam && gSystemParam->isPswUsed) {
        const bool logged = gMainWindowBase && gMainWindowBase->accessLevel != 0;
        p.setFont(UiFont(small ? 16 : 35));
        p.setPen(logged ? Qt::green : Qt::red);
        const QString text = gLangText[logged ? 308 : 156][gLanguage];
        p.drawText(textX, baseline, text);
        textX += qMax((small ? 60 : 150) + 20 * gLanguage, p.fontMetrics().horizontalAdvance(text) + 10);
    }
    const int cycle = gMainWindowBase ? gMainWindowBase->cycleTime : 0;
    const QString clock = gLangText[110][gLanguage]
                              .arg(MoJuWizard::Now().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")))
                              .arg(cycle / 10.0, 4, 'f', 1);
    // On a screen narrower than the layout was made for, the clock moves
    // left towards the pictures and then gets a smaller font rather than
    // losing the cycle time past the edge.
    int size = small ? 16 : 35;
    p.setFont(UiFont(size));
    const int limit = width() - 5;
    textX = qMin(textX, qMax(rightEdge + 10, limit - p.fontMetrics().horizontalAdvance(clock)));
    while (textX + p.fontMetrics().horizontalAdvance(clock) > limit && size > (small ? 10 : 20))
        p.setFont(UiFont(--size));
    p.setPen(Qt::green);
    p.drawText(textX, baseline, clock);
}

void IOStatusWidget::mousePressEvent(QMouseEvent*)
{
    if (gMainWindowBase)
        gMainWindowBase->accessLevel = 0;
    update();
}
