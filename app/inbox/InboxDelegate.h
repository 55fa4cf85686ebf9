#pragma once

#include "inbox/InboxModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>
#include <chrono>
#include <optional>

namespace tamsorel {

// What the inbox's rows need to know beyond their records: the selection, the conversation
// open beside the list, and the background fades that are running.
class InboxViewState {
public:
    // The change of a row's background between transparent and highlighted.
    static constexpr std::chrono::milliseconds kFade{200};

    bool selecting() const { return !order.isEmpty(); }
    bool isSelected(qint64 id) const { return members.contains(id); }
    const QList<qint64>& selection() const { return order; }
    // Adds or removes one id; returns whether the selection changed.
    bool add(qint64 id);
    bool remove(qint64 id);
    void clear();
    // Drops the selected ids that are not in `present`; returns the ones dropped.
    QList<qint64> retainOnly(const QSet<qint64>& present);

    std::optional<qint64> currentId;

    // Selected or current: the row's highlight without its fade.
    bool highlighted(std::optional<qint64> id) const { return id && (isSelected(*id) || currentId == id); }
    // Starts the fade of `id` towards its present highlight.
    void startFade(qint64 id, bool wasHighlighted);
    // The highlight of a row from 0 (none) to 1 (full), with its fade.
    qreal highlightLevel(std::optional<qint64> id) const;
    // Drops the fades that have ended; returns whether any is still running.
    bool pruneFades();

private:
    struct Fade {
        QElapsedTimer clock;
        qreal from = 0;
        bool towardsOn = true;
    };
    qreal fadeLevel(const Fade& fade) const;

    QList<qint64> order;
    QSet<qint64> members;
    QHash<qint64, Fade> fades;
};

// Paints the inbox's section headers and conversation rows.
class InboxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 40;
    static constexpr int kRowHeight = 84;
    static constexpr qreal kAvatarRadius = 22;

    InboxDelegate(const InboxViewState& state, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHeader(QPainter& painter, const QRect& rect, const InboxModel::Row& row) const;
    void paintConversation(QPainter& painter, const QStyleOptionViewItem& option, const InboxModel& model,
                           int rowIndex) const;

    const InboxViewState& state;
};

} // namespace tamsorel
