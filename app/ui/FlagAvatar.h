#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace tamsorel {

// A visitor's avatar: a coloured circle with the name's initial and, when there is a flag
// address, the country flag as a small round picture over the lower right edge. Painted by
// `paint` (for lists) or shown by the widget.
class FlagAvatar : public QWidget {
    Q_OBJECT
public:
    explicit FlagAvatar(QWidget* parent = nullptr);

    void set(const QString& name, const QString& flagUrl, const QColor& color, qreal radius);
    QSize sizeHint() const override;

    // Paints the avatar into the square of side 2 × `radius` at `topLeft`. The flag reaches 2
    // logical pixels beyond that square. Pictures come from the shared image loader.
    static void paint(QPainter& painter, QPointF topLeft, const QString& name, const QString& flagUrl,
                      const QColor& color, qreal radius);
    // The first character of the trimmed name, upper-cased, or "?" for a blank name.
    static QString initialOf(const QString& name);
    // Whether `flagUrl` is drawn as a flag at all.
    static bool showsFlag(const QString& flagUrl);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name;
    QString flagUrl;
    QColor color;
    qreal radius = 22;
};

} // namespace tamsorel
