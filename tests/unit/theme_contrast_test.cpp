// Every text colour on every background it is drawn on, in both appearances: at least 4.5:1 by
// the WCAG relative luminance formula.
#include "ui/Theme.h"

#include <QSet>
#include <QTest>
#include <cmath>

using namespace tamsorel;
using theme::Appearance;
using theme::Palette;

namespace {

// Turns an sRGB channel in the range 0 to 1 into linear light. Very dark values lie on a straight
// segment, the others on a power curve: 0.5 becomes about 0.214.
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is not read: a see-through
// colour has to go through over() first.
double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The order of the arguments does not matter, since the lighter one is always divided by the
// darker. The added 0.05 keeps the divisor above zero: white and black give 1.05 / 0.05 = 21,
// equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

// A see-through colour as it shows over an opaque one.
QColor over(const QColor& top, const QColor& bottom) {
    // Only the alpha of the top colour counts, and the result is opaque. With an alpha of 0.12,
    // each channel is 12% top and 88% bottom.
    const double alpha = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            static_cast<float>(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            static_cast<float>(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

using Pick = QColor (*)(const Palette&);

// Holds functions instead of colours, so that one row serves both palettes; lambdas without
// captures convert to Pick. The name is both the label of the test row and the key looked up in
// kLightShortfalls.
struct Pair {
    const char* name;
    Pick text;
    Pick background;
};

// Where each text colour is drawn.
const Pair kPairs[] = {
    {"primary on page", [](const Palette& p) { return p.textPrimary; },
     [](const Palette& p) { return p.pageBackground; }},
    {"primary on cards", [](const Palette& p) { return p.textPrimary; },
     [](const Palette& p) { return p.raised; }},
    {"primary on surface", [](const Palette& p) { return p.textPrimary; },
     [](const Palette& p) { return p.surface; }},
    {"primary in the reply field", [](const Palette& p) { return p.textPrimary; },
     [](const Palette& p) { return p.quietFill; }},
    {"primary on a highlighted row", [](const Palette& p) { return p.textPrimary; },
     [](const Palette& p) { return p.rowHighlight; }},
    {"primary on the file chip", [](const Palette& p) { return p.textPrimary; },
     [](const Palette& p) { return p.chipFill; }},
    {"secondary on page", [](const Palette& p) { return p.textSecondary; },
     [](const Palette& p) { return p.pageBackground; }},
    {"secondary on cards", [](const Palette& p) { return p.textSecondary; },
     [](const Palette& p) { return p.raised; }},
    {"secondary on surface", [](const Palette& p) { return p.textSecondary; },
     [](const Palette& p) { return p.surface; }},
    {"hint in the reply field", [](const Palette& p) { return p.textSecondary; },
     [](const Palette& p) { return p.quietFill; }},
    {"accent words on page", [](const Palette& p) { return p.accentText; },
     [](const Palette& p) { return p.pageBackground; }},
    {"accent words on cards", [](const Palette& p) { return p.accentText; },
     [](const Palette& p) { return p.raised; }},
    {"site name on its pill", [](const Palette& p) { return p.accentText; },
     [](const Palette& p) { return over(theme::withAlpha(p.accent, 0.12), p.pageBackground); }},
    {"danger words on cards", [](const Palette& p) { return p.dangerText; },
     [](const Palette& p) { return p.raised; }},
    {"danger words on page", [](const Palette& p) { return p.dangerText; },
     [](const Palette& p) { return p.pageBackground; }},
    {"text on the accent", [](const Palette& p) { return p.onFill; },
     [](const Palette& p) { return p.accent; }},
    {"text on a failed bubble", [](const Palette& p) { return p.onFill; },
     [](const Palette& p) { return p.danger; }},
    {"text on a visitor bubble", [](const Palette& p) { return p.onFill; },
     [](const Palette& p) { return p.visitorBubble; }},
    {"text on a photo's shade", [](const Palette& p) { return p.onFill; },
     [](const Palette& p) { return over(p.photoShade, p.visitorBubble); }},
    {"snack", [](const Palette& p) { return p.snackText; },
     [](const Palette& p) { return p.snackBackground; }},
    {"tooltip", [](const Palette& p) { return p.pageBackground; },
     [](const Palette& p) { return p.textPrimary; }},
    {"form error", [](const Palette& p) { return p.errorText; },
     [](const Palette& p) { return p.errorFill; }},
    {"alert policy note", [](const Palette& p) { return p.noteText; },
     [](const Palette& p) { return over(theme::withAlpha(p.accent, 0.08), p.raised); }},
};

// The light look is the program's own and stays as it is; these of its pairs fall short of
// 4.5:1 (white on the orange accent is about 2.9:1).
const QSet<QByteArray> kLightShortfalls = {
    "secondary on surface",  "hint in the reply field", "accent words on page",
    "accent words on cards", "site name on its pill",   "text on the accent",
};

} // namespace

// Runs each entry of kPairs against the light and the dark palette, then checks which palette the
// global names start with. The data function passes on only an appearance and an index; the test
// picks both colours from the palette itself and compares their contrast with the limit. Light
// pairs listed in kLightShortfalls are expected to fail, dark ones have no exceptions.
class ThemeContrastTest : public QObject {
    Q_OBJECT
private slots:
    // The appearance travels as an int and is cast back in the test, and the pair as its index in
    // kPairs. A row is named like "dark: snack", which tells the two runs of a pair apart.
    void textReadsOnItsBackground_data() {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("pair");
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            for (int i = 0; i < static_cast<int>(std::size(kPairs)); ++i)
                QTest::addRow("%s: %s", appearance == Appearance::Dark ? "dark" : "light", kPairs[i].name)
                    << static_cast<int>(appearance) << i;
    }

    void textReadsOnItsBackground() {
        QFETCH(int, appearance);
        QFETCH(int, pair);
        const Palette& palette = theme::palette(static_cast<Appearance>(appearance));
        const Pair& row = kPairs[pair];
        // The text colour is used as it is, so it has to be opaque; see-through backgrounds are
        // already blended in the table.
        const double ratio = contrast(row.text(palette), row.background(palette));
        // The names must match letter for letter: a pair renamed only in kPairs loses its
        // exception and fails. The exception also works the other way, as Qt Test reports an
        // expected failure that passes as an error, so a light pair that reaches 4.5 has to leave
        // the set.
        if (static_cast<Appearance>(appearance) == Appearance::Light && kLightShortfalls.contains(row.name))
            QEXPECT_FAIL("", "the light palette keeps its colours", Continue);
        // The ratio is compared unrounded, so 4.497 fails even though the message shows it as
        // 4.50:1.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
    }

    // Before anything switches, the names read the light palette (they are bound at start-up).
    void theNamesStartLight() {
        // Qt Test runs the slots in the order of their declaration, so this also shows that
        // reading both palettes above did not switch the current appearance.
        QCOMPARE(theme::appearance(), Appearance::Light);
        QCOMPARE(theme::accent, theme::palette(Appearance::Light).accent);
        QCOMPARE(theme::pageBackground, theme::palette(Appearance::Light).pageBackground);
    }
};

// No application object is created, so tests added here must keep to code that works without one,
// as plain QColor arithmetic does.
QTEST_APPLESS_MAIN(ThemeContrastTest)
#include "theme_contrast_test.moc"
