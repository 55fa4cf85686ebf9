#pragma once

#include <QColor>
#include <QWidget>

namespace tamsorel {

// A pane that shows its one child on frosted white: white at 90 % over a blur of what lies
// behind, clipped to its bounds.
//
// Widgets have no live backdrop blur. Behind every pane of the home shell lies the shell's
// plain page colour, and a blur of one colour is that colour, so the pane paints the page
// colour and the white veil over it: the same pixels without a snapshot on every frame.
class FrostPane : public QWidget {
    Q_OBJECT
public:
    explicit FrostPane(QWidget* child, QWidget* parent = nullptr);

    // The colour of what lies behind; the shell's page colour unless told otherwise.
    void setBackdrop(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backdrop;
};

} // namespace tamsorel
