// The texts over the top of a camera view (status line, countdown,
// counters or template line, result word and mean, mould numbers) and the
// legend of the template page: where each stands and in which font.

#include "cammerwidget.h"

#include "drawroiwidget.h"
#include "globals.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "resultimages.h"
#include "roioverlay.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

// Room the side menu and the editor column take at the right edge.
constexpr int kRightColumn = 250;

const QColor kAreaColour(QStringLiteral("#E9967A"));

// A length of the large layout, drawn for a 1920-pixel screen.
int Large(int length)
{
    return WidthScaled(length);
}

int Px(int smallPx, int largePx)
{
    return IsSmallScreen() ? smallPx : Large(largePx);
}

QFont HeaderFont(int smallPx, int largePx)
{
    return KitFont(QStringLiteral("wqy-microhei"), Px(smallPx, largePx));
}

int ClampStep(int step)
{
    return std::clamp(step, 0, kDetectSteps - 1);
}

// The run state's word on the status lines and its colour; outside training
// and stop the step progress, or nothing, when withProgress.
QString StatusWord(QColor* colour, bool withProgress)
{
    const MainWindowBase& mw = *gMainWindowBase;
    if (mw.runState == 2) {
        *colour = Qt::cyan;
        return LangText(310);
    }
    if (mw.runState == 3) {
        *colour = Qt::red;
        return LangText(311);
    }
    *colour = Qt::green;
    if (!withProgress)
        return LangText(312);
    switch (mw.stepProgress) {
    case 1:
        return LangText(312);
    case 2:
        return LangText(528);
    case 3:
        return LangText(529);
    default:
        return QString();
    }
}

}  // namespace

CammerWidget::HeaderText CammerWidget::MakeHeaderText(const QString& text, const QFont& font, int smallX, int smallY,
                                                      int largeX, int largeY, const QColor& colour,
                                                      bool zoomed) const
{
    const bool small = IsSmallScreen();
    HeaderText header;
    header.line = LineText(text, font, small ? smallX : Large(largeX), small ? smallY : Large(largeY),
                           zoomed ? 1.0 : viewToScreenX);
    header.colour = colour;
    header.zoomed = zoomed;
    return header;
}

QString CammerWidget::SelectedRoiText(const RoiStore& store, int step) const
{
    const int count = std::clamp(store.roiCount[step], 0, kMaxRois);
    if (selectedRoi < 0 || selectedRoi >= count)
        return QString();
    // With every ROI outlined the line names the last one drawn.
    QString text;
    for (int r = 0; r < count; ++r) {
        if (r != selectedRoi && moveTarget != 2)
            continue;
        const int shape = store.shapeType[step][r];
        if (shape == RoiShapeRect || shape == RoiShapeCircle || shape == RoiShapePolygon)
            text = RoiLabel(store, step, r, roiValue[step][r], RoiLabelKind::View);
    }
    return text;
}

QVector<CammerWidget::HeaderText> CammerWidget::HeaderTexts() const
{
    QVector<HeaderText> texts;
    if (!gMainWindowBase || !gSystemParam)
        return texts;
    const MainWindowBase& mw = *gMainWindowBase;
    const int source = gEditorSource;
    // Line 1 and line 2 of the header, each fitted on its own.
    std::vector<int> first;
    std::vector<int> second;
    auto add = [&](std::vector<int>& line, const HeaderText& text) {
        line.push_back(texts.size());
        texts << text;
    };

    if (source == 3 || source == 4) {
        const DrawROIWidget* editor = mw.drawRoiWidget;
        if (!editor)
            return texts;
        // The Japanese caption is too long for the picture's name on one line.
        const bool ownLine = gLanguage == 3;
        const QString caption = LangText(218)
                                    .arg(editor->recordCamera + 1)
                                    .arg(StepName(ClampStep(mw.editStep)), LangText(source == 3 ? 216 : 217))
                                    .arg(editor->recordCount)
                                    .arg(editor->recordIndex + 1)
                                    .arg(ownLine ? QString() : editor->recordText);
        add(first, MakeHeaderText(caption, HeaderFont(20, 45), 5, 20, 5, 40, Qt::green, false));
        if (ownLine)
            add(second, MakeHeaderText(editor->recordText, HeaderFont(20, 45), 655, 65, 655, 85, Qt::green, false));
    } else if (source == 2) {
        const int step = ClampStep(mw.editStep);
        QColor colour;
        const QString word = StatusWord(&colour, false);
        add(first, MakeHeaderText(LangText(313).arg(cameraIndex + 1).arg(StepName(step), word), HeaderFont(20, 45), 5,
                                  20, 5, 40, colour, false));
        add(first, MakeHeaderText(
                       LangText(314).arg(StepName(step)).arg(shownRecentNg + 1).arg(std::min(recentNgCount[step], 3)),
                       HeaderFont(16, 45), 320, 22, 600, 40, Qt::green, false));
    } else {
        if (ViewSlot() < 0)
            return texts;
        const bool editing = source == 0;
        const RoiStore* store = editing ? editRois : activeRois;
        if (!store)
            return texts;
        const int step = ClampStep(editing ? mw.editStep : mw.currentStep);
        const int ds = mw.displayState;

        QColor colour;
        const QString word = StatusWord(&colour, true);
        add(first, MakeHeaderText(LangText(313).arg(cameraIndex + 1).arg(StepName(step), word), HeaderFont(20, 45), 5,
                                  20, 5, 40, colour, false));
        // The first running countdown; its place stays while its figure
        // changes (and while it has none left to show), so that repainting
        // that place alone renews it.
        for (int i = 0; i < std::clamp(gDetectStepCount, 0, kDetectSteps); ++i) {
            if (!mw.stepTimers[i] || !mw.stepTimers[i]->isActive())
                continue;
            const QString figure =
                mw.stepRemaining[i] > 0.02f ? QString::number(mw.stepRemaining[i], 'g', 3) : QString();
            HeaderText countdown = MakeHeaderText(figure, HeaderFont(14, 45), 270, 20, 525, 40, colour, false);
            countdown.line.reserve = QStringLiteral("000.0");
            countdown.countdown = true;
            add(first, countdown);
            break;
        }
        if (editing) {
            add(first, MakeHeaderText(LangText(315)
                                          .arg(shownTemplate + 1)
                                          .arg(templateCount[step])
                                          .arg(SelectedRoiText(*store, step)),
                                      HeaderFont(16, 40), 320, 22, 850, 40, Qt::green, false));
        } else {
            // The counters go by camera index, the frame rate by screen
            // slot, as the main window counts frames.
            const int slot = std::max(ViewSlot(), 0);
            add(first, MakeHeaderText(LangText(316)
                                          .arg(gFailCount[cameraIndex].load())
                                          .arg(gTotalCount[cameraIndex].load())
                                          .arg(mw.cameraFps[slot]),
                                      HeaderFont(16, 40), 320, 22, 750, 40, Qt::green, false));
        }

        // The result word and the frame's mean, in widget pixels under the
        // zoom as the picture, whenever the ROIs show with a result.
        const bool overlay = (ds == 0 && (gSystemParam->showRoiLive || editing)) || ds == 1 || editing
                             || (source == 1 && ds == 2);
        if (overlay && (ds == 1 || source == 1)) {
            const QColor result = cameraOk ? QColor(Qt::green) : QColor(Qt::red);
            add(first, MakeHeaderText(LangText(367).arg(meanGray), HeaderFont(22, 45), 620, 22, 1450, 40, result,
                                      true));
            add(second, MakeHeaderText(cameraOk ? QStringLiteral("OK") : QStringLiteral("NG"), HeaderFont(22, 45),
                                       15, 70, 5, 85, result, true));
        }
        if (editing)
            add(second,
                MakeHeaderText(gTemplateTimeText, HeaderFont(16, 40), 5, 43, 5, 85, Qt::green, false));
        if (!editing && !IsSmallScreen() && ds != 3 && gSystemParam->showMoldNo) {
            add(second, MakeHeaderText(LangText(468), HeaderFont(16, 40), 0, 0, 177, 85, Qt::green, false));
            // The cavities checked in step 1's set, 60 pixels apart with a
            // comma between them.
            HeaderText cavities = MakeHeaderText(QString(), HeaderFont(16, 40), 0, 0, 352, 85, Qt::green, false);
            cavities.line.pieces.clear();
            int offset = 0;
            for (int k = 1; k <= kCavityChecks; ++k) {
                if (activeRois->cavityChecks[1][k - 1] != Qt::Checked)
                    continue;
                if (!cavities.line.pieces.isEmpty()) {
                    cavities.line.pieces.push_back({offset, QStringLiteral(",")});
                    offset += Large(10);
                }
                cavities.line.pieces.push_back({offset, LangText(469).arg(k)});
                offset += Large(60);
            }
            if (!cavities.line.pieces.isEmpty())
                add(second, cavities);
        }
    }

    // Each line stays on the part of the view that nothing covers: a view
    // at the screen's right edge leaves the side menu's and the editor's
    // column free, unless that column covers most of it (a grid of seven
    // or eight views), which the operator then folds away to see it.
    const bool coveredAtRight = x() + width() >= gShowW && width() >= 2 * kRightColumn;
    const int right = (coveredAtRight ? width() - kRightColumn : width()) - 5;
    for (const std::vector<int>* line : {&first, &second}) {
        std::vector<LineText*> fitted;
        for (int i : *line)
            fitted.push_back(&texts[i].line);
        if (!fitted.empty())
            FitLine(fitted, fitted.front()->Left(), right, IsSmallScreen() ? 5 : Large(20), 0.5);
    }
    return texts;
}

namespace {

QFont LegendFont()
{
    return KitFont(QStringLiteral("wqy-microhei"), IsSmallScreen() ? 14 : 30);
}

QString LegendCaption(int i)
{
    return QStringLiteral("%1 :").arg(LangText(i == 0 ? 22 : 24));
}

// Both squares in one column, right of the longer caption.
int LegendCaptionWidth()
{
    int w = IsSmallScreen() ? 100 : 150;
    for (int i = 0; i < 2; ++i)
        w = std::max(w, QFontMetrics(LegendFont()).horizontalAdvance(LegendCaption(i)) + 4);
    return w;
}

int LegendSquare()
{
    return IsSmallScreen() ? 20 : 25;
}

}  // namespace

int CammerWidget::LegendRight()
{
    return 10 + LegendCaptionWidth() + LegendSquare();
}

QRect CammerWidget::CountdownArea() const
{
    for (const HeaderText& text : HeaderTexts()) {
        if (!text.countdown)
            continue;
        const LineText& line = text.line;
        const QFontMetrics metrics(line.font);
        const QRectF own(line.x, line.baseline - metrics.ascent(), line.Width(), metrics.height());
        return QRectF(own.x() * line.unit, own.y() * viewToScreenY, own.width() * line.unit,
                      own.height() * viewToScreenY)
            .toAlignedRect()
            .adjusted(-2, -2, 2, 2);
    }
    return QRect();
}

QVector<CammerWidget::LegendEntry> CammerWidget::Legend() const
{
    const bool small = IsSmallScreen();
    const int h = LegendSquare();
    const int gap = small ? 10 : 15;
    const int y0 = height() - (small ? 50 : 80);
    const QFont font = LegendFont();
    const QString captions[2] = {LegendCaption(0), LegendCaption(1)};
    const int w = LegendCaptionWidth();
    const QColor colours[2] = {Qt::blue, kAreaColour};
    QVector<LegendEntry> legend;
    for (int i = 0; i < 2; ++i) {
        const int y = y0 + i * (h + gap);
        legend.push_back({captions[i], font, QRect(10, y, w, h), QRect(w + 10, y, h, h), colours[i]});
    }
    return legend;
}

void CammerWidget::DrawHeaderTexts(QPainter& painter, const QVector<HeaderText>& texts, bool zoomed)
{
    for (const HeaderText& text : texts) {
        if (text.zoomed != zoomed)
            continue;
        painter.setFont(text.line.font);
        painter.setPen(text.colour);
        for (const LineText::Piece& piece : text.line.pieces)
            painter.drawText(text.line.x + piece.offset, text.line.baseline, piece.text);
    }
}
