#pragma once

#include "api/SameRecords.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tamsorel {

// The rows of the inbox: a header per section followed by one row per conversation of that
// section. A new list from the home shell is compared with the one shown: an identical list
// changes nothing, changed records update only their own rows, and rows that come and go are
// inserted, removed or moved, so that the view keeps its scroll position and current row.
// What a row shows is worked out when it is first painted, not for every record of the list.
class InboxModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind : quint8 { Header, Conversation };
    enum class Section : quint8 { Open, Closed };
    enum Role {
        KindRole = Qt::UserRole + 1, // Kind as int
        IdRole,                      // conversation id, or an invalid QVariant
        RecordRole,                  // the conversation record
        SectionRole,                 // Section as int
        SectionIdsRole,              // the ids of a header's section, QList<qint64>
    };

    // What a conversation row shows, worked out from its record once.
    struct Display {
        QString name;
        QString snippet;
        QString site;
        QString country;
        QString flagUrl;
        QColor color;
        std::optional<QDateTime> time;
        qint64 unread = 0;
        bool hasUnread = false;
        bool awaitingAgent = false;
    };

    // Identity of a row across updates: a header by its section, a conversation by its id and
    // the how-many-th row with that id it is (ids may repeat); a record without id by the
    // how-many-th such record it is.
    struct RowKey {
        enum Type : quint8 { Header, WithId, WithoutId } type = Header;
        qint64 value = 0;
        int occurrence = 0;
        bool operator==(const RowKey& other) const = default;
    };

    // One element of the home shell's list, with its display worked out on demand. An element
    // that is the same record object in the next list keeps its entry, display and all.
    struct Entry {
        bool isRecord = false;
        bool open = false;
        std::optional<qint64> id;
        QJsonObject record;
        mutable std::optional<Display> display;
    };

    struct Row {
        Kind kind = Kind::Header;
        Section section = Section::Open;
        RowKey key;
        // Conversations: the element shown. Owned by the model, never null (a header's is empty).
        const Entry* entry = &kNoEntry;
        int count = 0;     // headers: records in the section
        QList<qint64> ids; // headers: the section's ids, in list order
    };

    // Steps that turn one key sequence into another: removals first, then inserts and moves
    // from the top down. Public for tests.
    struct Step {
        enum Type : quint8 { Remove, Insert, Move } type;
        int first;
        int last; // Remove and Insert: the range; Move: unused
        int to;   // Move: the destination
    };

    // More structural steps than this in one update, and the model resets instead (the view
    // then restores its scroll position and current row by key).
    static constexpr int kMaxSteps = 48;
    // More changed rows than this, and one range update replaces the single-row updates.
    static constexpr int kMaxSingleRowUpdates = 64;

    explicit InboxModel(QObject* parent = nullptr);

    // Shows `conversations` (elements as the service sent them) grouped by `filter`. Returns
    // whether anything on screen changed.
    bool setConversations(const QJsonArray& conversations, const QString& filter);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Row& rowAt(int row) const { return rows.at(row); }
    // The row's display, worked out and kept on first use.
    const Display& display(int row) const;
    // The first row with this id and this key, or -1.
    int rowOfId(qint64 id) const;
    int rowOfKey(const RowKey& key) const;

    // "Open (12)".
    static QString sectionText(Section section, int count);
    static QString sectionName(Section section);

    static QList<Step> planSteps(QList<RowKey> current, const QList<RowKey>& target, int limit,
                                 bool* overLimit);

    static const Entry kNoEntry;

private:
    using EntryRef = std::shared_ptr<const Entry>;

    // What each element is, taking the entries of the previous list's elements that are the same
    // record objects, or equal records; `before[i]` is where element i's entry was (-1: a new
    // one). `allSame` tells whether every element equals the previous list's at the same place.
    QList<EntryRef> entriesFor(const QJsonArray& conversations, const QList<records::Key>& keys,
                               QList<qsizetype>* before, bool* allSame) const;
    // Brings the count of each id up to `next`, from the changes `before` describes.
    void countIds(const QList<EntryRef>& next, const QList<qsizetype>& before);
    void changeIdCount(qint64 id, int by);
    QList<Row> rowsFor(const QList<EntryRef>& entries, const QString& filter) const;
    void applyRows(QList<Row> target);

    QList<Row> rows;
    // The keys of the list last handed in, and what was read from each of its elements.
    QList<records::Key> inputKeys;
    QString inputFilter;
    bool hasInput = false;
    QList<EntryRef> entries;
    // How many records of `entries` carry each id, and how many ids more than one carries: rows
    // count repeated ids only when there are any.
    QHash<qint64, int> idCounts;
    int repeatedIds = 0;
};

size_t qHash(const InboxModel::RowKey& key, size_t seed = 0) noexcept;

} // namespace tamsorel
