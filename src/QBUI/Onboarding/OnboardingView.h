#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

namespace qb::ui {

// The one question asked before the main library window first shows:
// whether the person gets paid back for some expenses. "Continue" runs
// `onContinue` with the switch's value at that moment; storing the answer
// is the start-up's business. The switch starts at `tracksReimbursements`.
// GUI thread only.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    OnboardingView(bool tracksReimbursements, std::function<void(bool)> onContinue,
                   QWidget* parent = nullptr);

    bool tracksReimbursements() const;
    QCheckBox* reimbursementSwitch() const { return switch_; }
    QPushButton* continueButton() const { return button_; }

private:
    std::function<void(bool)> onContinue_;
    QCheckBox* switch_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace qb::ui
