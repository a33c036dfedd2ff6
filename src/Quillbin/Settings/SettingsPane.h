#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>

namespace qb::app {

// The panes of the settings window, in the order of its sidebar. The raw
// values are stored under settingsKey (the pane last chosen): never change
// one.
enum class SettingsPane {
    general,
    fields,
    categories,
    merchants,
    tags,
    cards,
    reading,
    rules,
    watchedFolder,
    backups,
    agents,
};

constexpr auto rawCases(SettingsPane)
{
    using foundation::RawCase;
    using P = SettingsPane;
    return std::array{RawCase{P::general, u"general"},
                      RawCase{P::fields, u"fields"},
                      RawCase{P::categories, u"categories"},
                      RawCase{P::merchants, u"merchants"},
                      RawCase{P::tags, u"tags"},
                      RawCase{P::cards, u"cards"},
                      RawCase{P::reading, u"reading"},
                      RawCase{P::rules, u"rules"},
                      RawCase{P::watchedFolder, u"watchedFolder"},
                      RawCase{P::backups, u"backups"},
                      RawCase{P::agents, u"agents"}};
}

// Which panes the sidebar lists, and which pane shows for a stored choice.
// Pure functions of their arguments; any thread.
namespace SettingsPanes {

inline constexpr QStringView settingsKey = u"settingsPane";

// What the application has now. The watched folder and backups are the
// main library's services, whichever library is chosen; the other three
// are panes the application has (none of them until their issues land).
struct Availability {
    bool watchedFolder = false;
    bool backups = false;
    bool fields = false;
    bool cards = false;
    bool agents = false;

    friend bool operator==(const Availability&, const Availability&) = default;
};

// A section of the sidebar: its header and panes, in order.
struct Section {
    enum class Kind { library, reading, app };
    Kind kind;
    QList<SettingsPane> panes;

    friend bool operator==(const Section&, const Section&) = default;
};

// "Library": General, Fields, Categories, Merchants, Tags, Cards, then
// Watched Folder and Backups when the main library has them; "Reading":
// Reading and Rules; "App": Agents. Panes the application does not have are
// left out, and so is a section left empty.
QList<Section> sections(const Availability& availability);

// The pane shown for the stored raw value: the pane it names when the
// sidebar lists it now, else General. The stored value is not changed.
SettingsPane currentPane(const QString& storedRaw, const Availability& availability);

// Whether the library choice bar stands above the pane: only while a
// library file is open, and only on the panes that apply to one library
// (General has its own choice; Reading and Agents apply to all).
bool showsLibraryBar(SettingsPane pane, bool fileLibrariesOpen);

QString title(SettingsPane pane);
QStringView symbol(SettingsPane pane);
QString sectionTitle(Section::Kind kind);

} // namespace SettingsPanes

} // namespace qb::app
