/*
 * Lets the user choose functions for eight inputs and eight outputs, each combo standing under its
 * caption, with the names drawn from one shared table. LoadNames selects the current choices and
 * has to be called by whoever shows the screen, since showEvent only centres it. accept copies the
 * combo indices to the editing record and, when there is one, to the plan screen, whose captions
 * are then renewed.
 */
#include "customionamewidget.h"

#include "colorbutton.h"
#include "combobox.h"
#include "iofunctionnames.h"
#include "iowidget.h"
#include "langtext.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString kFont = QStringLiteral("wqy-microhei");

// Eight 180-pixel columns 10 apart inside 20-pixel margins.
constexpr int kColumnWidth = 180;
constexpr int kSpacing = 10;
constexpr int kMargin = 20;
constexpr int kFullWidth = 8 * kColumnWidth + 7 * kSpacing + 2 * kMargin;

// The row is not checked here, so callers must pass one inside the table; the constructor's calls
// use rows 0 to 29 and 31 to 46.
QString FunctionName(int row) { return gIoFunctionNames[row][gLanguage]; }

}  // namespace

CustomIONameWidget::CustomIONameWidget(QWidget* parent, QWidget* settingsScreen, IOWidget* planScreen)
    : QWidget(parent), settingsScreen(settingsScreen), planScreen(planScreen)
{
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    // Narrower screens narrow the columns; the height stays a finger's.
    const double scale = std::min(1.0, (ScreenWidth() - 2.0 * kMargin) / kFullWidth);
    // At 800 pixels the scale is 760 / 1550, about 0.49: a column becomes 88 wide and a gap 5, so
    // eight columns, seven gaps and the margins take 779.
    const auto scaled = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
    const QSize cell(scaled(kColumnWidth), 60);
    const QFont font = KitFont(kFont, std::max(12, scaled(30)));

    auto* grid = new QGridLayout(this);
    grid->setSpacing(kSpacing);
    // Comes after setSpacing, which sets both directions, so that only the gap between columns
    // shrinks.
    grid->setHorizontalSpacing(scaled(kSpacing));
    grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    const auto caption = [&](int row) {
        auto* label = new QLabel(FunctionName(row), this);
        label->setFixedSize(cell);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::yellow);
        label->setPalette(palette);
        return label;
    };
    const auto combo = [&](int firstRow, int count) {
        auto* box = new ComboBox(this);
        box->setFixedSize(cell);
        box->setFont(font);
        SetComboItemHeight(box, 40);
        for (int row = firstRow; row < firstRow + count; ++row)
            box->addItem(FunctionName(row));
        return box;
    };
    for (int i = 0; i < 8; ++i) {
        inputCaptions[i] = caption(39 + i);
        // The combo index counts from the first row given: index 3 of an input combo is table row
        // 17, while for outputs index and row agree.
        inputCombos[i] = combo(14, 16);
        outputCaptions[i] = caption(31 + i);
        outputCombos[i] = combo(0, 14);
        grid->addWidget(inputCaptions[i], 0, i);
        grid->addWidget(inputCombos[i], 1, i);
        grid->addWidget(outputCaptions[i], 2, i);
        grid->addWidget(outputCombos[i], 3, i);
    }
    confirmButton = new ColorButton(LangText(121), this, 3);
    confirmButton->setFixedSize(cell.width(), 70);
    grid->addWidget(confirmButton, 4, 7);
    connect(confirmButton, SIGNAL(clicked()), this, SLOT(accept()));
}

void CustomIONameWidget::LoadNames()
{
    for (int i = 0; i < 8; ++i) {
        inputCombos[i]->setCurrentIndex(planScreen ? planScreen->inputNameIdx[i] : gSystemParam->inputFunc[i]);
        outputCombos[i]->setCurrentIndex(planScreen ? planScreen->outputNameIdx[i] : gSystemParam->outputFunc[i]);
    }
}

void CustomIONameWidget::accept()
{
    for (int i = 0; i < 8; ++i) {
        const int input = inputCombos[i]->currentIndex();
        const int output = outputCombos[i]->currentIndex();
        // Written even without a plan screen; the live record, which LoadNames may read, stays as
        // it is.
        gSystemParamEdit->inputFunc[i] = input;
        gSystemParamEdit->outputFunc[i] = output;
        if (planScreen) {
            planScreen->inputNameIdx[i] = input;
            planScreen->outputNameIdx[i] = output;
        }
    }
    hide();
    if (planScreen)
        planScreen->UpdateCaptions();
    if (settingsScreen) {
        settingsScreen->show();
        ShowAboveEverything(settingsScreen);
    }
}

void CustomIONameWidget::showEvent(QShowEvent* event)
{
    // Centred at each show, when the fixed-size layout has settled this widget's size.
    if (QWidget* window = parentWidget())
        move((window->width() - width()) / 2, (window->height() - height()) / 2);
    QWidget::showEvent(event);
}

void CustomIONameWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, this);
}
