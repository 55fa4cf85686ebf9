#include "inbox/InboxModel.h"

#include "api/Records.h"
#include "api/SameRecords.h"
#include "inbox/InboxFormat.h"
#include "ui/AvatarColor.h"

#include <QCborMap>
#include <QCborValue>
#include <QSet>
#include <algorithm>

namespace tamsorel {
namespace {

// Two records with the same content, compared through CBOR views of their storage (several
// times faster than comparing JSON objects).
bool sameRecord(const QJsonObject& a, const QJsonObject& b) {
    return QCborMap::fromJsonObject(a) == QCborMap::fromJsonObject(b);
}

// A changed record or two, or a new one at the top, costs no index of the old list.
constexpr int kMissesBeforeIndex = 3;

InboxModel::RowKey headerKey(InboxModel::Section section) {
    return {InboxModel::RowKey::Header, static_cast<qint64>(section), 0};
}

// Whether a conversation row that showed `was` shows something else as `now`. Equal records
// share their entry, so the common case is one pointer comparison; a record seen before can
// still land on a row that showed another one (two records with one id trading places).
bool showsOtherContent(const InboxModel::Row& was, const InboxModel::Row& now) {
    if (was.entry == now.entry)
        return false;
    return !sameRecord(was.entry->record, now.entry->record);
}

// The steps between two key sequences, without shortcuts.
QList<InboxModel::Step> planAll(QList<InboxModel::RowKey> current, const QList<InboxModel::RowKey>& target,
                                int limit, bool* overLimit) {
    using Step = InboxModel::Step;
    using RowKey = InboxModel::RowKey;
    QList<Step> steps;
    *overLimit = false;
    const auto add = [&](Step step) {
        steps.append(step);
        if (steps.size() > limit)
            *overLimit = true;
        return !*overLimit;
    };

    const QSet<RowKey> wanted(target.cbegin(), target.cend());
    for (qsizetype i = current.size() - 1; i >= 0; --i) {
        if (wanted.contains(current.at(i)))
            continue;
        qsizetype first = i;
        while (first > 0 && !wanted.contains(current.at(first - 1)))
            --first;
        if (!add({Step::Remove, static_cast<int>(first), static_cast<int>(i), 0}))
            return steps;
        current.remove(first, i - first + 1);
        i = first;
    }

    const QSet<RowKey> present(current.cbegin(), current.cend());
    qsizetype i = 0;
    while (i < target.size()) {
        if (i < current.size() && current.at(i) == target.at(i)) {
            ++i;
            continue;
        }
        if (!present.contains(target.at(i))) {
            qsizetype last = i;
            while (last + 1 < target.size() && !present.contains(target.at(last + 1)))
                ++last;
            if (!add({Step::Insert, static_cast<int>(i), static_cast<int>(last), 0}))
                return steps;
            current.insert(i, last - i + 1, RowKey{});
            for (qsizetype k = i; k <= last; ++k)
                current[k] = target.at(k);
            i = last + 1;
            continue;
        }
        const qsizetype from = current.indexOf(target.at(i), i + 1);
        if (!add({Step::Move, static_cast<int>(from), static_cast<int>(from), static_cast<int>(i)}))
            return steps;
        current.move(from, i);
    }
    return steps;
}

} // namespace

size_t qHash(const InboxModel::RowKey& key, size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(key.type), key.value, key.occurrence);
}

const InboxModel::Entry InboxModel::kNoEntry;

InboxModel::InboxModel(QObject* parent)
    : QAbstractListModel(parent) {}

QString InboxModel::sectionName(Section section) {
    return section == Section::Open ? QStringLiteral("Open") : QStringLiteral("Closed");
}

QString InboxModel::sectionText(Section section, int count) {
    return sectionName(section) + QStringLiteral(" (") + QString::number(count) + u')';
}

bool InboxModel::setConversations(const QJsonArray& conversations, const QString& filter) {
    // The commonest case of a poll: the answer the service gave last time, which the request
    // layer hands back with the very keys it had, so this comparison costs nothing. Elements
    // that are not records show nothing, so equal keys show the same rows.
    QList<records::Key> keys = records::keysOf(conversations);
    if (hasInput && filter == inputFilter && keys == inputKeys)
        return false;
    // Next: the same records again, element by element.
    QList<qsizetype> before;
    bool allSame = false;
    QList<EntryRef> next = entriesFor(conversations, keys, &before, &allSame);
    if (hasInput && filter == inputFilter && allSame)
        return false;
    countIds(next, before);
    QList<Row> target = rowsFor(next, filter);
    inputKeys = std::move(keys);
    inputFilter = filter;
    hasInput = true;
    // The rows shown until the update ends still point into the previous entries.
    const QList<EntryRef> previous = std::exchange(entries, std::move(next));

    const int shownRows = static_cast<int>(rows.size());
    bool changed = shownRows != target.size();
    for (qsizetype i = 0; !changed && i < target.size(); ++i) {
        const Row& now = target.at(i);
        const Row& was = rows.at(i);
        changed = !(now.key == was.key) || now.count != was.count || now.ids != was.ids ||
                  (now.kind == Kind::Conversation && showsOtherContent(was, now));
    }
    if (changed)
        applyRows(std::move(target));
    else
        rows = std::move(target);
    return changed;
}

QList<InboxModel::EntryRef> InboxModel::entriesFor(const QJsonArray& conversations,
                                                   const QList<records::Key>& keys, QList<qsizetype>* before,
                                                   bool* allSame) const {
    *allSame = conversations.size() == entries.size();
    QList<EntryRef> next;
    next.reserve(conversations.size());
    before->fill(-1, conversations.size());
    records::Finder finder(inputKeys);
    // Old entries by id, built only when several records in a row are neither the same objects
    // nor equal to the record at their expected place.
    QHash<qint64, qsizetype> oldById;
    bool indexed = false;
    int missesInARow = 0;
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        const records::Key key = keys.at(i);
        if (!key) {
            // Elements that are not records show nothing; only their place matters.
            *allSame = *allSame && i < entries.size() && !entries.at(i)->isRecord;
            next.append(std::make_shared<const Entry>());
            continue;
        }
        if (const qsizetype j = finder.find(i, key); j >= 0) {
            next.append(entries.at(j));
            (*before)[i] = j;
            *allSame = *allSame && j == i;
            missesInARow = 0;
            continue;
        }
        *allSame = false;
        // Another object: an equal record where it is expected keeps its entry (a list read
        // anew, or one that only looks the same).
        const QJsonObject record = conversations.at(i).toObject();
        const qsizetype expected = finder.expected(i);
        if (expected >= 0 && expected < entries.size() && entries.at(expected)->isRecord &&
            sameRecord(entries.at(expected)->record, record)) {
            next.append(entries.at(expected));
            (*before)[i] = finder.found(i, expected);
            continue;
        }
        ++missesInARow;
        auto entry = std::make_shared<Entry>();
        entry->isRecord = true;
        // The two keys every record is read for; the rest waits until the row is painted.
        entry->id = records::integerOf(record.value(QLatin1String("id")));
        const QJsonValue status = record.value(QLatin1String("status"));
        entry->open = status.isString() && status.toString() == QLatin1String("open");
        entry->record = record;
        if (entry->id && (indexed || missesInARow >= kMissesBeforeIndex)) {
            if (!indexed) {
                for (qsizetype k = entries.size() - 1; k >= 0; --k) {
                    if (entries.at(k)->id)
                        oldById.insert(*entries.at(k)->id, k);
                }
                indexed = true;
            }
            const auto old = oldById.constFind(*entry->id);
            if (old != oldById.constEnd() && sameRecord(entries.at(*old)->record, record)) {
                next.append(entries.at(*old));
                (*before)[i] = finder.found(i, *old);
                missesInARow = 0;
                continue;
            }
        }
        next.append(std::move(entry));
    }
    return next;
}

void InboxModel::changeIdCount(qint64 id, int by) {
    auto at = idCounts.find(id);
    const int was = at == idCounts.end() ? 0 : *at;
    const int now = was + by;
    repeatedIds += (now > 1 ? 1 : 0) - (was > 1 ? 1 : 0);
    if (now <= 0) {
        if (at != idCounts.end())
            idCounts.erase(at);
    } else if (at == idCounts.end()) {
        idCounts.insert(id, now);
    } else {
        *at = now;
    }
}

void InboxModel::countIds(const QList<EntryRef>& next, const QList<qsizetype>& before) {
    // How often each previous entry is taken: once where a record stayed, never where it went,
    // more than once where a record now comes twice.
    QList<int> taken(entries.size(), 0);
    qsizetype changes = 0;
    for (const qsizetype j : before) {
        if (j >= 0)
            ++taken[j];
        else
            ++changes;
    }
    for (const int times : std::as_const(taken))
        changes += times == 1 ? 0 : times == 0 ? 1 : times - 1;
    if (changes > next.size() / 8 + 16) {
        // Mostly other records: counted afresh.
        idCounts.clear();
        repeatedIds = 0;
        idCounts.reserve(next.size());
        for (const EntryRef& entry : next) {
            if (entry->id)
                changeIdCount(*entry->id, 1);
        }
        return;
    }
    for (qsizetype j = 0; j < entries.size(); ++j) {
        if (taken.at(j) != 1 && entries.at(j)->id)
            changeIdCount(*entries.at(j)->id, taken.at(j) - 1);
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (before.at(i) < 0 && next.at(i)->id)
            changeIdCount(*next.at(i)->id, 1);
    }
}

QList<InboxModel::Row> InboxModel::rowsFor(const QList<EntryRef>& list, const QString& filter) const {
    QList<Section> sections;
    if (filter == QLatin1String(inbox::kFilterOpen))
        sections = {Section::Open};
    else if (filter == QLatin1String(inbox::kFilterClosed))
        sections = {Section::Closed};
    else
        sections = {Section::Open, Section::Closed};

    QList<Row> result;
    result.reserve(list.size() + 2);
    // Which time each id comes, counted only when some id comes more than once.
    QHash<qint64, int> seenIds;
    if (repeatedIds > 0)
        seenIds.reserve(list.size());
    int withoutId = 0;
    for (const Section section : sections) {
        const bool open = section == Section::Open;
        const qsizetype headerAt = result.size();
        Row header;
        header.kind = Kind::Header;
        header.section = section;
        header.key = headerKey(section);
        result.append(header);
        QList<qint64> ids;
        for (const EntryRef& entry : list) {
            if (!entry->isRecord || entry->open != open)
                continue;
            Row& row = result.emplace_back();
            row.kind = Kind::Conversation;
            row.section = section;
            row.entry = entry.get();
            if (entry->id) {
                row.key = {RowKey::WithId, *entry->id, repeatedIds > 0 ? seenIds[*entry->id]++ : 0};
                ids.append(*entry->id);
            } else {
                row.key = {RowKey::WithoutId, 0, withoutId++};
            }
        }
        // A section without records has no header either.
        const auto count = static_cast<int>(result.size() - headerAt - 1);
        if (count == 0) {
            result.removeLast();
            continue;
        }
        result[headerAt].count = count;
        result[headerAt].ids = std::move(ids);
    }
    return result;
}

QList<InboxModel::Step> InboxModel::planSteps(QList<RowKey> current, const QList<RowKey>& target, int limit,
                                              bool* overLimit) {
    *overLimit = false;
    // Rows at either end that keep their place need no step: a poll mostly changes a few rows,
    // or moves one to the top.
    qsizetype head = 0;
    while (head < current.size() && head < target.size() && current.at(head) == target.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < current.size() - head && tail < target.size() - head &&
           current.at(current.size() - 1 - tail) == target.at(target.size() - 1 - tail))
        ++tail;
    const qsizetype was = current.size() - head - tail;
    const qsizetype now = target.size() - head - tail;
    if (was == 0 && now == 0)
        return {};
    if (was == now && was >= 2) {
        const auto from = [&](qsizetype i) { return current.cbegin() + head + i; };
        const auto to = [&](qsizetype i) { return target.cbegin() + head + i; };
        const int first = static_cast<int>(head);
        const int last = static_cast<int>(head + was - 1);
        // One row moved up, the rows between it and its new place one down.
        if (*from(was - 1) == *to(0) && std::equal(from(0), from(was - 1), to(1)))
            return {Step{Step::Move, last, last, first}};
        // One row moved down.
        if (*from(0) == *to(was - 1) && std::equal(from(1), from(was), to(0)))
            return {Step{Step::Move, first, first, last}};
    }
    QList<Step> steps = planAll(current.mid(head, was), target.mid(head, now), limit, overLimit);
    for (Step& step : steps) {
        step.first += static_cast<int>(head);
        step.last += static_cast<int>(head);
        step.to += static_cast<int>(head);
    }
    return steps;
}

void InboxModel::applyRows(QList<Row> target) {
    // Into an empty list, or to an empty one: one step, nothing to compare.
    if (rows.isEmpty() || target.isEmpty()) {
        if (!rows.isEmpty()) {
            beginRemoveRows({}, 0, static_cast<int>(rows.size()) - 1);
            rows.clear();
            endRemoveRows();
        }
        if (!target.isEmpty()) {
            beginInsertRows({}, 0, static_cast<int>(target.size()) - 1);
            rows = std::move(target);
            endInsertRows();
        }
        return;
    }

    QList<RowKey> currentKeys;
    currentKeys.reserve(rows.size());
    for (const Row& row : std::as_const(rows))
        currentKeys.append(row.key);
    QList<RowKey> targetKeys;
    targetKeys.reserve(target.size());
    for (const Row& row : std::as_const(target))
        targetKeys.append(row.key);

    bool overLimit = false;
    const QList<Step> steps =
        currentKeys == targetKeys ? QList<Step>{} : planSteps(currentKeys, targetKeys, kMaxSteps, &overLimit);
    if (overLimit) {
        beginResetModel();
        rows = std::move(target);
        endResetModel();
        return;
    }

    for (const Step& step : steps) {
        switch (step.type) {
        case Step::Remove:
            beginRemoveRows({}, step.first, step.last);
            rows.remove(step.first, step.last - step.first + 1);
            endRemoveRows();
            break;
        case Step::Insert:
            beginInsertRows({}, step.first, step.last);
            rows.insert(step.first, step.last - step.first + 1, Row{});
            for (int k = step.first; k <= step.last; ++k)
                rows[k] = target.at(k);
            endInsertRows();
            break;
        case Step::Move:
            // Qt's destination is the row before which the moved row lands, before removal.
            beginMoveRows({}, step.first, step.first, {}, step.to > step.first ? step.to + 1 : step.to);
            rows.move(step.first, step.to);
            endMoveRows();
            break;
        }
    }

    // Every row is now where it belongs; those whose content changed are repainted.
    QList<int> changed;
    for (qsizetype i = 0; i < target.size(); ++i) {
        Row& row = rows[i];
        Row& next = target[i];
        const bool differs = next.kind == Kind::Header ? (row.count != next.count || row.ids != next.ids)
                                                       : showsOtherContent(row, next);
        row = std::move(next);
        if (differs)
            changed.append(static_cast<int>(i));
    }
    if (changed.size() > kMaxSingleRowUpdates) {
        emit dataChanged(index(changed.first()), index(changed.last()));
    } else {
        // One signal per row: a view repaints just that row, where a range repaints it all.
        for (const int row : std::as_const(changed))
            emit dataChanged(index(row), index(row));
    }
}

int InboxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

const InboxModel::Display& InboxModel::display(int row) const {
    const Entry& entry = *rows.at(row).entry;
    static const Display none;
    if (!entry.isRecord)
        return none;
    std::optional<Display>& slot = entry.display;
    if (!slot) {
        Display shown;
        const QJsonObject& record = entry.record;
        shown.name = inbox::displayNameOf(record);
        shown.snippet = inbox::snippet(record);
        shown.site = records::sitePrimaryOf(record);
        shown.country = inbox::countryOf(record);
        shown.flagUrl = inbox::flagUrlOf(record);
        shown.color = avatarColor(shown.name);
        shown.time = inbox::timeOf(record);
        shown.unread = inbox::unreadOf(record);
        shown.hasUnread = inbox::hasUnread(record);
        shown.awaitingAgent = inbox::awaitingAgent(record);
        slot = std::move(shown);
    }
    return *slot;
}

QVariant InboxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const Row& row = rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.kind == Kind::Header ? sectionText(row.section, row.count) : display(index.row()).name;
    case Qt::AccessibleTextRole:
        if (row.kind == Kind::Header)
            return sectionText(row.section, row.count);
        return display(index.row()).name + QStringLiteral(", ") + display(index.row()).snippet;
    case KindRole:
        return static_cast<int>(row.kind);
    case IdRole:
        return row.entry->id ? QVariant::fromValue(*row.entry->id) : QVariant();
    case RecordRole:
        return row.kind == Kind::Conversation ? QVariant(row.entry->record) : QVariant();
    case SectionRole:
        return static_cast<int>(row.section);
    case SectionIdsRole:
        return QVariant::fromValue(row.ids);
    default:
        return {};
    }
}

Qt::ItemFlags InboxModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

int InboxModel::rowOfId(qint64 id) const {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).kind == Kind::Conversation && rows.at(i).entry->id == id)
            return static_cast<int>(i);
    }
    return -1;
}

int InboxModel::rowOfKey(const RowKey& key) const {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).key == key)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace tamsorel
