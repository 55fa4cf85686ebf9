// The message list on screen: polls that bring nothing repaint nothing, appended rows keep the
// scroll position and are the only ones laid out, bubbles follow the window's width, text is
// selectable and copyable, links and attachments open what they should.
#include "chat/ChatImages.h"
#include "chat/messages/ChatAttachmentView.h"
#include "chat/messages/Lightbox.h"
#include "chat/messages/MessageDelegate.h"
#include "chat/messages/MessageLayout.h"
#include "chat/messages/MessageList.h"
#include "chat/messages/MessageModel.h"
#include "chat/messages/MessageTime.h"
#include "support/PaintCounter.h"
#include "support/Pictures.h"
#include "support/TestHttpServer.h"
#include "ui/DecodePicture.h"
#include "ui/ImageLoader.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace tamsorel;
using tamsorel::test::PaintCounter;
using tamsorel::test::TestHttpServer;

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
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    }

    // A poll that brings the same messages changes nothing: no model signal, no repaint.
    void unchangedPollRepaintsNothing() {
        Screen screen;
        const QJsonArray list = conversation(300);
        screen.show(list);
        screen.list->scrollToBottom();
        Screen::settle();
        QTest::qWait(50);

        PaintCounter counter(PaintCounter::Only{screen.viewport()});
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
        QCOMPARE(counter.paints, 0);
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

    // A picture that turns out broken takes the smaller box, and its row closes up around it;
    // every row in view has exactly the height of its content.
    void rowsFitTheirContentAfterPicturesSettle() {
        Screen screen;
        QJsonArray list;
        for (int i = 1; i <= 6; ++i) {
            list.append(
                message(i, i % 2 ? "visitor" : "agent", QStringLiteral("before the picture %1").arg(i)));
            // Nothing listens on the discard port: the download fails at once, on this machine.
            list.append(QJsonObject{{"id", 100 + i},
                                    {"sender_type", "visitor"},
                                    {"body", QStringLiteral("http://127.0.0.1:9/storage/p%1.png").arg(i)}});
        }
        screen.show(list);
        screen.list->scrollToBottom();
        QTRY_COMPARE(screen.list->messageModel()->row(11).attachmentSize, ChatAttachmentView::kBroken);
        Screen::settle();
        const MessageModel* model = screen.list->messageModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QRect item = screen.list->visualRect(model->index(row));
            if (item.bottom() < 0 || item.top() > screen.viewport()->height() ||
                !model->row(row).laidOutFor || row + 1 == model->rowCount())
                continue;
            // The view places rows by the heights of its last layout.
            const int next = screen.list->visualRect(model->index(row + 1)).top();
            QCOMPARE(next - item.top(), model->row(row).height + (row == 0 ? message_layout::kListTop : 0));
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
        const QTextLine line = row.pieces.front().layout->lineAt(0);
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
            const QTextLine line = row.pieces.front().layout->lineAt(0);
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
        QVERIFY(decodePicture(pngClaiming(50'000), DrawnSize{{480, 360}, DrawnSize::Fit::Cover}).isNull());
        QVERIFY(!decodePicture(pngBytes({30, 20})).isNull());
        Screen screen;
        screen.show(QJsonArray{
            QJsonObject{{"id", 1},
                        {"sender_type", "agent"},
                        {"attachment",
                         QJsonObject{{"kind", "image"},
                                     {"name", "huge.png"},
                                     {"url", ""},
                                     {"_local_bytes", chat_images::localBytesValue(pngClaiming(50'000))}}}}});
        QTRY_COMPARE(screen.geometryOf(1).attachment.size(), ChatAttachmentView::kBroken);
    }

    // Phone photos of 12 and 48 megapixels show in the bubble and in the viewer, zoom in to
    // more pixels, and are never decoded on the window's thread.
    void phonePhotosShowInTheBubbleAndTheViewer_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("12 MP") << test::k12Megapixels;
        QTest::newRow("48 MP") << test::k48Megapixels;
    }
    void phonePhotosShowInTheBubbleAndTheViewer() {
        QFETCH(QSize, size);
        TestHttpServer server;
        server.setFallback(
            TestHttpServer::Reply{.body = test::phonePhotoJpeg(size), .contentType = "image/jpeg"});
        const int decodedHere = picturesDecodedOnMainThread();
        Screen screen;
        const QString url = server.baseUrl() + QStringLiteral("/storage/IMG_%1.jpg").arg(size.width());
        screen.show(QJsonArray{
            message(1, "visitor", "from my phone"),
            QJsonObject{
                {"id", 2},
                {"sender_type", "visitor"},
                {"attachment", QJsonObject{{"kind", "image"}, {"name", "IMG_0001.jpg"}, {"url", url}}}}});
        MessageRow& row = screen.list->messageModel()->row(1);
        QTRY_COMPARE(ChatAttachmentView::shownOf(row, *row.content().attachment),
                     ChatAttachmentView::Shown::Picture);
        QTRY_COMPARE(screen.geometryOf(2).attachment.size(), ChatAttachmentView::kPicture);

        QTest::mouseClick(screen.viewport(), Qt::LeftButton, {},
                          screen.geometryOf(2).attachment.center().toPoint());
        auto* viewer = screen.window.findChild<Lightbox*>();
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->ready());
        // At most the screen's pixels (the window here is larger than the test screen).
        const qreal scale = viewer->devicePixelRatioF();
        const QSize room = viewer->screen()->size().expandedTo(viewer->size()) * scale;
        const QSize fitted = viewer->shownPixels();
        QVERIFY2(fitted.width() <= room.width() && fitted.height() <= room.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(fitted.width()).arg(fitted.height())));
        QVERIFY(fitted.width() == room.width() || fitted.height() == room.height());
        for (int step = 0; step < 4; ++step)
            QTest::keyClick(viewer, Qt::Key_Plus);
        QTRY_VERIFY(viewer->shownPixels().width() > fitted.width() * 2);
        QVERIFY(!viewer->failed());
        QTest::keyClick(viewer, Qt::Key_Escape);
        QCOMPARE(picturesDecodedOnMainThread(), decodedHere);
    }

    // One message of a million characters without a space: the first piece is laid out with
    // "Show more" under it; a click lays out the rest a piece per pass. Long stretches get a
    // place to break a line, never inside a character, and copying gives the text as sent.
    void longMessageIsLaidOutInPieces_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("length");
        QTest::newRow("letters and digits, 1,000,000")
            << QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz") << 1'000'000;
        QTest::newRow("emoji (surrogate pairs)")
            << QStringLiteral("\U0001F600\U0001F44D\U0001F3FD") << 40'000;
        QTest::newRow("letters with marks") << QStringLiteral("e\u0301a\u0308") << 40'000;
    }
    void longMessageIsLaidOutInPieces() {
        QFETCH(QString, unit);
        QFETCH(int, length);
        QString body;
        while (body.size() < length)
            body += unit;
        Screen screen;
        screen.show(QJsonArray{message(1, "visitor", "before"), message(2, "visitor", body),
                               message(3, "agent", "after")});
        screen.list->scrollToBottom();
        Screen::settle();
        MessageRow& row = screen.list->messageModel()->row(1);
        QTRY_VERIFY(row.laidOutFor.has_value());
        QCOMPARE(row.pieces.size(), std::size_t(1));
        QVERIFY(message_layout::laidOutLength(row) <= message_layout::kTextPiece);
        QVERIFY(row.offersMore());
        QCOMPARE(message_layout::textBetween(row, 0, static_cast<int>(row.shownText.size())), body);
        int run = 0;
        for (qsizetype i = 0; i < row.shownText.size(); ++i) {
            const QChar c = row.shownText.at(i);
            if (c == QChar(0x200B)) {
                QVERIFY(!row.shownText.at(i + 1).isLowSurrogate() && !row.shownText.at(i + 1).isMark());
                run = 0;
            } else {
                QVERIFY2(++run <= message_layout::kUnbrokenRun + 4, qPrintable(QString::number(i)));
            }
        }

        // "Show more", as the agent clicks it.
        const int rowIndex = screen.rowOf(2);
        screen.list->scrollTo(screen.list->messageModel()->index(rowIndex), QAbstractItemView::PositionAtTop);
        Screen::settle();
        const QRectF more = screen.geometryOf(2).showMore;
        QVERIFY(!more.isEmpty());
        QTest::mouseClick(screen.viewport(), Qt::LeftButton, {}, more.center().toPoint());
        QTRY_VERIFY(!row.piecesPending());
        QVERIFY(row.pieces.size() > 1);
        QVERIFY(!row.offersMore());
        QVERIFY(screen.geometryOf(2).showMore.isEmpty());
        // The whole text, unless it is taller than a row can be: then as much as fits, and a
        // word that the rest is not shown.
        QCOMPARE(message_layout::laidOutLength(row) == row.shownText.size(), !row.cutShort);
        QCOMPARE(!screen.geometryOf(2).restNotShown.isEmpty(), row.cutShort);
        QCOMPARE(row.cutShort, length == 1'000'000);
        Screen::settle();
        QCOMPARE(screen.list->visualRect(screen.list->messageModel()->index(rowIndex)).height(), row.height);
    }

    // A separator stands above the first message of each day; the time a message was written
    // shows when the pointer rests on it.
    void daySeparatorsAndTimeOnHover() {
        Screen screen;
        const QDate today = QDate::currentDate();
        const auto at = [](QDate day, const char* time) {
            return QDateTime(day, QTime::fromString(QLatin1String(time))).toString(Qt::ISODate);
        };
        QJsonArray list{
            QJsonObject{{"id", 1},
                        {"sender_type", "visitor"},
                        {"body", "hello"},
                        {"created_at", at(today.addDays(-1), "09:05:00")}},
            QJsonObject{{"id", 2},
                        {"sender_type", "agent"},
                        {"body", "hi"},
                        {"created_at", at(today.addDays(-1), "09:06:00")}},
            QJsonObject{{"id", 3},
                        {"sender_type", "visitor"},
                        {"body", "again"},
                        {"created_at", at(today, "14:30:00")}},
            QJsonObject{{"id", 4}, {"sender_type", "system"}, {"body", "no time"}},
        };
        screen.show(list);
        const MessageModel* model = screen.list->messageModel();
        QCOMPARE(model->row(0).dayBreak, true);
        QCOMPARE(model->row(1).dayBreak, false);
        QCOMPARE(model->row(2).dayBreak, true);
        QCOMPARE(model->row(3).dayBreak, false);
        QVERIFY(!screen.geometryOf(3).day.isEmpty());
        QVERIFY(screen.geometryOf(3).day.bottom() <= screen.geometryOf(3).content.top());
        QVERIFY(screen.geometryOf(2).day.isEmpty());

        // A new day's first message arriving later gets its separator.
        list.append(QJsonObject{{"id", 5},
                                {"sender_type", "agent"},
                                {"body", "tomorrow"},
                                {"created_at", at(today.addDays(1), "08:00:00")}});
        screen.show(list);
        QCOMPARE(model->row(4).dayBreak, true);

        const QPoint onBubble = screen.geometryOf(1).content.center().toPoint();
        QHelpEvent hover(QEvent::ToolTip, onBubble, screen.viewport()->mapToGlobal(onBubble));
        QCoreApplication::sendEvent(screen.viewport(), &hover);
        QTRY_COMPARE(QToolTip::text(), message_time::hoverText(QDateTime(today.addDays(-1), QTime(9, 5))));
    }

    // A list opened again goes back to where it was left: the same message at the top.
    void goesBackToWhereItWasLeft() {
        const QJsonArray list = conversation(300);
        MessageList::Place left;
        int topId = 0;
        {
            Screen screen;
            screen.show(list);
            screen.list->scrollToBottom();
            Screen::settle();
            QScrollBar* bar = screen.list->verticalScrollBar();
            bar->setValue(bar->maximum() - 2000);
            Screen::settle();
            const int top = screen.list->indexAt(QPoint(10, 0)).row();
            topId = screen.list->messageModel()->row(top).record.value("id").toInt();
            left = *screen.list->place();
            QVERIFY(!left.atEnd);
        }
        Screen screen;
        screen.list->setMessages(list, screen.context);
        screen.list->goTo(left);
        Screen::settle();
        const int top = screen.list->indexAt(QPoint(10, 0)).row();
        QCOMPARE(screen.list->messageModel()->row(top).record.value("id").toInt(), topId);
        QCOMPARE(-screen.list->visualRect(screen.list->messageModel()->index(top)).top(), left.offset);
        // Left at the end, it opens at the end.
        screen.list->goTo(MessageList::Place{});
        Screen::settle();
        QCOMPARE(screen.list->verticalScrollBar()->value(), screen.list->verticalScrollBar()->maximum());
    }
};

QTEST_MAIN(MessageListTest)
#include "message_list_test.moc"
