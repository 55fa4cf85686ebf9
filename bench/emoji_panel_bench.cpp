// The emoji panel: opening it (building it and painting the first grid), a frame while
// scrolling through the largest group, and one search keystroke. Prints the median ms of each.
#include "chat/composer/EmojiPanel.h"
#include "chat/composer/EmojiTable.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tamsorel;

namespace {

double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QPixmap target(480, EmojiPanel::kHeight);

    std::printf("emoji table: %zu emoji in %zu groups\n", emoji::all().size(), emoji::groups().size());
    std::printf("%-40s %8.2f ms\n", "open the panel on a group, first paint", medianMs(15, [&] {
                    EmojiPanel panel;
                    panel.resize(480, EmojiPanel::kHeight);
                    panel.selectCategory(1);
                    panel.render(&target);
                }));

    EmojiPanel panel;
    panel.resize(480, EmojiPanel::kHeight);
    panel.selectCategory(2); // People & Body, the largest group
    panel.render(&target);
    QScrollBar* bar = panel.grid()->verticalScrollBar();
    // Every glyph is drawn from the font the first time it shows and from a cache after that.
    int position = 0;
    const auto scrollFrame = [&] {
        position = (position + EmojiGrid::kRowHeight / 2) % (bar->maximum() + 1);
        bar->setValue(position);
        panel.grid()->viewport()->render(&target);
    };
    std::printf("%-40s %8.2f ms\n", "one scrolled frame, glyphs new", medianMs(60, scrollFrame));
    position = 0;
    std::printf("%-40s %8.2f ms\n", "one scrolled frame, glyphs seen", medianMs(60, scrollFrame));

    const QString typed = QStringLiteral("smiling face");
    qsizetype length = 0;
    std::printf("%-40s %8.2f ms\n", "one search keystroke, with repaint", medianMs(48, [&] {
                    length = length % typed.size() + 1;
                    panel.searchField()->setText(typed.left(length));
                    panel.grid()->viewport()->render(&target);
                }));
    return 0;
}
