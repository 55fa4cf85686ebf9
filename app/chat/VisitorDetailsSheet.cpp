#include "chat/VisitorDetailsSheet.h"

#include "api/Records.h"
#include "ui/AvatarColor.h"
#include "ui/FlagAvatar.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

constexpr int kSlideMs = 220;
constexpr int kTile = 36;
constexpr qreal kScrimOpacity = 0.35;
constexpr qreal kMaxHeightShare = 0.85;
constexpr qreal kAvatarRadius = 22;
constexpr int kHeadHeight = 110;
const auto kObjectName = QStringLiteral("visitorDetailsSheet");

// One detail: the icon in white on a coloured tile, the label in small grey type above the
// value in bold.
QWidget* detailRow(const chat::VisitorDetailRow& row, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(14);
    auto* tile = new QLabel(line);
    tile->setFixedSize(kTile, kTile);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(icons::icon(row.icon, theme::onFill, 20).pixmap(20, 20));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(row.color));
    layout->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = new QLabel(row.label, line);
    label->setTextFormat(Qt::PlainText);
    theme::followStyleSheet(label, [] {
        return QStringLiteral("color: %1; font-size: 12px;").arg(theme::hex(theme::textSecondary));
    });
    auto* value = new QLabel(row.value, line);
    value->setObjectName(QStringLiteral("detailValue"));
    // What the visitor's browser reported: a name like "<b>Admin</b>" shows as typed.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    theme::followStyleSheet(value, [] {
        return QStringLiteral("color: %1; font-size: 14px; font-weight: 700;")
            .arg(theme::hex(theme::textPrimary));
    });
    texts->addWidget(label);
    texts->addWidget(value);
    layout->addLayout(texts, 1);
    line->setAccessibleName(row.label + QStringLiteral(": ") + row.value);
    return line;
}

} // namespace

VisitorDetailsSheet* VisitorDetailsSheet::open(QWidget* anchor, const QJsonObject& info) {
    if (!anchor)
        return nullptr;
    if (auto* old = current(anchor))
        old->deleteLater();
    auto* sheet = new VisitorDetailsSheet(anchor->window(), info);
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    sheet->slide.start();
    return sheet;
}

VisitorDetailsSheet* VisitorDetailsSheet::current(QWidget* anchor) {
    if (!anchor)
        return nullptr;
    return anchor->window()->findChild<VisitorDetailsSheet*>(kObjectName, Qt::FindDirectChildrenOnly);
}

VisitorDetailsSheet::VisitorDetailsSheet(QWidget* window, const QJsonObject& info)
    : ScrimOverlay(window, theme::withAlpha(theme::scrim, static_cast<int>(255 * kScrimOpacity) / 255.0))
    , detailRows(chat::visitorDetailRows(info)) {
    setObjectName(kObjectName);

    panel = new QWidget(this);
    setCard(panel);
    panel->setObjectName(QStringLiteral("sheetPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    theme::followStyleSheet(panel, [] {
        return QStringLiteral("#sheetPanel { background: %1; border-top-left-radius: 18px;"
                              " border-top-right-radius: 18px; }")
            .arg(theme::hex(theme::raised));
    });
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 10, 0, 16);
    column->setSpacing(0);

    auto* handle = new QWidget(panel);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    theme::followStyleSheet(handle, [] {
        return QStringLiteral("background: %1; border-radius: 2px;").arg(theme::hex(theme::mutedMark));
    });
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    // The visitor's own name, so that the avatar has the colour it has in the list and header.
    avatarInitialName = records::visitorNameOf(info);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(20, 0, 12, 8);
    top->setSpacing(12);
    auto* avatar = new FlagAvatar(panel);
    avatar->set(avatarInitialName, records::textOf(info.value(QStringLiteral("flag_url"))),
                avatarColor(avatarInitialName), kAvatarRadius);
    avatar->setFixedSize(avatar->sizeHint());
    top->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* title = new QLabel(QStringLiteral("Visitor details"), panel);
    theme::followStyleSheet(title, [] {
        return QStringLiteral("color: %1; font-size: 18px; font-weight: 800;")
            .arg(theme::hex(theme::textPrimary));
    });
    top->addWidget(title, 1);
    auto* close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("closeSheet"));
    theme::follow(close,
                  [close] { close->setIcon(icons::icon(QStringLiteral("close"), theme::textPrimary)); });
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &VisitorDetailsSheet::dismiss);
    top->addWidget(close);
    column->addLayout(top);

    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("detailRows"));
    list->setAttribute(Qt::WA_StyledBackground);
    theme::followStyleSheet(list, [] {
        return QStringLiteral("#detailRows { background: %1; }").arg(theme::hex(theme::raised));
    });
    rowsList = list;
    auto* rowsLayout = new QVBoxLayout(list);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const auto& row : detailRows)
        rowsLayout->addWidget(detailRow(row, list));
    rowsLayout->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    slide.setTargetObject(panel);
    slide.setPropertyName("pos");
    slide.setDuration(kSlideMs);
    slide.setEasingCurve(QEasingCurve::OutCubic);
    const QRect target = panelGeometry();
    panel->setGeometry(target);
    slide.setStartValue(QPoint(target.x(), height()));
    slide.setEndValue(target.topLeft());
}

QRect VisitorDetailsSheet::panelGeometry() const {
    const int width = std::min(kMaxWidth, this->width());
    // The handle and the title row, then every row without scrolling when the window allows.
    const int wanted = kHeadHeight + rowsList->sizeHint().height();
    const int height = std::min(wanted, static_cast<int>(this->height() * kMaxHeightShare));
    return {(this->width() - width) / 2, this->height() - height, width, height};
}

void VisitorDetailsSheet::dismiss() {
    hide();
    deleteLater();
}

void VisitorDetailsSheet::parentResized() {
    slide.stop();
    panel->setGeometry(panelGeometry());
}

} // namespace tamsorel
