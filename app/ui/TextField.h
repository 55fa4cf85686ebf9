#pragma once

#include <QLineEdit>

namespace tamsorel {

// The program's one-line text field: filled white, a 1 px divider-coloured border of radius 10,
// and a 1.4 px accent border while it has the focus. It paints its own border because style
// sheets only draw whole-pixel ones.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tamsorel
