#pragma once

#include <QWidget>

namespace qb::ui {

// A plain container drawn as a rounded rectangle a shade apart from the
// window's background; screens put a layout in it, whose margins pad it.
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoundedPanel(int cornerRadius, QWidget* parent = nullptr);

    int cornerRadius() const { return cornerRadius_; }
    // The panel's fill: the window's background moved a little towards its text.
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int cornerRadius_;
};

} // namespace qb::ui
