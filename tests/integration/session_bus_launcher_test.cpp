// The launcher entry on a real session bus: what a dock hears from the program, from a poll to
// sign-out and the program's end.
#include "platform/DBusLauncherBadge.h"
#include "support/ScriptedShell.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace tamsorel;
using namespace tamsorel::test;

namespace {

// A dock: records every launcher entry update on the bus.
class Dock : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString app;
        qint64 count = -1;
        bool visible = false;
    };

    Dock() {
        QDBusConnection::sessionBus().connect(QString(), QString(), DBusLauncherBadge::kInterface,
                                              QStringLiteral("Update"), this, SLOT(onUpdate(QDBusMessage)));
    }
    QList<Update> updates;

signals:
    void heard();

private slots:
    void onUpdate(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        if (args.size() != 2 || message.signature() != QLatin1String("sa{sv}"))
            return;
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.at(1));
        const QVariant count = properties.value(QStringLiteral("count"));
        updates.append({args.at(0).toString(),
                        count.typeId() == QMetaType::LongLong ? count.toLongLong() : -1,
                        properties.value(QStringLiteral("count-visible")).toBool()});
        emit heard();
    }
};

bool onBus() {
    return qEnvironmentVariableIsSet("TAMSOREL_TEST_SESSION_BUS") &&
           QDBusConnection::sessionBus().isConnected();
}

const QByteArray kThreeUnread = R"({"conversations":[
    {"id":1,"visitor_name":"Ana","status":"open","unread_count":2},
    {"id":2,"visitor_name":"Ben","status":"open","unread_count":"1"},
    {"id":3,"visitor_name":"Cleo","status":"open","unread_count":5},
    {"id":4,"visitor_name":"Dan","status":"closed","unread_count":9}]})";

} // namespace

class SessionBusLauncherTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!onBus())
            QSKIP("needs a private session bus (tests/support/with-session-bus.sh)");
    }

    void theDockHearsTheCountUntilSignOut() {
        Dock dock;
        QCoreApplication::setApplicationName(QStringLiteral("Tamsorel"));
        Platform::installLauncherBadge(
            std::make_unique<DBusLauncherBadge>(QStringLiteral("com.tamsorel.Tamsorel")));
        ScriptedShell f(kThreeUnread);
        QTRY_COMPARE(dock.updates.size(), 1);
        QCOMPARE(dock.updates.last().app, QStringLiteral("application://com.tamsorel.Tamsorel.desktop"));
        QCOMPARE(dock.updates.last().count, 3);
        QVERIFY(dock.updates.last().visible);

        // Reading one lowers it; a poll that says the same sends nothing more.
        f.shell->openConversation(f.shell->conversations().at(0).toObject());
        QTRY_COMPARE(dock.updates.size(), 2);
        QCOMPARE(dock.updates.last().count, 2);

        await(f.shell->logout());
        QTRY_COMPARE(dock.updates.size(), 3);
        QCOMPARE(dock.updates.last().count, 0);
        QVERIFY(!dock.updates.last().visible);
        Platform::installLauncherBadge(nullptr);
    }

    // The program's end takes the number off the icon, and the bus has it before the end.
    void theEndResetsTheEntry() {
        Dock dock;
        auto badge = std::make_unique<DBusLauncherBadge>(QStringLiteral("com.tamsorel.Tamsorel"));
        badge->setCount(4);
        badge->setCount(4);
        badge.reset();
        QTRY_COMPARE(dock.updates.size(), 2);
        QCOMPARE(dock.updates.at(0).count, 4);
        QCOMPARE(dock.updates.at(1).count, 0);
        QVERIFY(!dock.updates.at(1).visible);
    }
};

QTEST_MAIN(SessionBusLauncherTest)
#include "session_bus_launcher_test.moc"
