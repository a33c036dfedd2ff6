#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QObject>
#include <QStringView>

namespace qb::ui {

// Whether receipts are put into the system's search index, and the notice
// that the person turned that on (every running indexer then fills its
// library again). GUI thread only.
class SpotlightSetting : public QObject {
    Q_OBJECT

public:
    static constexpr QStringView key = u"showsReceiptsInSpotlight";

    static SpotlightSetting& shared();

    // The setting; missing, or stored as anything but a Boolean, reads on.
    static bool isEnabled(const foundation::Defaults& defaults = foundation::Defaults::standard());
    // For the settings window: the toggle was turned on.
    void postTurnedOn() { Q_EMIT turnedOn(); }

Q_SIGNALS:
    void turnedOn();
};

} // namespace qb::ui
