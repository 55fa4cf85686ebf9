#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tamsorel {

// A thin indeterminate progress line: an accent segment running over a pale accent track. It
// animates only while it is visible.
class ProgressLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 2;

    explicit ProgressLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation sweep;
};

} // namespace tamsorel
