// The message list with a conversation of 5,000 messages over a week (short, medium and long
// texts, one in ten a picture, a system line now and then, a day separator each day): opening it to its first
// painted frame and to the frame at its end, a poll that brings the same list, and one new message. Prints
// milliseconds (median of runs), model signals, repaints and text layouts built. Then one visitor message of
// 500,000 and of 1,000,000 characters without a space among short ones: the longest time the UI
// thread stays away from its event loop while the list opens on it and scrolls through it.
// `message_list_bench long` runs only that part, `message_list_bench short` all but that part.
#include "api/Api.h"
#include "chat/messages/MessageLayout.h"
#include "chat/messages/MessageList.h"
#include "chat/messages/MessageModel.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tamsorel;

namespace {

constexpr int kMessages = 5000;
constexpr int kRuns = 7;

QString words(int count, int seed) {
    static const char* vocabulary[] = {
        "order",  "delivery", "the",    "parcel", "arrived",
        "today",  "invoice",  "please", "check",  "number",
        "thanks", "refund",   "size",   "colour", "https://shop.example.com/orders/4411",
        "could",  "you",      "help"};
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u' ';
        text += QString::fromLatin1(vocabulary[(seed * 7 + i * 13) % 18]);
    }
    return text;
}

QJsonArray corpus(int count) {
    QJsonArray list;
    for (int i = 1; i <= count; ++i) {
        // A message every seven minutes: about seven days, with a separator above each.
        const QDateTime written = QDateTime(QDate(2026, 3, 2), QTime(8, 0)).addSecs(qint64(i) * 7 * 60);
        QJsonObject record{{"id", i},
                           {"sender_type", i % 2 ? "visitor" : "agent"},
                           {"created_at", written.toString(Qt::ISODate)}};
        if (i % 37 == 0) {
            record["sender_type"] = "system";
            record["body"] = QStringLiteral("Visitor navigated to /products/%1").arg(i);
        } else if (i % 10 == 0) {
            // Pictures on a loopback address nobody answers: they settle as broken at once and
            // nothing leaves the machine.
            if (i % 20 == 0)
                record["body"] = QStringLiteral("http://127.0.0.1:9/storage/p%1.png").arg(i);
            else
                record["attachment"] = QJsonObject{{"kind", "image"},
                                                   {"name", QStringLiteral("p%1.jpg").arg(i)},
                                                   {"url", QStringLiteral("/storage/p%1.jpg").arg(i)}};
        } else {
            const int length = i % 7 == 0 ? 120 + i % 80 : (i % 3 == 0 ? 25 + i % 30 : 2 + i % 9);
            record["body"] = words(length, i);
        }
        list.append(record);
    }
    return list;
}

QJsonArray fromNetwork(const QJsonArray& list) {
    return QJsonDocument::fromJson(QJsonDocument(list).toJson(QJsonDocument::Compact)).array();
}

// The UI thread's own processor time: on a shared machine the wall clock also counts the time
// other processes had the processor.
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall and processor milliseconds since `start`.
struct Clock {
    QElapsedTimer wall;
    double cpu = 0;
    void restart() {
        wall.restart();
        cpu = threadMs();
    }
    std::pair<double, double> elapsed() const {
        return {static_cast<double>(wall.nsecsElapsed()) / 1e6, threadMs() - cpu};
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Watch : public QObject {
public:
    int paints = 0;
    int signalCount = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    void count(const QAbstractItemModel* model) {
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { ++signalCount; });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { ++signalCount; });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { ++signalCount; });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { ++signalCount; });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { ++signalCount; });
    }
};

// Runs the event loop until the viewport has painted once more.
void untilPainted(Watch& watch) {
    const int before = watch.paints;
    while (watch.paints == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

struct Window {
    Window() {
        window.resize(1280, 820);
        list = new MessageList;
        window.setCentralWidget(list);
        window.show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        list->viewport()->installEventFilter(&watch);
        watch.count(list->messageModel());
    }
    QMainWindow window;
    MessageList* list = nullptr;
    Watch watch;
};

// The longest time the UI thread stays away from its loop while `work` runs and then while
// the event loop runs for `settleMs`; a 1 ms timer measures the gaps between its ticks.
template <typename Work> double longestStall(Work work, int settleMs) {
    QElapsedTimer clock;
    clock.start();
    double last = 0;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - last - 1);
        last = now;
    });
    ticker.start();
    QCoreApplication::processEvents();
    last = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    work();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < settleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return longest;
}

void longMessages(const MessageListContext& context) {
    for (const int length : {500'000, 1'000'000}) {
        QJsonArray list = corpus(40);
        // Letters and digits without a space or any other place to break a line.
        QString body;
        body.reserve(length);
        while (body.size() < length)
            body += QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
        body.truncate(length);
        list.append(QJsonObject{{"id", 41}, {"sender_type", "visitor"}, {"body", body}});
        list.append(QJsonObject{{"id", 42}, {"sender_type", "agent"}, {"body", words(8, 1)}});
        // The UI thread's processor time to the first painted frame at the end of the list.
        double firstFrameCpu = 0;
        {
            Window fresh;
            Clock frame;
            frame.wall.start();
            frame.restart();
            fresh.list->setMessages(list, context);
            fresh.list->scrollToBottom();
            untilPainted(fresh.watch);
            firstFrameCpu = frame.elapsed().second;
        }
        Window screen;
        Clock clock;
        clock.wall.start();
        clock.restart();
        const double opening = longestStall(
            [&] {
                screen.list->setMessages(list, context);
                screen.list->scrollToBottom();
            },
            500);
        const auto [openWall, openCpu] = clock.elapsed();
        const double scrolling = longestStall(
            [&] {
                QScrollBar* bar = screen.list->verticalScrollBar();
                for (int step = 0; step < 40 && bar->value() > 0; ++step) {
                    bar->setValue(bar->value() - 300);
                    QCoreApplication::processEvents();
                }
            },
            200);
        std::printf(
            "one message of %7d characters without a space: first frame %8.1f ms UI thread; opening "
            "%8.1f ms wall / %8.1f ms UI thread, longest stall %8.1f ms; scrolling through it, longest "
            "stall %7.1f ms\n",
            length, firstFrameCpu, openWall, openCpu, opening, scrolling);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    const QJsonArray list = corpus(kMessages);
    const MessageListContext context{"Lena Fischer", "", QColor(0x0E, 0x7C, 0x86), ""};
    if (argc > 1 && QByteArray(argv[1]) == "long") {
        longMessages(context);
        return 0;
    }
    std::printf("conversation of %d messages\n", kMessages);

    std::vector<double> firstFrame, endFrame, unchanged, unchangedElements, unchangedShared, appended;
    std::vector<double> firstFrameCpu, endFrameCpu, unchangedCpu, appendedCpu;
    quint64 layoutsAtOpen = 0, layoutsAtEnd = 0, layoutsForAppend = 0;
    int pollSignals = 0, pollPaints = 0, appendSignals = 0;
    const long residentBefore = residentKb();
    for (int run = 0; run < kRuns; ++run) {
        Window screen;
        const QJsonArray answer = fromNetwork(list);
        const quint64 layouts = message_layout::textLayoutsBuilt();
        Clock clock;
        clock.wall.start();
        clock.restart();
        screen.list->setMessages(answer, context);
        untilPainted(screen.watch);
        firstFrame.push_back(clock.elapsed().first);
        firstFrameCpu.push_back(clock.elapsed().second);
        layoutsAtOpen = message_layout::textLayoutsBuilt() - layouts;

        clock.restart();
        screen.list->scrollToBottom();
        untilPainted(screen.watch);
        endFrame.push_back(clock.elapsed().first);
        endFrameCpu.push_back(clock.elapsed().second);
        layoutsAtEnd = message_layout::textLayoutsBuilt() - layouts;
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();

        // A poll with the same messages, decoded anew (no data shared with the list shown).
        const QJsonArray again = fromNetwork(list);
        const int paintsBefore = screen.watch.paints;
        const int signalsBefore = screen.watch.signalCount;
        clock.restart();
        screen.list->setMessages(again, context);
        unchanged.push_back(clock.elapsed().first);
        unchangedCpu.push_back(clock.elapsed().second);
        // A new list whose elements are those decoded before (a repeated answer is decoded once).
        QJsonArray rebuilt;
        for (const QJsonValue element : answer)
            rebuilt.append(element);
        clock.restart();
        screen.list->setMessages(rebuilt, context);
        unchangedElements.push_back(clock.elapsed().first);
        clock.restart();
        screen.list->setMessages(answer, context);
        unchangedShared.push_back(clock.elapsed().first);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        pollSignals = screen.watch.signalCount - signalsBefore;
        pollPaints = screen.watch.paints - paintsBefore;

        // One new message at the end, with the view at the end.
        QJsonArray grown = fromNetwork(list);
        grown.append(QJsonObject{{"id", kMessages + 1}, {"sender_type", "visitor"}, {"body", words(12, 3)}});
        const quint64 layoutsBeforeAppend = message_layout::textLayoutsBuilt();
        const int signalsBeforeAppend = screen.watch.signalCount;
        clock.restart();
        screen.list->setMessages(grown, context);
        screen.list->scrollToBottom();
        untilPainted(screen.watch);
        appended.push_back(clock.elapsed().first);
        appendedCpu.push_back(clock.elapsed().second);
        layoutsForAppend = message_layout::textLayoutsBuilt() - layoutsBeforeAppend;
        appendSignals = screen.watch.signalCount - signalsBeforeAppend;
    }
    std::printf("milliseconds: wall clock / UI thread processor time\n");
    std::printf("open to first painted frame:        %7.2f / %7.2f (%llu text layouts)\n", median(firstFrame),
                median(firstFrameCpu), static_cast<unsigned long long>(layoutsAtOpen));
    std::printf("then to the frame at the end:       %7.2f / %7.2f (%llu text layouts in all)\n",
                median(endFrame), median(endFrameCpu), static_cast<unsigned long long>(layoutsAtEnd));
    std::printf("unchanged poll, decoded anew:       %7.3f / %7.3f, %d model signals, %d repaints\n",
                median(unchanged), median(unchangedCpu), pollSignals, pollPaints);
    std::printf("unchanged poll, elements shared:    %7.3f\n", median(unchangedElements));
    std::printf("unchanged poll, same list object:   %7.3f\n", median(unchangedShared));
    std::printf("one new message, shown at the end:  %7.2f / %7.2f, %d model signal, %llu text layouts\n",
                median(appended), median(appendedCpu), appendSignals,
                static_cast<unsigned long long>(layoutsForAppend));

    // Every row laid out: a list scrolled from the end to the top.
    Window screen;
    screen.list->setMessages(fromNetwork(list), context);
    untilPainted(screen.watch);
    const long residentOpen = residentKb();
    screen.list->scrollToBottom();
    for (int value = screen.list->verticalScrollBar()->maximum(); value > 0; value -= 600) {
        screen.list->verticalScrollBar()->setValue(value);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::printf(
        "resident memory: %ld MB before, %ld MB with the list open, %ld MB after scrolling through it\n",
        residentBefore / 1024, residentOpen / 1024, residentKb() / 1024);
    if (argc < 2 || QByteArray(argv[1]) != "short")
        longMessages(context);
    return 0;
}
