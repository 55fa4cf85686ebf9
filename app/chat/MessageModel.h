#pragma once

#include "chat/MessageContent.h"

#include <QAbstractListModel>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSizeF>
#include <QTextLayout>
#include <memory>
#include <optional>

namespace tamsorel {

// The widths a row's layout depends on: the widest a bubble may be and the widest a system
// pill may be.
struct RowWidths {
    int bubble = 0;
    int pill = 0;
    bool operator==(const RowWidths&) const = default;
};

// What one message row keeps between paints: its content, read from the record on first use,
// and its text layout and height for the widths it was laid out at. A row is laid out when it
// first comes into view and again only when the widths or its picture's size change.
struct MessageRow {
    explicit MessageRow(QJsonObject message);

    QJsonObject record;

    const MessageContent& content() const {
        if (!decided)
            decided = MessageContent::of(record);
        return *decided;
    }

    struct Link {
        int start = 0;
        int length = 0;
        QString url;
    };

    // The laid-out text (body or pill) and what sits under it; valid while `laidOutFor` matches.
    std::optional<RowWidths> laidOutFor;
    std::unique_ptr<QTextLayout> text;
    QString shownText; // the text as laid out: line breaks as Unicode line separators
    QSizeF textSize;
    qreal textWidth = -1; // the line width the text was laid out at
    QList<Link> links;
    QSizeF attachmentSize;
    QSizeF contentSize; // the bubble or pill
    int height = 0;     // the whole row without the list's top padding

    // A height guessed without laying out, for rows that have not been in view.
    std::optional<RowWidths> estimatedFor;
    int estimate = 0;

    // Names the row's pictures in the shared picture cache.
    const quint64 serial;
    // Whether the local bytes decode to a picture; unknown until first laid out.
    std::optional<bool> localPictureDecodes;
    // The address of the picture last shown, which stays on screen while a new address loads.
    QString shownPictureUrl;

private:
    mutable std::optional<MessageContent> decided;
};

// The messages shown, oldest first. A new list is compared with the one shown: an identical list
// emits nothing; rows that stay keep what was laid out for them, appended rows are inserted,
// and rows replaced in place are reported as changed.
class MessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MessageModel(QObject* parent = nullptr);

    // Returns whether anything changed.
    bool setMessages(const QJsonArray& messages);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    MessageRow& row(int index) const { return *rows.at(index); }
    const std::shared_ptr<MessageRow>& rowPointer(int index) const { return rows.at(index); }
    int indexOf(const MessageRow* row) const;

signals:
    // Rows replaced in place: their layout is gone and their height may differ.
    void rowsReplaced(int first, int last);

private:
    QJsonArray input;
    QList<std::shared_ptr<MessageRow>> rows;
};

} // namespace tamsorel
