#pragma once

#include "chat/ChatRules.h"
#include "ui/ScrimOverlay.h"

#include <QJsonObject>
#include <QPropertyAnimation>

namespace tamsorel {

// The visitor details as a modal sheet that slides up from the bottom of the window: a drag
// handle, the visitor's flag avatar with "Visitor details" and a close button, then the ten
// detail rows. A click beside the sheet or Escape closes it.
class VisitorDetailsSheet : public ScrimOverlay {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;

    // Opens the sheet over `anchor`'s window, replacing one already open there.
    static VisitorDetailsSheet* open(QWidget* anchor, const QJsonObject& info);
    // The sheet open over `anchor`'s window, if any.
    static VisitorDetailsSheet* current(QWidget* anchor);

    const QList<chat::VisitorDetailRow>& rows() const { return detailRows; }
    QString avatarName() const { return avatarInitialName; }
    void dismiss() override;

protected:
    void parentResized() override;

private:
    VisitorDetailsSheet(QWidget* window, const QJsonObject& info);
    QRect panelGeometry() const;

    QWidget* panel = nullptr;
    QWidget* rowsList = nullptr;
    QList<chat::VisitorDetailRow> detailRows;
    QString avatarInitialName;
    QPropertyAnimation slide;
};

} // namespace tamsorel
