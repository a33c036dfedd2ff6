#pragma once

#include <QLabel>

namespace qb::ui {

// Plain text that gives way in a narrow pane: it ends in "…" rather than
// widening the window; at full width it shows all of its text.
class ShrinkingLabel : public QLabel {
    Q_OBJECT

public:
    explicit ShrinkingLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qb::ui
