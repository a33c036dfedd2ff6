/*
 * Builds the form that picks how far agents may reach and offers one copy button per set-up line.
 * Control runs one way: a change in the picker reaches choose(), which writes the setting and then
 * has the service act on it. The view keeps references to both the settings and the service, so
 * they must outlive it.
 */
#include "AgentSettingsView.h"

#include "AgentService.h"
#include "AgentSetup.h"

#include "QBUI/Shared/GroupedForm.h"

#include "QBAgent/Access/AgentAccess.h"
#include "QBAgent/CommandLine/AgentCommandLine.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

using agent::AgentAccess;

AgentSettingsView::AgentSettingsView(foundation::Defaults& defaults, AgentService& service,
                                     QString executable, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , service_(service)
    , picker_(new QComboBox)
{
    setObjectName(QStringLiteral("agentSettings"));
    if (executable.isEmpty())
        executable = agent::AgentCommandLine::executablePath();
    // Last resort when the running executable's path is empty too, so that no set-up line is built
    // around an empty path.
    if (executable.isEmpty())
        executable = QStringLiteral("/usr/bin/tallyworth");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm(this);
    layout->addWidget(form);

    QVBoxLayout* access = form->addSection();
    picker_->setObjectName(QStringLiteral("agentAccess"));
    picker_->addItem(tr("Do Nothing (Off)"), QStringLiteral("off"));
    picker_->addItem(tr("Only Read the Library"), QStringLiteral("read"));
    picker_->addItem(tr("Read and Change the Library"), QStringLiteral("change"));
    // Selected before the signal is connected below, so showing the stored choice doesn't run
    // choose() and write it back.
    picker_->setCurrentIndex(
        picker_->findData(foundation::rawValue(agent::AgentAccessSetting::current(defaults_))));
    GroupedForm::addLabelled(*access, tr("AI Agents Can"), picker_);
    GroupedForm::addCaption(
        *form->column(),
        tr("An agent works through Tallyworth, on this computer only, so each command is one Undo "
           "step. It can move receipts to Recently Deleted, but it can never delete anything "
           "for good."));
    connect(picker_, &QComboBox::currentIndexChanged, this, &AgentSettingsView::choose);

    QVBoxLayout* setup = form->addSection(tr("Set Up an Agent"));
    for (const AgentSetup& line : AgentSetup::lines(executable)) {
        auto* copy = new QPushButton(tr("Copy"));
        copy->setObjectName(QStringLiteral("copy ") + line.title);
        copy->setToolTip(line.command);
        // The command is captured by value, because the list from lines() is gone once the loop
        // ends, before a click can come.
        connect(copy, &QPushButton::clicked, this, [command = line.command] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(command);
        });
        GroupedForm::addLabelled(*setup, line.title, copy, line.note);
    }
    form->finish();
}

void AgentSettingsView::choose(int index)
{
    const QString raw = picker_->itemData(index).toString();
    // An index of -1, no selection, has no item data and gives an empty string, which must not be
    // stored.
    if (raw.isEmpty())
        return;
    // Stored first, because updateListener() follows the stored permission.
    defaults_.setValue(agent::AgentAccessSetting::key.toString(), raw);
    service_.updateListener();
}

} // namespace qb::ui
