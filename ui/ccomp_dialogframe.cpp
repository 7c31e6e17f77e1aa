/*
 * Builds a frameless dialog with its own title bar above an empty content area, and supplies
 * shared style sheets for dialogs, combo boxes and scroll bars. The constructor stacks the two
 * parts in a vertical layout; contentWidget and titleLayout stay reachable for filling in later.
 * With no window frame to grab, the three mouse handlers move the dialog themselves, sharing
 * dragging and dragOffset from press to release. The static setters need no dialog object and
 * replace whatever style sheet the widget had.
 */
#include "ccomp_dialogframe.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// The arrow and radio pictures of the styles are compiled into the kit; a
// static library needs its resources registered by hand (outside any
// namespace).
static void EnsureStylePictures()
{
    // The initialiser of a function-local static runs once, on the first call, so the resources
    // are registered a single time however many widgets are styled.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(uiresources);
        return true;
    }();
    Q_UNUSED(loaded);
}

namespace {

// The radio pictures use the :/ prefix and come from the compiled-in resources; the check box
// pictures are files under ./images, looked up from the working directory.
const char kDialogStyle[] =
    "QDialog{background-color:rgb(110,110,110);outline:0px;border:none;}"
    "QTabWidget::pane{border:1px solid #BDBDBD;background-color:#616161;}"
    "QTabWidget::tab-bar{alignment:left;top:1px;}"
    "QTabBar::tab{color:white;border:1px solid #BDBDBD;padding-left:10px;padding-right:10px;}"
    "QTabBar::tab:selected{height:50px;width:110px;color:white;font-size:26px;background-color:#616161;"
    "border:1px solid #BDBDBD;border-bottom:1px solid #616161;}"
    "QTabBar::tab:!selected{height:40px;width:110px;font-size:22px;top:10px;background-color:rgb(110,110,110);}"
    "QPushButton{outline:0px;border:none;font-size:32px;color:white;background-color:#00BCD4;}"
    "QLabel{color:white;font-size:26px;}"
    "QRadioButton,QCheckBox{color:white;font-size:26px;}"
    "QRadioButton::indicator,QCheckBox::indicator{width:32px;height:32px;}"
    "QRadioButton::indicator:unchecked{image:url(:/img/Resources/RadioBox1.png);}"
    "QRadioButton::indicator:checked{image:url(:/img/Resources/RadioBox2.png);}"
    "QCheckBox::indicator:unchecked{image:url(./images/CheckBox1.png);}"
    "QCheckBox::indicator:checked{image:url(./images/CheckBox2.png);}"
    "QListWidget{font-size:22px;color:white;background-color:#616161;alternate-background-color:#757575;"
    "border:1px solid #BDBDBD;}"
    "QScrollArea{background-color:rgb(80,80,80);}"
    "QLineEdit{color:white;font-size:20px;padding:0px 5px 0px 5px;border:1px solid #959595;height:32px;}"
    "QLineEdit:!focus{background-color:transparent;color:white;border:1px solid #959595;}"
    "QLineEdit:focus{background-color:white;color:black;}";

// The :on state holds while the list is open, so the arrow picture changes from right to down with
// it.
const char kComboBoxStyle[] =
    "QComboBox{color:white;font-size:22px;height:40px;border:1px solid #BDBDBD;background-color:#607D8B;"
    "combobox-popup:0;}"
    "QComboBox::drop-down{width:40px;height:40px;border:none;}"
    "QComboBox::down-arrow{width:30px;height:30px;image:url(:/img/Resources/RightTriangle.png);}"
    "QComboBox::down-arrow:on{image:url(:/img/Resources/DownTriangle.png);}"
    "QComboBox QAbstractItemView::item{outline:0px;color:black;background-color:white;min-height:45px;"
    "height:40px;}"
    "QComboBox QAbstractItemView::item:focus{color:white;background-color:#607D8B;min-height:50px;"
    "height:40px;}";

// The two line buttons get zero height, which leaves the handle for scrolling; its min-height
// keeps it large enough to grab however long the content is.
const char kScrollBarStyle[] =
    "QWidget{background-color:rgb(110,110,110);border:0px;}"
    "QScrollBar:vertical{background:#FFFFFF;padding:0px;border-radius:7px;}"
    "QScrollBar::handle:vertical{background:#B7B7B7;border-radius:7px;min-height:80px;}"
    "QScrollBar::handle:vertical:hover{background:#949494;}"
    "QScrollBar::add-line:vertical{height:0px;subcontrol-position:bottom;subcontrol-origin:margin;}"
    "QScrollBar::sub-line:vertical{height:0px;subcontrol-position:top;subcontrol-origin:margin;}"
    "QScrollBar::sub-line:vertical:pressed{background:#FFC107;}";

}  // namespace

CComp_DialogFrame::CComp_DialogFrame(const QString& title, QWidget* parent) : QDialog(parent)
{
    qInfo() << "open dialog:" << title;

    auto* titleBar = new QWidget(this);
    titleBar->setFixedHeight(60);
    titleBar->setStyleSheet(QStringLiteral("color:white;background-color:rgb(80,80,80);font-size:32px"));

    titleLabel = new QLabel(titleBar);
    titleLabel->setFixedHeight(60);
    titleLabel->setText(title);

    auto* okButton = new QPushButton(QStringLiteral("确定"), titleBar);
    okButton->setFixedSize(100, 50);
    okButton->setStyleSheet(
        QStringLiteral("outline:0px;border:none;font-size:32px;color:white;background-color:#8BC34A;"));
    // acceptDialog is virtual, so a subclass's override runs here; it has to call accept() or this
    // class's version for the dialog to close.
    connect(okButton, &QPushButton::pressed, this, &CComp_DialogFrame::acceptDialog);

    titleLayout = new QHBoxLayout;
    titleLayout->addWidget(titleLabel);
    // The stretch takes the spare width and pushes OK to the right edge. OK must remain the last
    // item, because addTitleWidget counts back from the end.
    titleLayout->addStretch();
    titleLayout->addWidget(okButton);
    titleLayout->setContentsMargins(8, 0, 8, 0);
    titleBar->setLayout(titleLayout);

    contentWidget = new QWidget(this);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(titleBar);
    mainLayout->addWidget(contentWidget);
    mainLayout->setMargin(0);
    mainLayout->setSpacing(5);
    // This replaces the zero margin set above, so the title bar still touches the top and both
    // sides while 5 pixels stay free at the bottom.
    mainLayout->setContentsMargins(0, 0, 0, 5);

    setMinimumSize(1000, 800);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
}

void CComp_DialogFrame::addTitleWidget(QWidget* widget)
{
    // With label, stretch and OK the count is 3, so the first widget goes in at index 2 and OK
    // moves to 3. Later widgets land between the earlier ones and OK, in call order.
    titleLayout->insertWidget(titleLayout->count() - 1, widget);
}

void CComp_DialogFrame::acceptDialog()
{
    accept();
}

QString CComp_DialogFrame::scrollBarStyle()
{
    return QString::fromLatin1(kScrollBarStyle);
}

// QComboBox takes ownership of the delegate and deletes the one it had, so two combos must not
// share a delegate.
void CComp_DialogFrame::setComboBoxStyle(QComboBox* combo, QAbstractItemDelegate* delegate, const QString& extra)
{
    EnsureStylePictures();
    combo->setItemDelegate(delegate);
    // The extra rules come last, so they win over shared rules of equal specificity.
    combo->setStyleSheet(QString::fromLatin1(kComboBoxStyle) + extra);
}

void CComp_DialogFrame::setDialogStyle(QWidget* widget, const QString& extra)
{
    // Registered first, since the style sheet set next names pictures from those resources.
    EnsureStylePictures();
    widget->setStyleSheet(QString::fromLatin1(kDialogStyle) + extra);
}

void CComp_DialogFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        // With the corner at (200, 100) and a press at (260, 130) the offset is (60, 30); a move
        // to (300, 150) then puts the corner at (240, 120). Global positions are needed because
        // local ones shift as the dialog moves.
        dragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void CComp_DialogFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        move(event->globalPos() - dragOffset);
    QDialog::mouseMoveEvent(event);
}

void CComp_DialogFrame::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of any button ends the drag, not just that of the left one.
    dragging = false;
    QDialog::mouseReleaseEvent(event);
}
