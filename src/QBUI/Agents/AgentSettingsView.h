#pragma once

#include <QString>
#include <QWidget>

class QComboBox;

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

class AgentService;

// The Agents pane of the settings window: how far agents may reach (the
// setting "qb.agents.access", off by default) and the set-up lines to copy.
// A change of the choice is stored and handed to the agent service at once,
// which rewrites the access file and starts or stops its listener; opening
// the pane changes nothing. GUI thread only.
class AgentSettingsView : public QWidget {
    Q_OBJECT

public:
    // `executable` is the path the set-up lines name; the running
    // executable's when empty.
    AgentSettingsView(foundation::Defaults& defaults, AgentService& service, QString executable = {},
                      QWidget* parent = nullptr);

    QComboBox* accessPicker() const { return picker_; }

private:
    void choose(int index);

    foundation::Defaults& defaults_;
    AgentService& service_;
    QComboBox* picker_;
};

} // namespace qb::ui
