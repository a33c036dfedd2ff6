#pragma once

#include "QBUI/Shared/RoundedPanel.h"

#include <QString>

class QLabel;

namespace qb::ui {

// A titled box holding one section of the Insights screen: the title in
// the headline style over the content, 12 apart, padded by 16 on a rounded
// panel as wide as it is offered.
class Card : public RoundedPanel {
    Q_OBJECT

public:
    Card(const QString& title, QWidget* content, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QWidget* content() const { return content_; }

private:
    QLabel* title_;
    QWidget* content_;
};

} // namespace qb::ui
