#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

namespace tamsorel {

// The small avatar beside a message: for an agent the agent's avatar, for a visitor the flag
// picture filling the circle, or the initial disc while there is no flag to show.
class MsgSideAvatar {
public:
    static constexpr qreal kDiameter = 28;

    struct Inputs {
        bool isAgent = false;
        QString name;
        QColor color;
        QString url;
        QString flagUrl;
    };

    static void paint(QPainter& painter, QPointF topLeft, const Inputs& inputs);
    // A circle in `color` with the name's initial ("?" for a blank name) in white bold type.
    static void paintInitialDisc(QPainter& painter, QPointF topLeft, qreal diameter, const QString& name,
                                 const QColor& color);
};

} // namespace tamsorel
