// "Same as the system" against a desktop portal of our own on a private session bus: the
// colour scheme read at start and each change the portal announces switch the palette live.
#include "platform/MemoryPreferences.h"
#include "platform/Platform.h"
#include "platform/PortalAppearance.h"
#include "ui/AppearanceChoice.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace tamsorel;

namespace {

bool onBus() {
    return qEnvironmentVariableIsSet("TAMSOREL_TEST_SESSION_BUS") &&
           QDBusConnection::sessionBus().isConnected();
}

// The portal's settings interface with one setting, on a connection of its own.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(uint scheme)
        : scheme(scheme)
        , bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))) {
        bus.registerObject(QString::fromLatin1(PortalAppearance::kPath), this,
                           QDBusConnection::ExportAllSlots);
        bus.registerService(QString::fromLatin1(PortalAppearance::kService));
        // The program's own connection sees the portal before it starts listening to it.
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QString::fromLatin1(PortalAppearance::kService)));
    }
    ~FakePortal() override {
        bus.unregisterService(QString::fromLatin1(PortalAppearance::kService));
        bus.unregisterObject(QString::fromLatin1(PortalAppearance::kPath));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void change(uint value) {
        scheme = value;
        announce(QString::fromLatin1(PortalAppearance::kKey), value);
    }

    void announce(const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalAppearance::kPath),
                                                         QString::fromLatin1(PortalAppearance::kInterface),
                                                         QStringLiteral("SettingChanged"));
        signal << QString::fromLatin1(PortalAppearance::kNamespace) << key
               << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
    }

    int reads = 0;

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        ++reads;
        if (group != QLatin1String(PortalAppearance::kNamespace) ||
            key != QLatin1String(PortalAppearance::kKey))
            return QDBusVariant(QString());
        return QDBusVariant(scheme);
    }

private:
    uint scheme;
    QDBusConnection bus;
};

} // namespace

class SessionBusAppearanceTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!onBus())
            QSKIP("needs a private session bus (tests/support/with-session-bus.sh)");
        Platform::installPreferences(std::make_unique<MemoryPreferences>());
    }

    void cleanup() {
        Platform::installSystemAppearance(nullptr);
        appearance::start();
        theme::setAppearance(theme::Appearance::Light);
    }

    void sameAsTheSystemFollowsThePortal() {
        FakePortal portal(1);
        QLabel label;
        theme::followStyleSheet(
            &label, [] { return QStringLiteral("color: %1;").arg(theme::hex(theme::textPrimary)); });
        const QString lightText = theme::hex(theme::palette(theme::Appearance::Light).textPrimary);
        const QString darkText = theme::hex(theme::palette(theme::Appearance::Dark).textPrimary);

        Platform::installSystemAppearance(std::make_unique<PortalAppearance>());
        appearance::start();
        appearance::choose(appearance::Choice::System);
        // The scheme read at start: dark.
        QTRY_COMPARE(theme::appearance(), theme::Appearance::Dark);
        QCOMPARE(portal.reads, 1);
        QCOMPARE(theme::hex(theme::textPrimary), darkText);
        QVERIFY(label.styleSheet().contains(darkText));
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 theme::palette(theme::Appearance::Dark).pageBackground);

        // The desktop goes light (0: no preference) and dark again, live.
        portal.change(0);
        QTRY_COMPARE(theme::appearance(), theme::Appearance::Light);
        QVERIFY(label.styleSheet().contains(lightText));
        portal.change(1);
        QTRY_COMPARE(theme::appearance(), theme::Appearance::Dark);

        // An explicit choice holds whatever the desktop says, and is kept.
        appearance::choose(appearance::Choice::Light);
        QCOMPARE(theme::appearance(), theme::Appearance::Light);
        QCOMPARE(Platform::preferences().text(appearance::kPreferenceKey), QStringLiteral("light"));
        QSignalSpy heard(&Platform::systemAppearance(), &SystemAppearance::changed);
        portal.change(0);
        portal.change(1);
        QTRY_COMPARE(heard.count(), 2);
        QCOMPARE(theme::appearance(), theme::Appearance::Light);
    }

    // Another setting's change is not the colour scheme; a value that is not a number is no
    // preference, which is light.
    void otherSettingsAndOddValues() {
        FakePortal portal(1);
        PortalAppearance system;
        QTRY_VERIFY(system.prefersDark());
        QSignalSpy heard(&system, &SystemAppearance::changed);
        portal.announce(QStringLiteral("accent-color"), 0u);
        portal.change(1);
        portal.announce(QString::fromLatin1(PortalAppearance::kKey), QStringLiteral("dark"));
        QTRY_VERIFY(!system.prefersDark());
        QCOMPARE(heard.count(), 1);
    }
};

QTEST_MAIN(SessionBusAppearanceTest)
#include "session_bus_appearance_test.moc"
