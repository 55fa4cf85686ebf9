// Typing into the reply field with an answer of 2,000 characters, spell checking on and off: the
// UI thread's CPU time per keystroke (the key, the highlighting, the answers from the checker's
// thread, the field's growth and the repaint), at the end of the text and in its middle. The
// checker's own thread is not counted.
// Prints the median, the 95th percentile and the largest, in ms.
// Usage: spell_typing_bench [KEYSTROKES] [LANGUAGE]   (defaults 300 and en_US)
#include "chat/composer/ComposerRow.h"
#include "chat/composer/SpellWords.h"
#include "platform/SpellChecker.h"
#include "platform/SpellService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tamsorel;

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// An answer as agents write them: ordinary words, now and then a typo, a name, an address or
// a number.
QString answerOf(int length) {
    const QStringList words{"Thanks",
                            "for",
                            "waiting",
                            "I",
                            "checked",
                            "your",
                            "order",
                            "and",
                            "it",
                            "shipped",
                            "today",
                            "from",
                            "our",
                            "warehouse",
                            "you",
                            "will",
                            "receive",
                            "a",
                            "tracking",
                            "number",
                            "by",
                            "email",
                            "shortly",
                            "recieve",
                            "adress",
                            "Marco",
                            "the",
                            "package",
                            "should",
                            "arrive",
                            "within",
                            "3",
                            "days",
                            "https://tamsorel.test/orders",
                            "support@tamsorel.test",
                            "10%",
                            "discount",
                            "on",
                            "next",
                            "purchase",
                            "definately",
                            "please",
                            "let",
                            "me",
                            "know",
                            "if",
                            "anything",
                            "else",
                            "comes",
                            "up"};
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        text += words[(i * 7 + i / 3) % words.size()];
        text += (i % 12 == 11) ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return text.left(length);
}

struct Figures {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Figures figuresOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

// Types `count` keys of a sentence at `position` and returns the UI thread's time of each,
// answers from the checker included.
std::vector<double> type(ComposerField& edit, int position, int count, bool checking) {
    const QString sentence = QStringLiteral("we will send teh replacement tomorow morning ");
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(position);
    edit.setTextCursor(cursor);
    SpellService& spelling = SpellService::instance();
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const QChar key = sentence[i % sentence.size()];
        const double start = threadCpuMs();
        QKeyEvent press(QEvent::KeyPress, key == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier,
                        key);
        QApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A,
                          Qt::NoModifier, key);
        QApplication::sendEvent(&edit, &release);
        QCoreApplication::processEvents();
        // The checker's answers are part of the keystroke's cost; waiting for them is not.
        while (checking && !spelling.isIdle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        ms.push_back(threadCpuMs() - start);
    }
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    const int keystrokes = argc > 1 ? std::max(20, QString::fromLocal8Bit(argv[1]).toInt()) : 300;
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en_US");

    QTemporaryDir data;
    SpellChecker::personalWordsPathForTests = data.filePath(QStringLiteral("personal-words.txt"));
    SpellService& spelling = SpellService::instance();
    spelling.setChosenLanguage(language);
    QElapsedTimer opening;
    opening.start();
    while (!spelling.isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (spelling.language() != language) {
        std::fprintf(
            stderr, "no %s dictionary installed (installed: %s)\n", qPrintable(language),
            qPrintable(spelling.installedLanguages().value_or(QStringList()).join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("dictionary %s opened on its thread in %lld ms\n", qPrintable(language),
                static_cast<long long>(opening.elapsed()));

    const QString answer = answerOf(2000);
    std::printf("%d keystrokes into a %lld-character answer; UI thread CPU ms per keystroke\n", keystrokes,
                static_cast<long long>(answer.size()));
    std::printf("%-34s %8s %8s %8s\n", "", "median", "p95", "max");
    // The word rules alone, run over the whole block at each keystroke by the highlighter.
    std::vector<double> rules;
    qsizetype words = 0;
    for (int i = 0; i < keystrokes; ++i) {
        const double start = threadCpuMs();
        words += checkableWords(answer).size();
        rules.push_back(threadCpuMs() - start);
    }
    const Figures ruleFigures = figuresOf(rules);
    std::printf("%-34s %8.3f %8.3f %8.3f   (%lld words)\n", "word rules over the block", ruleFigures.median,
                ruleFigures.p95, ruleFigures.max, static_cast<long long>(words / keystrokes));
    {
        // Fonts, glyph caches and the layout code warm up before anything is measured.
        ComposerField edit;
        edit.show();
        edit.setText(answer);
        type(edit, int(answer.size()), 60, true);
    }
    for (const bool checking : {false, true}) {
        for (const bool middle : {false, true}) {
            spelling.setSwitchedOn(checking);
            while (!spelling.isIdle())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ComposerField edit;
            edit.resize(560, ComposerField::kHeight);
            edit.show();
            edit.setText(answer);
            while (checking && !spelling.isIdle())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
            const Figures figures = figuresOf(
                type(edit, middle ? int(answer.size() / 2) : int(answer.size()), keystrokes, checking));
            const QString label = QStringLiteral("checking %1, typing at the %2")
                                      .arg(checking ? QStringLiteral("on") : QStringLiteral("off"),
                                           middle ? QStringLiteral("middle") : QStringLiteral("end"));
            std::printf("%-34s %8.3f %8.3f %8.3f\n", qPrintable(label), figures.median, figures.p95,
                        figures.max);
        }
    }
    return 0;
}
