#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

namespace tamsorel {

// The agent's avatar: a circle in the accent colour with the agent's picture (an `http…`
// address) filling it, or else the name's initial in white ("A" for a blank name). A picture
// that cannot be loaded leaves the plain circle. Painted by `paint` (for lists) or shown by
// the widget.
class AgentAvatar : public QWidget {
    Q_OBJECT
public:
    explicit AgentAvatar(QWidget* parent = nullptr);

    void set(const QString& url, const QString& name, qreal radius);
    QSize sizeHint() const override;

    // Paints the avatar into the square of side 2 × `radius` at `topLeft`; pictures come from
    // the shared image loader.
    static void paint(QPainter& painter, QPointF topLeft, const QString& url, const QString& name,
                      qreal radius);
    // The first character of the trimmed name, upper-cased, or "A" for a blank name.
    static QString initialOf(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString url;
    QString name;
    qreal radius = 14;
};

} // namespace tamsorel
