#pragma once

#include "QBCore/Reader/RecurringBills.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace qb::core {
class Merchant;
}

namespace qb::ui {

// The templates a library brought over from Quillbin 2, offered once as
// recurring bills: the person ticks those that are bills and how often
// each comes, then "Done" hands the choice to the screen; "Later" only
// hides the panel for this showing. The ticks last as long as the panel.
class TemplatesPanel : public QWidget {
    Q_OBJECT

public:
    // "Done" is told the templates offered and the choice.
    using Done = std::function<void(const QList<std::shared_ptr<core::Merchant>>&,
                                    const core::RecurringBills::ScheduleChoices&)>;

    TemplatesPanel(QList<std::shared_ptr<core::Merchant>> templates, std::function<void()> later, Done done,
                   QWidget* parent = nullptr);

    const QList<std::shared_ptr<core::Merchant>>& templates() const { return templates_; }
    const core::RecurringBills::ScheduleChoices& schedules() const { return schedules_; }
    // Ticks the offered templates of `choices` with their schedules and
    // unticks the others; merchants not offered are passed over.
    void setSchedules(const core::RecurringBills::ScheduleChoices& choices);
    // The row of each template, for tests.
    QCheckBox* checkBox(qsizetype index) const { return checks_.value(index); }
    QComboBox* picker(qsizetype index) const { return pickers_.value(index); }
    bool scrolls() const { return scrolls_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A row per template: its tick and, once ticked, how often it repeats.
    void addTemplateRows(QWidget& rows, QVBoxLayout& rowsLayout);
    QList<std::shared_ptr<core::Merchant>> templates_;
    core::RecurringBills::ScheduleChoices schedules_;
    QList<QCheckBox*> checks_;
    QList<QComboBox*> pickers_;
    bool scrolls_ = false;
};

} // namespace qb::ui
