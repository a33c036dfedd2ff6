#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace qb::ui {

// The first screen of a first launch, shown while no main library exists:
// a greeting, five things the application does and, when upgrading, a panel
// saying that the predecessor's library comes along. Its one button runs
// `onContinue`; what follows is for the start-up to decide. Keeps no state
// and reads no settings. GUI thread only.
class WelcomeView : public QWidget {
    Q_OBJECT

public:
    WelcomeView(bool upgrading, std::function<void()> onContinue, QWidget* parent = nullptr);

    bool upgrading() const { return upgrading_; }
    QPushButton* continueButton() const { return button_; }

private:
    bool upgrading_;
    std::function<void()> onContinue_;
    QPushButton* button_ = nullptr;
};

} // namespace qb::ui
