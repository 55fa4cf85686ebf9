/*
 * Fills a pane with a backdrop colour and a translucent veil, behind an optional child that takes
 * up the whole area.
 */
#include "shell/FrostPane.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tamsorel {

FrostPane::FrostPane(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , backdrop(theme::shellBackground) {
    theme::follow(this, [this] { setBackdrop(theme::shellBackground); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void FrostPane::setBackdrop(const QColor& color) {
    backdrop = color;
    update();
}

void FrostPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backdrop);
    // The veil is translucent and must come second, or the opaque backdrop would cover it.
    painter.fillRect(rect(), theme::withAlpha(theme::pageBackground, theme::frostOpacity));
}

} // namespace tamsorel
