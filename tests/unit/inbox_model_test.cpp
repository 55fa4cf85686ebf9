// The inbox's rows: sections by filter, and updates that touch only what changed.
#include "inbox/InboxModel.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

using namespace tamsorel;

namespace {

QJsonArray list(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// "Open (2): 1 3 | Closed (1): 2"; a record without id shows as "-".
QString layoutOf(const InboxModel& model) {
    QStringList parts;
    QString current;
    for (int row = 0; row < model.rowCount(); ++row) {
        const InboxModel::Row& item = model.rowAt(row);
        if (item.kind == InboxModel::Kind::Header) {
            if (!current.isEmpty())
                parts.append(current);
            current = InboxModel::sectionText(item.section, item.count) + u':';
        } else {
            current += u' ' + (item.entry->id ? QString::number(*item.entry->id) : QStringLiteral("-"));
        }
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts.join(QStringLiteral(" | "));
}

// Every signal the model sends, in order, as text.
class SignalLog : public QObject {
public:
    explicit SignalLog(InboxModel& model) {
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    entries.append(QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row()));
                });
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    entries.append(QStringLiteral("inserted %1-%2").arg(first).arg(last));
                });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    entries.append(QStringLiteral("removed %1-%2").arg(first).arg(last));
                });
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                    entries.append(QStringLiteral("moved %1->%2").arg(first).arg(to));
                });
        connect(&model, &QAbstractItemModel::modelReset, this,
                [this] { entries.append(QStringLiteral("reset")); });
        connect(&model, &QAbstractItemModel::layoutChanged, this,
                [this] { entries.append(QStringLiteral("layout")); });
    }
    QStringList entries;
};

// What each row shows, as text: a header's title, a conversation's record.
QString contentOf(const InboxModel& model, int row) {
    const InboxModel::Row& item = model.rowAt(row);
    if (item.kind == InboxModel::Kind::Header) {
        // A header paints its selection mark from its ids.
        QStringList ids;
        for (const qint64 id : item.ids)
            ids.append(QString::number(id));
        return InboxModel::sectionText(item.section, item.count) + u' ' + ids.join(u',');
    }
    return QString::fromUtf8(QJsonDocument(item.entry->record).toJson(QJsonDocument::Compact));
}

// The rows' identities, which the view keeps its place by.
QList<InboxModel::RowKey> rowKeysOf(const InboxModel& model) {
    QList<InboxModel::RowKey> keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.rowAt(row).key);
    return keys;
}

QStringList contentsOf(const InboxModel& model) {
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(contentOf(model, row));
    return result;
}

// What a view that repaints only on the model's signals has on screen: rows are copied when
// they are inserted or reported changed, and otherwise keep what they showed. Each row reported
// changed alone must really show something new.
class ScreenMirror : public QObject {
public:
    explicit ScreenMirror(InboxModel& model)
        : model(model)
        , shown(contentsOf(model)) {
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    for (int row = first; row <= last; ++row)
                        shown.insert(row, contentOf(this->model, row));
                });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { shown.remove(first, last - first + 1); });
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                    shown.move(first, to > first ? to - 1 : to);
                });
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { shown = contentsOf(this->model); });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    for (int row = from.row(); row <= to.row(); ++row) {
                        const QString now = contentOf(this->model, row);
                        if (from == to && shown.at(row) == now)
                            needless.append(row);
                        shown[row] = now;
                    }
                });
    }
    InboxModel& model;
    QStringList shown;
    QList<int> needless;
};

QString record(int id, const char* status = "open", int unread = 0) {
    return QStringLiteral(R"({"id":%1,"status":"%2","visitor_name":"V%1","unread_count":%3})")
        .arg(id)
        .arg(status)
        .arg(unread);
}

QJsonArray listOf(const QStringList& records) {
    return QJsonDocument::fromJson(('[' + records.join(u',') + ']').toUtf8()).array();
}

} // namespace

class InboxModelTest : public QObject {
    Q_OBJECT
private slots:
    void sections_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("layout");
        const QString mixed = QStringLiteral(
            R"([{"id":1,"status":"open"},{"id":2,"status":"closed"},{"id":3,"status":"open"},{"id":4},{"id":5,"status":"OPEN"}])");
        QTest::newRow("open") << mixed << "open"
                              << "Open (2): 1 3";
        QTest::newRow("closed takes every other status") << mixed << "closed"
                                                         << "Closed (3): 2 4 5";
        QTest::newRow("all: open, then closed") << mixed << "all"
                                                << "Open (2): 1 3 | Closed (3): 2 4 5";
        QTest::newRow("unknown filter shows all") << mixed << "weird"
                                                  << "Open (2): 1 3 | Closed (3): 2 4 5";
        QTest::newRow("empty section has no header") << R"([{"id":1,"status":"open"}])"
                                                     << "all"
                                                     << "Open (1): 1";
        QTest::newRow("open filter, only closed records: blank") << R"([{"id":2,"status":"closed"}])"
                                                                 << "open"
                                                                 << "";
        QTest::newRow("non-records skipped, records without id kept")
            << R"([1,"x",null,[],{"status":"open"},{"id":"7","status":"open"}])"
            << "open"
            << "Open (2): - 7";
        QTest::newRow("order as given")
            << R"([{"id":9,"status":"open"},{"id":1,"status":"open"},{"id":5,"status":"open"}])"
            << "open"
            << "Open (3): 9 1 5";
        QTest::newRow("repeated id") << R"([{"id":4,"status":"open"},{"id":4,"status":"open"}])"
                                     << "open"
                                     << "Open (2): 4 4";
    }
    void sections() {
        QFETCH(QString, json);
        QFETCH(QString, filter);
        InboxModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setConversations(list(json.toUtf8().constData()), filter);
        QTEST(layoutOf(model), "layout");
    }

    // A header's ids leave out the records without id.
    void sectionIds() {
        InboxModel model;
        model.setConversations(
            list(R"([{"id":1,"status":"open"},{"status":"open"},{"id":"3","status":"open"}])"),
            QStringLiteral("open"));
        QCOMPARE(model.rowAt(0).ids, (QList<qint64>{1, 3}));
        QCOMPARE(model.rowAt(0).count, 3);
    }

    void updates_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("signals");
        const QStringList base{record(1), record(2), record(3), record(4)};
        QTest::newRow("identical list") << base << base << "open" << QStringList{};
        QTest::newRow("one record changed")
            << base << QStringList{record(1), record(2, "open", 5), record(3), record(4)} << "open"
            << QStringList{"changed 2-2"};
        QTest::newRow("new record on top")
            << base << QStringList{record(9), record(1), record(2), record(3), record(4)} << "open"
            << QStringList{"inserted 1-1", "changed 0-0"};
        QTest::newRow("record removed") << base << QStringList{record(1), record(3), record(4)} << "open"
                                        << QStringList{"removed 2-2", "changed 0-0"};
        QTest::newRow("changed record moves to the top")
            << base << QStringList{record(3, "open", 1), record(1), record(2), record(4)} << "open"
            << QStringList{"moved 3->1", "changed 0-0", "changed 1-1"};
        QTest::newRow("record moves down") << base << QStringList{record(2), record(3), record(1), record(4)}
                                           << "open" << QStringList{"moved 1->4", "changed 0-0"};
        QTest::newRow("closed in place, all filter")
            << base << QStringList{record(1), record(2, "closed"), record(3), record(4)} << "all"
            << QStringList{"moved 3->2", "moved 4->3", "inserted 4-4", "changed 0-0", "changed 5-5"};
        // Rows are keyed by id and occurrence: records that share an id and trade places keep
        // the keys, so only their contents tell the rows apart.
        QTest::newRow("two records with one id trade places")
            << QStringList{record(5), record(5, "open", 2)} << QStringList{record(5, "open", 2), record(5)}
            << "open" << QStringList{"changed 1-1", "changed 2-2"};
        QTest::newRow("a repeated record moves down past another with its id")
            << QStringList{record(5), record(5, "open", 2), record(5)}
            << QStringList{record(5), record(5), record(5, "open", 2)} << "open"
            << QStringList{"changed 2-2", "changed 3-3"};
    }
    void updates() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, filter);
        InboxModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setConversations(listOf(before), filter);
        SignalLog log(model);
        // A fresh decode, as each poll brings.
        model.setConversations(listOf(after), filter);
        QTEST(log.entries, "signals");

        InboxModel fresh;
        fresh.setConversations(listOf(after), filter);
        QCOMPARE(layoutOf(model), layoutOf(fresh));
        QCOMPARE(contentsOf(model), contentsOf(fresh));
    }

    // A list that shares nothing with the one shown is two steps; a reordering that would take
    // hundreds of single moves resets the model instead.
    void largeChanges() {
        QStringList before, other;
        for (int i = 0; i < 200; ++i) {
            before.append(record(i));
            other.append(record(1000 + i));
        }
        {
            InboxModel model;
            model.setConversations(listOf(before), QStringLiteral("open"));
            SignalLog log(model);
            model.setConversations(listOf(other), QStringLiteral("open"));
            QCOMPARE(log.entries, (QStringList{"removed 1-200", "inserted 1-200", "changed 0-0"}));
        }
        QStringList after = before;
        std::reverse(after.begin(), after.end());
        InboxModel model;
        model.setConversations(listOf(before), QStringLiteral("open"));
        SignalLog log(model);
        model.setConversations(listOf(after), QStringLiteral("open"));
        QCOMPARE(log.entries, QStringList{QStringLiteral("reset")});
    }

    // Polls that keep the very record objects: ids that come to repeat, or stop repeating, in
    // any way give the rows the identities a fresh model gives them. "A" is one record object
    // with id 1, "A'" another object with that id, and so on.
    void sharedRecordsWithRepeatedIds_data() {
        QTest::addColumn<QStringList>("polls");
        QTest::newRow("one object twice") << QStringList{"A B C", "A A B C", "A B C", "B A C A"};
        QTest::newRow("another object with a shown id") << QStringList{"A B", "A B A'", "B A'", "A' B A"};
        QTest::newRow("a repeat goes") << QStringList{"A A B", "A B", "A' B", "B"};
        QTest::newRow("a record goes and comes back") << QStringList{"A B C", "B C", "B C A", "A B C C"};
    }
    void sharedRecordsWithRepeatedIds() {
        QFETCH(QStringList, polls);
        QHash<QString, QJsonValue> objects;
        InboxModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString& poll : std::as_const(polls)) {
            QJsonArray list;
            for (const QString& name : poll.split(u' ')) {
                if (!objects.contains(name)) {
                    const int id = name.at(0).unicode() - 'A' + 1;
                    objects.insert(name, QJsonDocument::fromJson(
                                             record(id, "open", static_cast<int>(name.size())).toUtf8())
                                             .object());
                }
                list.append(objects.value(name));
            }
            model.setConversations(list, QStringLiteral("all"));
            InboxModel fresh;
            fresh.setConversations(QJsonDocument::fromJson(QJsonDocument(list).toJson()).array(),
                                   QStringLiteral("all"));
            QCOMPARE(contentsOf(model), contentsOf(fresh));
            QVERIFY2(rowKeysOf(model) == rowKeysOf(fresh), qPrintable(poll));
        }
    }

    // Whatever the change, the rows end as a fresh model would show them, the signals stay
    // consistent with the rows (checked by Qt's model tester), and a view that repaints only
    // what the signals name shows every row's new content. Ids repeat. Each poll either reads
    // every record anew, or (as the request layer does) keeps the very objects of the records
    // that did not change, in longer lists.
    void randomChanges_data() {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("ids");
        QTest::newRow("records read anew") << false << 6;
        QTest::newRow("unchanged records shared") << true << 40;
    }
    void randomChanges() {
        QFETCH(bool, shared);
        QFETCH(int, ids);
        QRandomGenerator random(20240312);
        InboxModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ScreenMirror screen(model);
        const auto randomRecord = [&] {
            return QJsonDocument::fromJson(
                       record(random.bounded(ids), random.bounded(2) ? "open" : "closed", random.bounded(3))
                           .toUtf8())
                .object();
        };
        const QStringList filters{QStringLiteral("open"), QStringLiteral("closed"), QStringLiteral("all")};
        QList<QJsonValue> current;
        for (int round = 0; round < 300; ++round) {
            QList<QJsonValue> next = current;
            // Shared lists grow to about sixty records first, then change a little at a time.
            const int edits = shared && round < 60 ? 2 : random.bounded(1, 6);
            for (int e = 0; e < edits; ++e) {
                const int kind = shared && round < 60 ? 0 : random.bounded(shared ? 6 : 5);
                const int at = next.isEmpty() ? 0 : random.bounded(static_cast<int>(next.size()));
                if (kind == 0 || next.isEmpty())
                    next.insert(at, randomRecord());
                else if (kind == 1)
                    next.removeAt(at);
                else if (kind == 2)
                    next.move(at, random.bounded(static_cast<int>(next.size())));
                else if (kind == 3)
                    next[at] = randomRecord();
                else if (kind == 4)
                    next.insert(at, QJsonObject{{QStringLiteral("status"), QStringLiteral("open")}});
                else
                    next.insert(
                        at, next.at(random.bounded(static_cast<int>(next.size())))); // the same object twice
            }
            QJsonArray list;
            for (const QJsonValue& element : std::as_const(next))
                list.append(element);
            if (!shared)
                list = QJsonDocument::fromJson(QJsonDocument(list).toJson()).array();
            const QString& filter = filters.at(random.bounded(3));
            model.setConversations(list, filter);
            InboxModel fresh;
            fresh.setConversations(QJsonDocument::fromJson(QJsonDocument(list).toJson()).array(), filter);
            QCOMPARE(layoutOf(model), layoutOf(fresh));
            QCOMPARE(contentsOf(model), contentsOf(fresh));
            QVERIFY(rowKeysOf(model) == rowKeysOf(fresh));
            QCOMPARE(screen.shown, contentsOf(model));
            QCOMPARE(screen.needless, QList<int>{});
            current = next;
        }
    }
};

QTEST_GUILESS_MAIN(InboxModelTest)
#include "inbox_model_test.moc"
