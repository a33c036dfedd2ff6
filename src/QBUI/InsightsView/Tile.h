#pragma once

#include "QBUI/Shared/RoundedPanel.h"

#include <QString>

class QLabel;

namespace qb::ui {

// A small box with a caption over one large figure: the caption in the
// secondary colour on one line, the figure in the second-level title style,
// semibold with digits of one width. Read out as one element, caption and
// figure together.
class Tile : public RoundedPanel {
    Q_OBJECT

public:
    // Takes `value` (a label, usually an amount or a count).
    Tile(const QString& title, QLabel* value, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* title_;
    QLabel* value_;
};

} // namespace qb::ui
