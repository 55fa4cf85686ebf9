#include "chat/messages/MsgSideAvatar.h"

#include "ui/AgentAvatar.h"
#include "ui/FlagAvatar.h"
#include "ui/RoundPicture.h"
#include "ui/Theme.h"

#include <QPainter>

namespace tamsorel {

void MsgSideAvatar::paint(QPainter& painter, QPointF topLeft, const Inputs& inputs) {
    if (inputs.isAgent) {
        AgentAvatar::paint(painter, topLeft, inputs.url, inputs.name, kDiameter / 2);
        return;
    }
    const QRectF box(topLeft, QSizeF(kDiameter, kDiameter));
    if (inputs.flagUrl.startsWith(QLatin1String("http"))) {
        // The disc stands in until the flag arrives, and for good when it cannot be loaded.
        if (paintRoundPicture(painter, box, inputs.flagUrl) == ImageLoader::State::Ready)
            return;
    }
    paintInitialDisc(painter, topLeft, kDiameter, inputs.name, inputs.color);
}

void MsgSideAvatar::paintInitialDisc(QPainter& painter, QPointF topLeft, qreal diameter, const QString& name,
                                     const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(topLeft, QSizeF(diameter, diameter));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, qRound(diameter * 0.4)));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(theme::onFill);
    painter.drawText(box, Qt::AlignCenter, FlagAvatar::initialOf(name));
    painter.restore();
}

} // namespace tamsorel
