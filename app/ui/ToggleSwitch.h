#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace tamsorel {

// An on/off switch: a rounded track, accent when on and grey when off, with a white knob that
// slides across. It is a checkable button, so Space toggles it when focused and assistive tools
// read its name and its checked state.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    // Knob position from 0 (off) to 1 (on).
    qreal knob = 0;
    QVariantAnimation slide;
};

} // namespace tamsorel
