#pragma once

#include "chat/messages/MessageContent.h"

#include <QAbstractListModel>
#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSizeF>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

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

    // A stretch of the shown text laid out on its own: a long text is laid out a piece at a
    // time, so that no single layout holds up the window.
    struct Piece {
        std::unique_ptr<QTextLayout> layout;
        int start = 0; // in `shownText`
        qreal top = 0; // of its first line, from the top of the text
        qreal height = 0;
        int length = 0; // of the text laid out in it
    };

    // The laid-out text (body or pill) and what sits under it; valid while `laidOutFor` matches.
    std::optional<RowWidths> laidOutFor;
    // The text as laid out: line breaks as Unicode line separators, and a zero-width space
    // after every long stretch with no place to break a line.
    QString shownText;
    // Where each piece of `shownText` ends, whether laid out or not.
    QList<int> pieceEnds;
    std::vector<Piece> pieces;
    // How many pieces the agent wants to see: the first, or all after "Show more".
    int piecesWanted = 1;
    QSizeF textSize;
    qreal textWidth = -1; // the line width the text was laid out at
    QList<Link> links;

    // The text reached the tallest a row can be before its end: the rest is not shown.
    bool cutShort = false;

    // More of the text than is laid out: "Show more" is offered under it.
    bool offersMore() const { return !cutShort && piecesWanted < pieceEnds.size(); }
    // Pieces wanted but not laid out yet.
    bool piecesPending() const {
        return !cutShort &&
               static_cast<qsizetype>(pieces.size()) < std::min<qsizetype>(piecesWanted, pieceEnds.size());
    }
    QSizeF attachmentSize;
    QSizeF contentSize; // the bubble or pill
    int height = 0;     // the whole row without the list's top padding

    // A height guessed without laying out, for rows that have not been in view.
    std::optional<RowWidths> estimatedFor;
    int estimate = 0;

    // The local day the message was written on (none when unknown), and whether it is the first
    // of its day in the list: a separator with the day stands above it.
    std::optional<QDate> day;
    bool dayKnown = false;
    bool dayBreak = false;

    // Names the row's pictures in the shared picture cache.
    const quint64 serial;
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
    // Decides which rows start a day, from `from` to `to` (excluded); a row whose separator
    // comes or goes is laid out again.
    void markDays(int from, int to);

    QJsonArray input;
    QList<std::shared_ptr<MessageRow>> rows;
};

} // namespace tamsorel
