/*
 * Works out which settings panes the sidebar lists, which of them a stored choice leads to, and
 * the names and symbols they are shown with. sections() decides what is listed, and currentPane()
 * checks the stored value against that same list, so a pane left out of the sidebar can't be shown
 * either. Nothing is kept between calls: a caller whose availability changes has to ask again. The
 * switches name each enumerator and have no default, which lets a compiler warn when a new one is
 * missed; the returns after them serve values outside the enumeration.
 */
#include "SettingsPane.h"

#include <QCoreApplication>

namespace qb::app::SettingsPanes {

QList<Section> sections(const Availability& availability)
{
    using P = SettingsPane;
    // General, Categories, Merchants and Tags are added without a condition, the rest in between
    // by availability. With only backups set, the list is General, Categories, Merchants, Tags,
    // Backups.
    QList<SettingsPane> library{P::general};
    if (availability.fields)
        library.append(P::fields);
    library.append({P::categories, P::merchants, P::tags});
    if (availability.cards)
        library.append(P::cards);
    if (availability.watchedFolder)
        library.append(P::watchedFolder);
    if (availability.backups)
        library.append(P::backups);
    QList<Section> all{{Section::Kind::library, library}, {Section::Kind::reading, {P::reading, P::rules}}};
    // This is the one section that can end up empty, so it alone is added on a condition.
    if (availability.agents)
        all.append({Section::Kind::app, {P::agents}});
    return all;
}

SettingsPane currentPane(const QString& storedRaw, const Availability& availability)
{
    const std::optional<SettingsPane> stored = foundation::fromRaw<SettingsPane>(storedRaw);
    if (!stored)
        return SettingsPane::general;
    // A known pane still has to be listed now: "agents" stored while availability.agents is false
    // gives General, and gives Agents again once it is true.
    for (const Section& section : sections(availability)) {
        if (section.panes.contains(*stored))
            return *stored;
    }
    return SettingsPane::general;
}

bool showsLibraryBar(SettingsPane pane, bool fileLibrariesOpen)
{
    using P = SettingsPane;
    // Without an open library file there is nothing to choose between, whatever the pane.
    if (!fileLibrariesOpen)
        return false;
    switch (pane) {
    case P::fields:
    case P::categories:
    case P::merchants:
    case P::tags:
    case P::cards:
    case P::rules:
    case P::watchedFolder:
    case P::backups:
        return true;
    case P::general:
    case P::reading:
    case P::agents:
        return false;
    }
    return false;
}

QString title(SettingsPane pane)
{
    using P = SettingsPane;
    switch (pane) {
    case P::general:
        return QCoreApplication::translate("SettingsPane", "General");
    case P::fields:
        return QCoreApplication::translate("SettingsPane", "Fields");
    case P::categories:
        return QCoreApplication::translate("SettingsPane", "Categories");
    case P::merchants:
        return QCoreApplication::translate("SettingsPane", "Merchants");
    case P::tags:
        return QCoreApplication::translate("SettingsPane", "Tags");
    case P::cards:
        return QCoreApplication::translate("SettingsPane", "Cards");
    case P::reading:
        return QCoreApplication::translate("SettingsPane", "Reading");
    case P::rules:
        return QCoreApplication::translate("SettingsPane", "Rules");
    case P::watchedFolder:
        return QCoreApplication::translate("SettingsPane", "Watched Folder");
    case P::backups:
        return QCoreApplication::translate("SettingsPane", "Backups");
    case P::agents:
        return QCoreApplication::translate("SettingsPane", "Agents");
    }
    return {};
}

QStringView symbol(SettingsPane pane)
{
    using P = SettingsPane;
    switch (pane) {
    case P::general:
        return u"gearshape";
    case P::fields:
        return u"list.bullet.rectangle";
    case P::categories:
        return u"tag";
    case P::merchants:
        return u"storefront";
    case P::tags:
        return u"number";
    case P::cards:
        return u"creditcard";
    case P::reading:
        return u"doc.text.viewfinder";
    case P::rules:
        return u"text.magnifyingglass";
    case P::watchedFolder:
        return u"folder.badge.plus";
    case P::backups:
        return u"clock.arrow.circlepath";
    case P::agents:
        return u"terminal";
    }
    return {};
}

QString sectionTitle(Section::Kind kind)
{
    switch (kind) {
    case Section::Kind::library:
        return QCoreApplication::translate("SettingsPane", "Library");
    case Section::Kind::reading:
        return QCoreApplication::translate("SettingsPane", "Reading");
    case Section::Kind::app:
        return QCoreApplication::translate("SettingsPane", "App");
    }
    return {};
}

} // namespace qb::app::SettingsPanes
