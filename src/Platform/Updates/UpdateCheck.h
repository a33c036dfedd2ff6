#pragma once

#include <QMetaType>
#include <QString>

namespace qb::updates {

// What one check for updates found. Copyable value.
struct UpdateCheck {
    enum class Outcome {
        // A newer version of the package is offered; `version` names it.
        newer,
        // The software sources offer nothing newer.
        upToDate,
        // The check did not finish; `detail` says why, as the package
        // manager put it (may be empty).
        failed,
    };
    Outcome outcome = Outcome::failed;
    QString version;
    QString detail;
};

} // namespace qb::updates

Q_DECLARE_METATYPE(qb::updates::UpdateCheck)
