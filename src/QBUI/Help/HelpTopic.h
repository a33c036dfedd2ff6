#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qb::ui {

// The topics of the help window, in the order of its list.
enum class HelpTopic {
    gettingStarted,
    adding,
    reading,
    books,
    organizing,
    searching,
    insights,
    recurring,
    exporting,
    backups,
    libraries,
    sync,
    upgrading,
    agents,
    privacy,
    shortcuts,
};

namespace HelpTopics {

// What the application can do here, which decides the topics offered.
struct Abilities {
    // The library can be mirrored to a cloud at all.
    bool canSync = false;
};

QList<HelpTopic> allCases();
// The case name, which is also the raw value.
QString rawValue(HelpTopic topic);
std::optional<HelpTopic> fromRaw(QStringView raw);

// The topics the window lists, in order: every one, except the cloud's
// where the library cannot be mirrored.
QList<HelpTopic> listed(const Abilities& abilities);

// The localized title, and the symbol shown before it.
QString title(HelpTopic topic);
QStringView symbol(HelpTopic topic);

// The page's paragraphs, each a localized text with "**" around bold
// phrases; none for the shortcuts, whose page shows the shortcut table.
QStringList paragraphs(HelpTopic topic, const Abilities& abilities);

} // namespace HelpTopics

} // namespace qb::ui
