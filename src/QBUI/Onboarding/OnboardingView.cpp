/*
 * Shows one yes-or-no question in a panel and reports the answer through a callback. The
 * constructor builds the whole page from top to bottom; afterwards the check box alone holds the
 * answer. Toggling it reports nothing: its state is read when the button is clicked or when
 * tracksReimbursements is called.
 */
#include "OnboardingView.h"

#include "QBUI/Shared/RoundedPanel.h"
#include "QBUI/Shared/ScreenStyle.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace qb::ui {

using namespace ScreenStyle;

OnboardingView::OnboardingView(bool tracksReimbursements, std::function<void(bool)> onContinue,
                               QWidget* parent)
    : QWidget(parent)
    , onContinue_(std::move(onContinue))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(24);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch(1);

    const int symbolExtent = 64;
    column->addWidget(symbolLabel(u"tray.full", symbolExtent, accentColor(this), this), 0, Qt::AlignHCenter);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    QLabel* title = wrappingLabel(tr("One question before you start"), this);
    title->setAlignment(Qt::AlignHCenter);
    setTextStyle(title, TextStyle::largeTitle, QFont::DemiBold);
    heading->addWidget(title);
    QLabel* hint = wrappingLabel(tr("You can change this at any time in Settings."), this);
    hint->setAlignment(Qt::AlignHCenter);
    setSecondary(hint);
    heading->addWidget(hint);
    column->addLayout(heading);

    // The panel may take any width from 380 to 520, so the question and explanation wrap within
    // those bounds.
    auto* panel = new RoundedPanel(14, this);
    panel->setMinimumWidth(380);
    panel->setMaximumWidth(520);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(20, 20, 20, 20);
    panelLayout->setSpacing(10);
    auto* questionRow = new QHBoxLayout;
    // Kept in a variable because the same words serve as the visible label and as the check box's
    // accessible name.
    const QString questionText = tr("Do you get paid back for some expenses?");
    QLabel* question = wrappingLabel(questionText, panel);
    setTextStyle(question, TextStyle::headline);
    // The stretch factor of 1 gives the question all the spare width, which pushes the check box
    // to the far end of the row.
    questionRow->addWidget(question, 1, Qt::AlignVCenter);
    // Created without text, as the question stands in a separate label; without the accessible
    // name below, assistive tools would find an unnamed control.
    switch_ = new QCheckBox(panel);
    switch_->setChecked(tracksReimbursements);
    switch_->setAccessibleName(questionText);
    questionRow->addWidget(switch_, 0, Qt::AlignVCenter);
    panelLayout->addLayout(questionRow);
    QLabel* explanation = wrappingLabel(
        tr("For example expense reports for your employer, costs you bill to clients, or medical bills you "
           "pay "
           "yourself and claim from an HSA later. Tallyworth then lets you mark receipts as To Be Reimbursed "
           "and lists what you are still owed."),
        panel);
    setSecondary(explanation);
    panelLayout->addWidget(explanation);
    column->addLayout(centredRow(panel));

    button_ = new QPushButton(tr("Continue"), this);
    setLargeControlSize(button_, 120);
    makeDefault(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws std::bad_function_call, so a view built without a
        // callback just ignores the click.
        if (onContinue_)
            onContinue_(switch_->isChecked());
    });
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

bool OnboardingView::tracksReimbursements() const
{
    return switch_->isChecked();
}

} // namespace qb::ui
