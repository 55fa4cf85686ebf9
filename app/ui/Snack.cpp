#include "ui/Snack.h"

#include "platform/Timing.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace tamsorel {
namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;

// The dark bar itself; it follows its window's size and removes itself when its time is up.
class SnackBar final : public QWidget {
public:
    explicit SnackBar(QWidget* window)
        : QWidget(window) {
        setObjectName(QStringLiteral("SnackBar"));
        setAttribute(Qt::WA_StyledBackground);
        theme::followStyleSheet(this, [] {
            return QStringLiteral("#SnackBar { background: %1; border-radius: 8px; }"
                                  "QLabel { color: %2; font-size: 14px; }")
                .arg(theme::hex(theme::snackBackground), theme::hex(theme::snackText));
        });
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        label = new QLabel(this);
        label->setObjectName(QStringLiteral("SnackText"));
        label->setWordWrap(true);
        // Error texts come from the service: never interpreted as markup.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        window->installEventFilter(this);
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, &QObject::deleteLater);
    }

    void present(const QString& text, std::chrono::milliseconds duration) {
        label->setText(text);
        // Screen readers read the name; a fixed name would hide the message itself.
        label->setAccessibleName(text);
        place();
        show();
        raise();
        timer.start(Timing::scaled(duration));
    }

    QString text() const { return label->text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool window = watched == parentWidget();
        if ((window && event->type() == QEvent::Resize) ||
            (!window && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                         event->type() == QEvent::Hide)))
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    // The lowest bottom edge that covers no widget asking to be kept clear.
    int floorIn(QWidget* window) {
        int floor = window->height();
        const auto candidates = window->findChildren<QWidget*>();
        for (QWidget* widget : candidates) {
            if (!widget->property(Snack::kKeepClear).toBool())
                continue;
            if (!watched.contains(widget)) {
                watched.append(widget);
                widget->installEventFilter(this);
            }
            if (widget->isVisible())
                floor = std::min(floor, widget->mapTo(window, QPoint(0, 0)).y());
        }
        return floor;
    }

    void place() {
        QWidget* window = parentWidget();
        const int width = std::min(kMaxWidth, window->width() - 2 * kMargin);
        label->setFixedWidth(width - 32);
        adjustSize();
        const int bottom = floorIn(window) - kMargin;
        move((window->width() - width) / 2, std::max(0, bottom - height()));
        resize(width, height());
    }

    QList<QPointer<QWidget>> watched;

    QLabel* label = nullptr;
    QTimer timer;
};

SnackBar* barOf(QWidget* anchor) {
    if (!anchor)
        return nullptr;
    return anchor->window()->findChild<SnackBar*>(QStringLiteral("SnackBar"), Qt::FindDirectChildrenOnly);
}

} // namespace

void Snack::show(QWidget* anchor, const QString& text, std::chrono::milliseconds duration) {
    if (!anchor)
        return;
    SnackBar* bar = barOf(anchor);
    if (!bar)
        bar = new SnackBar(anchor->window());
    bar->present(text, duration);
}

QString Snack::currentText(QWidget* anchor) {
    const SnackBar* bar = barOf(anchor);
    return bar ? bar->text() : QString();
}

} // namespace tamsorel
