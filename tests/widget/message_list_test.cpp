// The message list on screen: polls that bring nothing repaint nothing, appended rows keep the
// scroll position and are the only ones laid out, bubbles follow the window's width, text is
// selectable and copyable, links and attachments open what they should.
#include "chat/ChatAttachmentView.h"
#include "chat/ChatImages.h"
#include "chat/Lightbox.h"
#include "chat/MessageDelegate.h"
#include "chat/MessageLayout.h"
#include "chat/MessageList.h"
#include "chat/MessageModel.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tamsorel;

namespace {

QJsonObject message(int id, const QString& sender, const QString& body) {
    return QJsonObject{{"id", id}, {"sender_type", sender}, {"body", body}};
}

// A conversation of `count` messages of changing length, with a system line now and then.
QJsonArray conversation(int count) {
    QJsonArray list;
    for (int i = 1; i <= count; ++i) {
        if (i % 17 == 0)
            list.append(message(i, "system", QStringLiteral("Visitor navigated to /page/%1").arg(i)));
        else
            list.append(message(i, i % 3 ? "visitor" : "agent",
                                QStringLiteral("Message %1 ").arg(i) +
                                    QString(QStringLiteral("words ")).repeated(i % 40)));
    }
    return list;
}

// The same list as the service would send it again: equal, but sharing no data.
QJsonArray copyOf(const QJsonArray& list) {
    return QJsonDocument::fromJson(QJsonDocument(list).toJson()).array();
}

QByteArray pngBytes(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0x3b, 0x82, 0xf6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG header that claims a picture of `side` × `side` pixels.
QByteArray pngClaiming(quint32 side) {
    QByteArray bytes = pngBytes(QSize(2, 2));
    QByteArray header = bytes.mid(12, 17); // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<char>((side >> (24 - 8 * i)) & 0xFF);
        header[8 + i] = static_cast<char>((side >> (24 - 8 * i)) & 0xFF);
    }
    const quint32 crc = crc32(header);
    bytes.replace(12, 17, header);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Writes down the addresses that reach the system opener instead of opening them.
class OpenerRecorder : public QObject {
    Q_OBJECT
public:
    OpenerRecorder() {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenerRecorder() override {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// A list in a window of its own, wider than the list, as in the wide layout.
struct Screen {
    explicit Screen(QSize windowSize = {1200, 800}, int listWidth = 700) {
        window.resize(windowSize);
        auto* central = new QWidget;
        auto* row = new QHBoxLayout(central);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        list = new MessageList;
        list->setFixedWidth(listWidth);
        row->addWidget(list);
        window.setCentralWidget(central);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void show(const QJsonArray& messages) {
        list->setMessages(messages, context);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    int rowOf(int id) const {
        const MessageModel* model = list->messageModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->row(row).record.value("id").toInt() == id)
                return row;
        }
        return -1;
    }
    message_layout::Geometry geometryOf(int id) const {
        const int row = rowOf(id);
        const QRect item = list->visualRect(list->messageModel()->index(row));
        const QRect area =
            MessageDelegate::rowArea(row, QRect(0, item.top(), list->viewport()->width(), item.height()));
        return message_layout::geometryOf(list->messageModel()->row(row), area);
    }
    QWidget* viewport() const { return list->viewport(); }

    QMainWindow window;
    MessageList* list = nullptr;
    MessageListContext context{"Maria", "", QColor(0x22, 0x88, 0x66), ""};
};

} // namespace

class MessageListTest : public QObject {
    Q_OBJECT

private slots:
    // A poll that brings the same messages changes nothing: no model signal, no repaint.
    void unchangedPollRepaintsNothing() {
        Screen screen;
        const QJsonArray list = conversation(300);
        screen.show(list);
        screen.list->scrollToBottom();
        Screen::settle();
        QTest::qWait(50);

        PaintCounter paints(screen.viewport());
        int signalCount = 0;
        const QAbstractItemModel* model = screen.list->messageModel();
        connect(model, &QAbstractItemModel::dataChanged, this, [&] { ++signalCount; });
        connect(model, &QAbstractItemModel::rowsInserted, this, [&] { ++signalCount; });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [&] { ++signalCount; });
        connect(model, &QAbstractItemModel::modelReset, this, [&] { ++signalCount; });
        connect(model, &QAbstractItemModel::layoutChanged, this, [&] { ++signalCount; });
        const quint64 layoutsBefore = message_layout::textLayoutsBuilt();
        for (int poll = 0; poll < 3; ++poll) {
            screen.list->setMessages(copyOf(list), screen.context);
            Screen::settle();
        }
        QTest::qWait(30);
        QCOMPARE(signalCount, 0);
        QCOMPARE(paints.count, 0);
        QCOMPARE(message_layout::textLayoutsBuilt(), layoutsBefore);
    }

    // A new message below keeps what the agent is reading where it is, and only that message
    // is laid out; the jump to the end is the caller's.
    void appendKeepsScrollPositionAndLaysOutOnlyTheNewRow() {
        Screen screen;
        QJsonArray list = conversation(400);
        screen.show(list);
        screen.list->scrollToBottom();
        Screen::settle();
        QScrollBar* bar = screen.list->verticalScrollBar();
        bar->setValue(bar->maximum() - 900);
        Screen::settle();
        const int value = bar->value();
        const int topRow = screen.list->indexAt(QPoint(10, 10)).row();
        const quint64 layoutsBefore = message_layout::textLayoutsBuilt();

        list.append(message(401, "visitor", "A new question"));
        screen.show(list);
        QCOMPARE(bar->value(), value);
        QCOMPARE(screen.list->indexAt(QPoint(10, 10)).row(), topRow);
        QVERIFY(message_layout::textLayoutsBuilt() - layoutsBefore <= 1);

        // At the end, the new message is laid out and the view ends on it.
        screen.list->scrollToBottom();
        Screen::settle();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(message_layout::textLayoutsBuilt() - layoutsBefore, quint64(1));
        const QRect last = screen.list->visualRect(screen.list->messageModel()->index(400));
        QVERIFY(last.bottom() < screen.viewport()->height());
        QVERIFY(last.top() >= 0);
    }

    // Rows get their real height as they come into view without moving what is on screen.
    void scrollingUpKeepsTheRowsInView() {
        Screen screen;
        screen.show(conversation(1000));
        screen.list->scrollToBottom();
        Screen::settle();
        QScrollBar* bar = screen.list->verticalScrollBar();
        for (int step = 0; step < 30; ++step) {
            const int row = screen.list->indexAt(QPoint(10, screen.viewport()->height() / 2)).row();
            const int top = screen.list->visualRect(screen.list->messageModel()->index(row)).top();
            bar->setValue(bar->value() - 350);
            Screen::settle();
            const int after = screen.list->visualRect(screen.list->messageModel()->index(row)).top();
            QVERIFY2(
                std::abs(after - (top + 350)) <= 1 || bar->value() == 0,
                qPrintable(QStringLiteral("row %1 moved from %2 to %3").arg(row).arg(top + 350).arg(after)));
        }
    }

    // The bubble is at most 42 % of the window's width, not of the list's.
    void bubbleWidthFollowsTheWindow() {
        Screen screen({1600, 800}, 900);
        const QString longText = QString(QStringLiteral("order 4411 is late ")).repeated(30);
        screen.show(QJsonArray{message(1, "visitor", longText), message(2, "agent", "ok")});
        // Wrapped text: as wide as its widest line, which nearly fills 42 % of 1,600.
        QVERIFY(screen.geometryOf(1).content.width() <= 672);
        QVERIFY(screen.geometryOf(1).content.width() > 620);
        screen.window.resize(1000, 800);
        Screen::settle();
        QVERIFY(screen.geometryOf(1).content.width() <= 420);
        QVERIFY(screen.geometryOf(1).content.width() > 370);
        // A short message is as wide as its text.
        QVERIFY(screen.geometryOf(2).content.width() < 80);
        QVERIFY(screen.geometryOf(2).content.right() > screen.geometryOf(1).content.right());
    }

    void selectAndCopy() {
        Screen screen;
        screen.show(QJsonArray{message(1, "visitor", "My order number is 4411-ZX, please check")});
        const message_layout::Geometry geometry = screen.geometryOf(1);
        const MessageRow& row = screen.list->messageModel()->row(0);
        const QTextLine line = row.text->lineAt(0);
        const int start = static_cast<int>(row.shownText.indexOf("4411"));
        const QPoint onNumber =
            (geometry.text + QPointF(line.cursorToX(start + 1), line.y() + line.height() / 2)).toPoint();
        QTest::mouseDClick(screen.viewport(), Qt::LeftButton, {}, onNumber);
        QCOMPARE(screen.list->selectedText(), QStringLiteral("4411"));

        // A drag selects from the press to the release.
        const QPoint from = (geometry.text + QPointF(line.cursorToX(start), line.y() + 5)).toPoint();
        const QPoint to = (geometry.text + QPointF(line.cursorToX(start + 10), line.y() + 5)).toPoint();
        QTest::mousePress(screen.viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, screen.viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(screen.viewport(), &move);
        QTest::mouseRelease(screen.viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(screen.list->selectedText(), QStringLiteral("4411-ZX, p"));

        QGuiApplication::clipboard()->clear();
        QTest::keySequence(screen.list, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("4411-ZX, p"));

        // A click elsewhere ends the selection.
        QTest::mouseClick(screen.viewport(), Qt::LeftButton, {}, QPoint(5, screen.viewport()->height() - 5));
        QCOMPARE(screen.list->selectedText(), QString());
    }

    // Links in a message open in the browser; a tap on an attachment does what it shows.
    void taps_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("target"); // "link" or "attachment"
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("viewer");
        QTest::newRow("link in the text") << message(1, "visitor", "see https://shop.test/o/17. thanks")
                                          << "link" << QStringList{"https://shop.test/o/17"} << false;
        QTest::newRow("file with an address")
            << QJsonObject{{"id", 1},
                           {"sender_type", "visitor"},
                           {"attachment",
                            QJsonObject{{"name", "terms.pdf"}, {"url", "https://cdn.test/terms.pdf"}}}}
            << "attachment" << QStringList{"https://cdn.test/terms.pdf"} << false;
        QTest::newRow("file without address does nothing")
            << QJsonObject{{"id", 1},
                           {"sender_type", "visitor"},
                           {"attachment", QJsonObject{{"name", "terms.pdf"}, {"url", ""}}}}
            << "attachment" << QStringList{} << false;
        QTest::newRow("picture being sent opens the viewer")
            << QJsonObject{{"id", "local_1"},
                           {"sender_type", "agent"},
                           {"_local", true},
                           {"_pending", true},
                           {"attachment",
                            QJsonObject{{"kind", "image"},
                                        {"name", "shot.png"},
                                        {"url", ""},
                                        {"_local_bytes", chat_images::localBytesValue(pngBytes({64, 48}))}}}}
            << "attachment" << QStringList{} << true;
    }
    void taps() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, target);
        OpenerRecorder recorder;
        Screen screen;
        screen.show(QJsonArray{record});
        QSignalSpy opens(screen.list, &MessageList::pictureOpened);
        const MessageRow& row = screen.list->messageModel()->row(0);
        const message_layout::Geometry geometry = screen.geometryOf(record.value("id").toInt());
        QPoint at = geometry.attachment.center().toPoint();
        if (target == QLatin1String("link")) {
            const QTextLine line = row.text->lineAt(0);
            at = (geometry.text +
                  QPointF(line.cursorToX(row.links.at(0).start + 3), line.y() + line.height() / 2))
                     .toPoint();
        }
        QTest::mouseClick(screen.viewport(), Qt::LeftButton, {}, at);
        QTEST(recorder.opened, "opened");
        QFETCH(bool, viewer);
        QCOMPARE(opens.count(), viewer ? 1 : 0);
        auto* lightbox = screen.window.findChild<Lightbox*>();
        QCOMPARE(lightbox != nullptr, viewer);
        if (lightbox) {
            QVERIFY(!lightbox->failed());
            QCOMPARE(lightbox->geometry(), screen.window.rect());
            QTest::keyClick(lightbox, Qt::Key_Plus);
            QVERIFY(lightbox->zoom() > 1);
            QTest::keyClick(lightbox, Qt::Key_Escape);
            QTRY_VERIFY(!screen.window.findChild<Lightbox*>());
        }
    }

    // A picture whose header claims 50,000 × 50,000 pixels is shown broken, never allocated.
    void hugePictureIsBroken() {
        QVERIFY(!ChatAttachmentView::decodeLimited(pngClaiming(50'000)).has_value());
        QVERIFY(ChatAttachmentView::decodeLimited(pngBytes({30, 20})).has_value());
        Screen screen;
        screen.show(QJsonArray{
            QJsonObject{{"id", 1},
                        {"sender_type", "agent"},
                        {"attachment",
                         QJsonObject{{"kind", "image"},
                                     {"name", "huge.png"},
                                     {"url", ""},
                                     {"_local_bytes", chat_images::localBytesValue(pngClaiming(50'000))}}}}});
        QCOMPARE(screen.geometryOf(1).attachment.size(), ChatAttachmentView::kBroken);
    }
};

QTEST_MAIN(MessageListTest)
#include "message_list_test.moc"
