/*
 * Shows the conversations as plain text rows, with filter chips and a refresh button, and switches
 * between a progress ring, an empty message and the rows. `setInputs` replaces the whole input set
 * and redraws from it. User actions go out through the callbacks stored in that set, which are
 * looked up at the moment of the click, so new inputs need no new connections. A row is tied to
 * its conversation by index alone.
 */
#include "shell/InboxPlaceholder.h"

#include "api/Records.h"
#include "platform/Async.h"
#include "ui/Icons.h"
#include "ui/ProgressRing.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamsorel {
namespace {

// The first of each pair is the key given to `onFilter` and compared with `inputs.filter`; the
// second is the text on the chip.
const QList<std::pair<QString, QString>> kFilters = {
    {QStringLiteral("open"), QStringLiteral("Open")},
    {QStringLiteral("closed"), QStringLiteral("Closed")},
    {QStringLiteral("all"), QStringLiteral("All")},
};

// The values are the page indexes in `body`, so the pages must be inserted in this order.
enum BodyPage { Ring, Empty, Rows };

} // namespace

InboxPlaceholder::InboxPlaceholder(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("inbox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Inbox"), this);
    title->setFont(theme::font(22, QFont::Black));
    header->addWidget(title, 1);
    auto* refresh = new QToolButton(this);
    refresh->setIcon(icons::icon(QStringLiteral("refresh"), theme::textSecondary));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    header->addWidget(refresh);
    layout->addLayout(header);
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (inputs.onRefresh)
            startDetached(inputs.onRefresh());
    });

    auto* chips = new QHBoxLayout;
    for (const auto& filter : kFilters) {
        const QString key = filter.first;
        auto* chip = new QPushButton(filter.second, this);
        // A checkable button changes its own state when clicked; `setInputs` then sets every chip
        // again from the filter in force.
        chip->setCheckable(true);
        chip->setProperty("filterKey", key);
        chip->setCursor(Qt::PointingHandCursor);
        chips->addWidget(chip);
        filterButtons.append(chip);
        connect(chip, &QPushButton::clicked, this, [this, key] {
            if (inputs.onFilter)
                inputs.onFilter(key);
        });
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    body = new QStackedLayout;
    auto* ringPage = new QWidget(this);
    auto* ringLayout = new QVBoxLayout(ringPage);
    ringLayout->addWidget(new ProgressRing(ringPage), 0, Qt::AlignCenter);
    auto* empty = new QLabel(QStringLiteral("No conversations"), this);
    empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty->setContentsMargins(0, 120, 0, 0);
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::hex(theme::textSecondary)));
    list = new QListWidget(this);
    list->setFrameShape(QFrame::NoFrame);
    list->setAccessibleName(QStringLiteral("Conversations"));
    body->insertWidget(Ring, ringPage);
    body->insertWidget(Empty, empty);
    body->insertWidget(Rows, list);
    layout->addLayout(body, 1);
    // The row number is the index into `inputs.conversations`. The range check matters because
    // `setInputs` leaves old rows in the hidden list when the new array is empty. An element that
    // is not an object has a row too, but opens nothing.
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = list->row(item);
        if (inputs.onOpen && row >= 0 && row < inputs.conversations.size() && inputs.conversations[row].isObject())
            inputs.onOpen(inputs.conversations[row].toObject());
    });
    connect(list, &QListWidget::itemClicked, list, &QListWidget::itemActivated);
}

// The inputs are stored first, since the chips, the page choice and the rows are all read from the
// member.
void InboxPlaceholder::setInputs(InboxInputs next) {
    inputs = std::move(next);
    for (QPushButton* chip : filterButtons)
        chip->setChecked(chip->property("filterKey").toString() == inputs.filter);

    // The ring is only for loading with nothing to show: a reload while conversations are present
    // keeps the rows on screen.
    if (inputs.loading && inputs.conversations.isEmpty()) {
        body->setCurrentIndex(Ring);
        return;
    }
    if (inputs.conversations.isEmpty()) {
        body->setCurrentIndex(Empty);
        return;
    }
    // One plain row per element, so that rows and elements share their index.
    list->clear();
    // No element is skipped. One that is not an object becomes an empty record and gets the
    // fallback name, because leaving it out would shift the later rows against the array.
    for (const QJsonValue& element : inputs.conversations) {
        const QJsonObject record = element.toObject();
        const QString name = records::textOf(record.value(QStringLiteral("visitor_name")), QStringLiteral("Visitor"));
        const QString status = records::textOf(record.value(QStringLiteral("status")));
        // Passing `list` as the parent also appends the item. A name "Ana" with status "open"
        // reads "Ana · open"; with no status the name stands alone.
        auto* item = new QListWidgetItem(status.isEmpty() ? name : name + QStringLiteral(" · ") + status, list);
        if (inputs.selectedId && records::idOf(record) == inputs.selectedId)
            list->setCurrentItem(item);
    }
    body->setCurrentIndex(Rows);
}

} // namespace tamsorel
