#pragma once

#include "QBUI/Shared/EmptyContentView.h"

#include <functional>

class QLabel;
class QPushButton;

namespace qb::app {

// The window's content when bringing over the predecessor's library
// failed: the failure's message as it stands, and two ways on, trying
// again or starting with an empty library. GUI thread only.
class ImportFailedView : public ui::EmptyContentView {
    Q_OBJECT

public:
    ImportFailedView(const QString& message, std::function<void()> onRetry,
                     std::function<void()> onStartEmpty, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return message_; }
    QPushButton* startEmptyButton() const { return startEmpty_; }
    QPushButton* retryButton() const { return retry_; }

private:
    std::function<void()> onRetry_;
    std::function<void()> onStartEmpty_;
    QLabel* message_ = nullptr;
    QPushButton* startEmpty_ = nullptr;
    QPushButton* retry_ = nullptr;
};

} // namespace qb::app
