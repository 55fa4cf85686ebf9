/*
 * Turns each full message list into changes to one run of rows. setMessages trims what the old and
 * new lists share at both ends and replaces, removes or inserts the rows in between, so `rows`
 * matches `input` index by index once it returns. Each change also goes through markDays, which
 * decides the day separators by comparing neighbouring rows. A record is decoded only when data()
 * or another caller asks for the row's content.
 */
#include "chat/messages/MessageModel.h"

#include "chat/messages/MessageLayout.h"
#include "chat/messages/MessageTime.h"

namespace tamsorel {

MessageRow::MessageRow(QJsonObject message)
    : record(std::move(message))
    , serial([] {
        // Counts up from 1 and never hands out a number again; there is no lock, so rows must be
        // created on one thread.
        static quint64 next = 0;
        return ++next;
    }()) {}

MessageModel::MessageModel(QObject* parent)
    : QAbstractListModel(parent) {}

bool MessageModel::setMessages(const QJsonArray& messages) {
    // Polls bring the same list again and again; most of the time this is all the work.
    if (messages == input)
        return false;
    const qsizetype oldCount = input.size();
    const qsizetype newCount = messages.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && input.at(prefix) == messages.at(prefix))
        ++prefix;
    // Stops where the prefix ends, so equal records are not counted twice: [a, a] growing to [a,
    // a, a] gives prefix 2, suffix 0 and one row inserted at 2.
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           input.at(oldCount - 1 - suffix) == messages.at(newCount - 1 - suffix))
        ++suffix;
    const int oldMiddle = static_cast<int>(oldCount - prefix - suffix);
    const int newMiddle = static_cast<int>(newCount - prefix - suffix);
    const int first = static_cast<int>(prefix);
    input = messages;

    // The two counts cannot both be zero, as the lists would then have been equal above, so the
    // reported range is never empty.
    if (oldMiddle == newMiddle) {
        // Records changed in place (a send that failed, an attachment that got its address).
        for (int i = first; i < first + newMiddle; ++i) {
            auto replacement = std::make_shared<MessageRow>(messages.at(i).toObject());
            replacement->shownPictureUrl = rows.at(i)->shownPictureUrl;
            rows[i] = std::move(replacement);
        }
        // Goes one row further, because the row after the run compares its day with the last
        // replaced one.
        markDays(first, first + newMiddle + 1);
        emit rowsReplaced(first, first + newMiddle - 1);
        emit dataChanged(index(first), index(first + newMiddle - 1));
        return true;
    }
    if (oldMiddle > 0) {
        beginRemoveRows({}, first, first + oldMiddle - 1);
        rows.remove(first, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, first, first + newMiddle - 1);
        QList<std::shared_ptr<MessageRow>> added;
        added.reserve(newMiddle);
        for (int i = first; i < first + newMiddle; ++i)
            added.append(std::make_shared<MessageRow>(messages.at(i).toObject()));
        // Opens the whole gap in one step, so the rows behind it are moved once.
        rows.insert(first, newMiddle, nullptr);
        for (int i = 0; i < newMiddle; ++i)
            rows[first + i] = std::move(added[i]);
        // Done before endInsertRows, so views told of the new rows find their separators already
        // decided.
        markDays(first, first + newMiddle + 1);
        endInsertRows();
    } else {
        markDays(first, first + 1);
    }
    return true;
}

void MessageModel::markDays(int from, int to) {
    to = std::min(to, static_cast<int>(rows.size()));
    for (int i = std::max(0, from); i < to; ++i) {
        MessageRow& row = *rows.at(i);
        if (!row.dayKnown) {
            row.day = message_time::dayOf(row.record);
            row.dayKnown = true;
        }
        // A previous row without a day counts as a different day: 4 March, none, 4 March puts a
        // separator above both dated rows.
        const std::optional<QDate> previous = i > 0 ? rows.at(i - 1)->day : std::nullopt;
        const bool dayBreak = row.day && (!previous || *previous != *row.day);
        if (dayBreak != row.dayBreak) {
            row.dayBreak = dayBreak;
            row.laidOutFor.reset();
            row.estimatedFor.reset();
        }
    }
}

int MessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

QVariant MessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const MessageContent& content = rows.at(index.row())->content();
        QString text = content.text;
        if (content.attachment) {
            const QString what = content.attachment->kind == AttachmentContent::Kind::File
                                     ? QStringLiteral("File: ") + content.attachment->name
                                     : QStringLiteral("Picture");
            text = text.isEmpty() ? what : text + u'\n' + what;
        }
        if (content.failed)
            text += u'\n' + message_layout::failedLine();
        return text;
    }
    return {};
}

Qt::ItemFlags MessageModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Compares addresses from the newest row back; a row that setMessages replaced or removed gives
// -1, even while someone still owns it.
int MessageModel::indexOf(const MessageRow* row) const {
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        if (rows.at(i).get() == row)
            return i;
    }
    return -1;
}

} // namespace tamsorel
