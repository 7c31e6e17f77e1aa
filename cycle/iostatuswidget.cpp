#include "iostatuswidget.h"

#include "fontnames.h"
#include "globals.h"
#include "iocontroller.h"
#include "langtext.h"
#include "linefit.h"
#include "machinetype.h"
#include "mainwindowbase.h"
#include "mojuwizard.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <set>

namespace {

bool Small() { return gShowW <= 1024; }
bool MultiDetectionInEffect() { return gSystemParam && MultiDetection(gSystemParam->machineType); }

QFont UiFont(int pixels)
{
    return KitFont(QStringLiteral("wqy-microhei"), pixels);
}

int Bit(int kind, int index)
{
    return gIoController ? gIoController->GetBit(kind, index) : 0;
}

// The bar's measures: the small layout's, or the large layout's for a
// 1920-pixel screen, shrunk in proportion on a narrower one.
struct Sizes {
    int barHeight, pictureWidth, pictureHeight, lampGap, outputGap, rowGap;
    int nameLine, namePx;
    int textGap, baseline, groupPx, loginPx, clockPx, loginAdvance;
};

Sizes BarSizes()
{
    // Small: the names at 12 pixels in a line of their own under pictures
    // 32 high (at 10 pixels under the 40-pixel pictures they were hard to
    // read).
    if (Small())
        return {50, 30, 32, 5, 20, 16, 15, 12, 40, 40, 20, 16, 16, 60};
    auto px = [](int length) { return std::max(1, WidthScaled(length)); };
    // The names stay readable: 12 pixels at least.
    return {StatusBarHeight(), px(80), px(80), px(5), px(20), px(5), px(18), std::max(12, px(16)),
            px(150),           px(155), px(45), px(35), px(35), px(150)};
}

// Baselines of the two text lines the bar uses when its texts do not fit
// on one: the group's line above, login and clock on the lower line.
struct TwoLines {
    int upper, lower;
};

TwoLines TwoLineBaselines(const Sizes& s)
{
    const QFontMetrics group(UiFont(s.groupPx));
    const QFontMetrics clock(UiFont(s.clockPx));
    const int upper = std::max(group.ascent() + 2, s.baseline - clock.ascent() - group.descent() - 2);
    const int lower = std::max(s.baseline, upper + group.descent() + clock.ascent() + 2);
    return {upper, lower};
}

bool Fits(const std::vector<LineText*>& line, int left, int right, int gap)
{
    int needed = gap * int(line.size() - 1);
    for (const LineText* text : line)
        needed += text->Width();
    return left + needed <= right;
}

}  // namespace

IOStatusWidget::IOStatusWidget(QWidget* parent) : QWidget(parent)
{
    const int barHeight = BarSizes().barHeight;
    setGeometry(0, gShowH - barHeight, gShowW, barHeight);
}

QList<int> IOStatusWidget::ShownInputs()
{
    if (!MultiDetectionInEffect())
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
    if (MultiDetectionInEffect()) {
        for (int k = 4; k <= 8; ++k)
            if (k <= gSystemParam->outputNum)
                outputs << k;
    }
    return outputs;
}

int IOStatusWidget::TextTop()
{
    const Sizes s = BarSizes();
    return gShowH - s.barHeight + TwoLineBaselines(s).upper - QFontMetrics(UiFont(s.groupPx)).ascent();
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
    s.ngOutputs = gSystemParam && gSystemParam->ejectorPulseOnNg && !MultiDetectionInEffect() ? 4 : 0;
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

QVector<IOStatusWidget::Piece> IOStatusWidget::Layout() const
{
    const Sizes s = BarSizes();
    const int barH = height();
    const bool multi = MultiDetectionInEffect();
    const bool twoRows = multi && !Small();
    const QFont nameFont = UiFont(s.namePx);
    const QFontMetrics names(nameFont);
    // The names sit at the bar's bottom in a line as high as their font.
    const int nameLine = std::max(s.nameLine, names.height());
    QVector<Piece> pieces;

    // A lamp takes its picture's width, or its name's where that is wider,
    // the picture in the middle. The names stand at the bar's bottom; with
    // two rows of lamps the upper row's names stand under their own
    // pictures, as the lower row's do, rather than under the lower row.
    int rightEdge = 7;
    int nameBottom = barH;
    auto lamp = [&](int x, int y, bool on, const QString& name) {
        const int slot = std::max(s.pictureWidth, names.horizontalAdvance(name) + 2);
        Piece piece;
        piece.kind = Piece::Lamp;
        piece.box = QRect(x + (slot - s.pictureWidth) / 2, y, s.pictureWidth, s.pictureHeight);
        piece.nameBox = QRect(x, nameBottom - nameLine, slot, nameLine);
        piece.text = name;
        piece.font = nameFont;
        piece.colour = Qt::cyan;
        piece.on = on;
        pieces << piece;
        rightEdge = std::max(rightEdge, x + slot);
        return x + slot + s.lampGap;
    };

    int x = 7;
    int y = twoRows ? barH - (2 * s.pictureHeight + 2 * s.rowGap) : barH - (s.pictureHeight + s.rowGap);
    if (twoRows)
        nameBottom = y + s.pictureHeight + s.rowGap;
    for (int input : ShownInputs())
        x = lamp(x, y, Bit(0, input), gIoNames[input]);
    if (twoRows) {
        x = 7;
        y = barH - s.pictureHeight - std::max(1, s.rowGap - 1);
        nameBottom = barH;
    } else {
        x = rightEdge + s.outputGap;
    }
    for (int output : ShownOutputs())
        x = lamp(x, y, Bit(1, output), gIoNames[multi ? 9 + output : 4 + output]);
    if (gSystemParam && gSystemParam->ejectorPulseOnNg && !multi)
        for (int n = 0; n < 4; ++n)
            x = lamp(x, y, Bit(1, 4 + n), QStringLiteral(" N %1 ").arg(n + 1));

    // Texts to the right of the lamps, on one baseline where they fit.
    std::vector<LineText> texts;
    std::vector<QColor> colours;
    const int textX = rightEdge + s.textGap;
    int nextX = textX;
    const QString group = gSystemParam && gMainWindowBase
                              ? gMainWindowBase->ParameterGroupName(gSystemParam->paraGroupIndex)
                              : QString();
    const bool showGroup = !group.isEmpty() && group != QLatin1String("default");
    if (showGroup) {
        const QString text = gLangText[557][gLanguage] + group;
        const QFont font = UiFont(s.groupPx);
        texts.emplace_back(text, font, nextX, s.baseline);
        colours.push_back(Qt::red);
        // The fixed advance suits Latin letters; wide characters need more.
        nextX += std::max(static_cast<int>(0.55 * s.groupPx * (text.size() + 1) + s.groupPx),
                          QFontMetrics(font).horizontalAdvance(text) + s.groupPx / 2);
    }
    if (gSystemParam && gSystemParam->isPswUsed) {
        const bool logged = gMainWindowBase && gMainWindowBase->accessLevel != 0;
        const QString text = gLangText[logged ? 308 : 156][gLanguage];
        const QFont font = UiFont(s.loginPx);
        texts.emplace_back(text, font, nextX, s.baseline);
        colours.push_back(logged ? Qt::green : Qt::red);
        nextX += std::max(s.loginAdvance + 20 * gLanguage, QFontMetrics(font).horizontalAdvance(text) + 10);
    }
    const int cycle = gMainWindowBase ? gMainWindowBase->cycleTime : 0;
    const QString clock = gLangText[110][gLanguage]
                              .arg(MoJuWizard::Now().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")))
                              .arg(cycle / 10.0, 4, 'f', 1);
    texts.emplace_back(clock, UiFont(s.clockPx), nextX, s.baseline);
    colours.push_back(Qt::green);

    // On a screen narrower than the layout was made for, the texts move
    // left towards the lamps; when they still do not fit, the group takes
    // a line of its own above the others, and then the fonts get smaller.
    const int left = rightEdge + 10;
    const int right = width() - 5;
    const int gap = 10;
    std::vector<LineText*> line;
    for (LineText& text : texts)
        line.push_back(&text);
    if (!showGroup || Fits(line, left, right, gap)) {
        FitLine(line, left, right, gap, 0.6);
    } else {
        const TwoLines baselines = TwoLineBaselines(s);
        for (LineText& text : texts) {
            text.x = textX;
            text.baseline = baselines.lower;
        }
        texts[0].baseline = baselines.upper;
        FitLine({&texts[0]}, left, right, gap, 0.6);
        FitLine(std::vector<LineText*>(line.begin() + 1, line.end()), left, right, gap, 0.6);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        const LineText& text = texts[i];
        const QFontMetrics metrics(text.font);
        Piece piece;
        piece.kind = Piece::Text;
        piece.text = text.pieces.front().text;
        piece.font = text.font;
        piece.colour = colours[i];
        piece.origin = QPoint(text.x, text.baseline);
        piece.box = QRect(text.x, text.baseline - metrics.ascent(), text.Width(), metrics.height());
        pieces << piece;
    }
    return pieces;
}

void IOStatusWidget::paintEvent(QPaintEvent* event)
{
    if (event->rect().contains(rect())) {
        painted_ = CurrentShown();
        paintedOnce_ = true;
    }
    QPainter p(this);
    const QPixmap on = gPixmap[0] ? *gPixmap[0] : QPixmap();
    const QPixmap off = gPixmap[1] ? *gPixmap[1] : QPixmap();
    for (const Piece& piece : Layout()) {
        p.setFont(piece.font);
        p.setPen(piece.colour);
        if (piece.kind == Piece::Lamp) {
            p.drawPixmap(piece.box, piece.on ? on : off);
            p.drawText(piece.nameBox, Qt::AlignHCenter | Qt::AlignVCenter, piece.text);
        } else {
            p.drawText(piece.origin, piece.text);
        }
    }
}

void IOStatusWidget::mousePressEvent(QMouseEvent*)
{
    if (gMainWindowBase)
        gMainWindowBase->accessLevel = 0;
    update();
}
