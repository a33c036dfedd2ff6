#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include "LibraryLocation.h"

#include <QString>
#include <QStringView>

#include <optional>

// Whether a library's store is mirrored to the person's private cloud
// database. Only the main library in its default folder ever is, and only
// when the person has switched sync on and the running application proves
// that it may use the application's cloud container.
//
// This system has no cloud mirroring and no code-signing entitlements, so
// hasContainerEntitlement() is false and every library opens local only; the
// rule of containerForLibrary() is kept whole for the day a mirroring layer
// exists. Stateless apart from the entitlement flag; safe from any thread.
namespace qb::core::CloudSync {

// The application's one cloud container.
inline constexpr QStringView containerIdentifier = u"iCloud.com.marrowfen.Quillbin";
// A Boolean in the application's settings; true means the person switched
// sync on. Absent until the settings window writes it.
inline constexpr QStringView syncsWithICloudKey = u"syncsWithICloud";

// The setting under syncsWithICloudKey in the application's settings; false
// when absent or not a Boolean. Never fails.
bool syncsWithICloud(const foundation::Defaults& defaults = foundation::Defaults::standard());

// Whether the running application carries the entitlement for
// containerIdentifier. Worked out once per process, on first use (the first
// caller computes it, concurrent callers wait for it); false here, as nothing
// can prove the entitlement on this system.
bool hasContainerEntitlement();

// The container to open the library in `folder` with, or nothing for a
// local store: containerIdentifier when sync is on, the entitlement is
// present, a default location is known and `folder` is the default
// location's folder. Both paths are made absolute and standardised ("." and
// ".." resolved, no trailing "/"; links are not resolved) and then compared
// exactly, letter case included.
std::optional<QString> containerForLibrary(const QString& folder,
                                           const std::optional<LibraryLocation>& defaultLocation,
                                           bool syncsWithICloud, bool hasContainerEntitlement);

} // namespace qb::core::CloudSync
