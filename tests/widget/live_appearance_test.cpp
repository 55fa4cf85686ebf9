// A change of appearance reaches what is already on screen: the painted message list takes the
// dark surface at once, under the root's style sheet as in the program.
#include "chat/messages/MessageList.h"
#include "ui/Theme.h"

#include <QTest>

using namespace tamsorel;

class LiveAppearanceTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { theme::setAppearance(theme::Appearance::Light); }

    void theMessageListTakesTheDarkSurface() {
        QWidget root;
        theme::followStyleSheet(&root, [] { return theme::styleSheet(); });
        auto* list = new MessageList(&root);
        list->resize(300, 300);
        root.resize(300, 300);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const auto middle = [&root] { return root.grab().toImage().pixelColor(150, 150); };
        QCOMPARE(middle(), theme::palette(theme::Appearance::Light).surface);

        theme::setAppearance(theme::Appearance::Dark);
        QCOMPARE(middle(), theme::palette(theme::Appearance::Dark).surface);
        theme::setAppearance(theme::Appearance::Light);
        QCOMPARE(middle(), theme::palette(theme::Appearance::Light).surface);
    }
};

QTEST_MAIN(LiveAppearanceTest)
#include "live_appearance_test.moc"
