/*
 * Builds a panel with one row per offered template: a tick and, once ticked, a picker for how
 * often the bill repeats. Ticks and picks write straight into one schedule map, so Done has
 * nothing to collect and hands over the templates with the map as it stands. An unticked template
 * has no entry in that map. The tick boxes and pickers are kept in lists in the same order as the
 * templates, and setting choices from outside relies on those shared indexes.
 */
#include "TemplatesPanel.h"

#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Merchant.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qb::ui {

using core::RecurringBills::Schedule;

TemplatesPanel::TemplatesPanel(QList<std::shared_ptr<core::Merchant>> templates, std::function<void()> later,
                               Done done, QWidget* parent)
    : QWidget(parent)
    , templates_(std::move(templates))
{
    setObjectName(QStringLiteral("templatesPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    auto* title = ScreenStyle::plainLabel(tr("Your templates from Quillbin 2"), this);
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::headline);
    column->addWidget(title);
    auto* explanation = ScreenStyle::wrappingLabel(
        tr("Tick the ones that are bills you pay regularly: they become recurring bills "
           "from this month. The others stay as merchants, which still fill in their "
           "details when you type them."),
        this);
    ScreenStyle::setTextStyle(explanation, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(explanation);
    column->addWidget(explanation);

    // Made without a parent, because the number of rows decides below whether a scroll area or the
    // panel itself takes ownership.
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setSpacing(6);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    addTemplateRows(*rows, *rowsLayout);
    // Six templates sit directly in the column; from seven on they scroll within a height of 180,
    // so a long list cannot push the buttons far down.
    if (templates_.size() >= 7) {
        scrolls_ = true;
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        rowsLayout->setContentsMargins(0, 2, 0, 2);
        scroll->setWidget(rows);
        scroll->setMaximumHeight(180);
        column->addWidget(scroll);
    } else {
        rows->setParent(this);
        column->addWidget(rows);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* laterButton = new QPushButton(tr("Later"), this);
    auto* doneButton = new QPushButton(tr("Done"), this);
    ScreenStyle::makeDefault(doneButton);
    // Both callbacks are captured by copy and may be empty, in which case the click does nothing.
    connect(laterButton, &QPushButton::clicked, this, [later] {
        if (later)
            later();
    });
    connect(doneButton, &QPushButton::clicked, this, [this, done] {
        if (done)
            done(templates_, schedules_);
    });
    buttons->addWidget(laterButton);
    buttons->addWidget(doneButton);
    column->addLayout(buttons);
}

void TemplatesPanel::addTemplateRows(QWidget& rows, QVBoxLayout& rowsLayout)
{
    // Monthly must stay first, since a new tick selects index 0 and records monthly. The schedule
    // travels as item data, so the order here need not follow the enum's values.
    const std::pair<Schedule, QString> choices[] = {{Schedule::monthly, tr("Every month")},
                                                    {Schedule::quarterly, tr("Every 3 months")},
                                                    {Schedule::yearly, tr("Every year")}};
    for (const auto& merchant : templates_) {
        auto* row = new QHBoxLayout;
        auto* check = new QCheckBox(merchant->name(), &rows);
        auto* picker = new QComboBox(&rows);
        picker->setAccessibleName(tr("Repeats"));
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const auto& [schedule, title] : choices)
            picker->addItem(title, static_cast<int>(schedule));
        picker->setVisible(false);
        row->addWidget(check);
        row->addStretch(1);
        row->addWidget(picker);
        rowsLayout.addLayout(row);
        checks_.append(check);
        pickers_.append(picker);
        // The handler holds its own shared pointer to the merchant, which is also the key in the
        // map. Unticking erases the entry and hides the picker, so the earlier choice is
        // forgotten.
        connect(check, &QCheckBox::toggled, this, [this, merchant, picker](bool on) {
            if (on) {
                // A new tick starts at monthly, whatever was chosen before.
                schedules_[merchant] = Schedule::monthly;
                const QSignalBlocker blocker(picker);
                picker->setCurrentIndex(0);
            } else {
                schedules_.erase(merchant);
            }
            picker->setVisible(on);
        });
        // Activated comes from the person's own choice and not from setting the index in code, so
        // filling in a picker does not write to the map.
        connect(picker, &QComboBox::activated, this, [this, merchant, picker](int index) {
            schedules_[merchant] = static_cast<Schedule>(picker->itemData(index).toInt());
        });
    }
}

void TemplatesPanel::setSchedules(const core::RecurringBills::ScheduleChoices& choices)
{
    for (qsizetype i = 0; i < templates_.size(); ++i) {
        // An entry of never counts as unticked, the same as no entry: with A yearly and B never, A
        // is ticked and B is not.
        const auto chosen = choices.find(templates_[i]);
        const bool ticked = chosen != choices.end() && chosen->second != Schedule::never;
        // A change of tick runs the toggled handler at once, which records monthly or erases the
        // entry. The chosen schedule therefore has to be written after this line. A row already
        // ticked sends no signal, and the lines below still update it.
        checks_[i]->setChecked(ticked);
        if (ticked) {
            schedules_[templates_[i]] = chosen->second;
            const QSignalBlocker blocker(pickers_[i]);
            pickers_[i]->setCurrentIndex(pickers_[i]->findData(static_cast<int>(chosen->second)));
        }
    }
}

void TemplatesPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A faint tint of the text colour follows the palette, so the panel stands out on light and
    // dark backgrounds alike.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.04);
    painter.fillRect(rect(), fill);
}

} // namespace qb::ui
