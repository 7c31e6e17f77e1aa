/*
 * Fills a fixed frame with a text browser and lays a close button over its top right corner; text
 * goes in through the public textBrowser.
 */
#include "textshowwidget.h"

#include <QIcon>
#include <QPushButton>
#include <QTextBrowser>

TextShowWidget::TextShowWidget(QWidget* parent) : QWidget(parent)
{
    textBrowser = new QTextBrowser(this);
    textBrowser->setStyleSheet(QStringLiteral("font-size:15px;"));
    textBrowser->setFixedSize(560, 300);

    // Created after the browser, so it is stacked above it. Its own border:none overrides the
    // border it would inherit from the widget's style sheet.
    auto* closeButton = new QPushButton(QIcon(QStringLiteral("./images/error.png")), QString(), this);
    closeButton->setStyleSheet(QStringLiteral("outline:0px;border:none;background-color:rgba(110,110,110,0)"));
    closeButton->move(500, 0);
    closeButton->setFixedSize(60, 60);
    closeButton->setIconSize(QSize(40, 40));
    connect(closeButton, &QPushButton::clicked, this, [this] {
        emit sigHideWidget();
        hide();
    });

    setFixedSize(560, 300);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setStyleSheet(QStringLiteral("outline:0px; border:2px solid #00BCD4"));
}
