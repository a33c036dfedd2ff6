#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <QVariant>

#include <optional>
#include <vector>

namespace qb::objectstore {
class ModelContext;
}

// The application-wide settings keys, what each reads as while nothing is
// stored, and the readers code outside windows uses. Readers read the store
// at every call (no caching) and may run on any thread. The naming of files
// handed out (outgoingFileNaming) is read by AttachmentActions, which owns
// its type.
namespace qb::core {

struct SettingKey {
    QStringView key;
    QVariant whenUnset; // bool or text; invalid for "nothing"
};

namespace Reimbursements {
inline constexpr QStringView showsKey = u"showsReimbursements";
}
namespace ReturnTracking {
inline constexpr QStringView showsKey = u"showsReturns";
}
namespace Onboarding {
inline constexpr QStringView completedKey = u"onboardingCompleted";
}

namespace BookTargets {
inline constexpr QStringView showsKey = u"showsBookTargets";
// Stores once whether any book has a target above 0, unless something is
// stored under showsKey already. A failed fetch counts as no books. Runs
// on the thread of `context`.
void seedDefault(objectstore::ModelContext& context,
                 foundation::Defaults& defaults = foundation::Defaults::standard());
} // namespace BookTargets

namespace InspectorLayout {
inline constexpr QStringView turnedOnKey = u"InspectorCompactTurnedOn33";
// Turns compact inspector rows on the first time only; whether it acted.
bool turnOnCompactOnce(foundation::Defaults& defaults = foundation::Defaults::standard());
} // namespace InspectorLayout

namespace AppSettings {

inline constexpr QStringView merchantAutofillKey = u"merchantAutofill";
inline constexpr QStringView readsPaymentMethodKey = u"readsPaymentMethod";
inline constexpr QStringView copiesFileNameToNotesKey = u"copiesFileNameToNotes";
inline constexpr QStringView readsPaperlessDetailsKey = u"readsPaperlessDetails";
inline constexpr QStringView emailLoadsWebImagesKey = u"emailLoadsWebImages";
// A click on an attachment opens it for editing in the viewer rather than
// in the attachment window.
inline constexpr QStringView opensFilesInPreviewKey = u"opensFilesInPreview";
inline constexpr QStringView outgoingFileNamingKey = u"outgoingFileNaming";
inline constexpr QStringView newReceiptTypeIDKey = u"newReceiptTypeID"; // per library
inline constexpr QStringView numericListDatesKey = u"numericListDates";
inline constexpr QStringView showsSidebarCountsKey = u"showsSidebarCounts";
// Height of the preview pane under the receipt list, in points.
inline constexpr QStringView previewPaneHeightKey = u"previewPaneHeight";
inline constexpr double previewPaneDefaultHeight = 380;
inline constexpr QStringView sidebarCompactKey = u"sidebarCompact";
inline constexpr QStringView listCompactKey = u"listCompact";
inline constexpr QStringView showsAttachmentIconKey = u"showsAttachmentIcon";
inline constexpr QStringView inspectorCompactKey = u"inspectorCompact";
inline constexpr QStringView inspectorFieldNamesKey = u"inspectorFieldNames";

// Every application-wide key with its value while unset, in one table, so a
// settings view binds with the same default the readers use.
const std::vector<SettingKey>& keys();
// The table's value for `key`; invalid for keys not in it or unset as nothing.
QVariant whenUnset(QStringView key);
// The stored boolean under an on/off key of the table, else its unset value.
bool flag(QStringView key, const foundation::Defaults& defaults = foundation::Defaults::standard());

// On unless a boolean off is stored.
bool merchantAutofillIsOn(const foundation::Defaults& defaults = foundation::Defaults::standard());
bool readsPaymentMethodIsOn(const foundation::Defaults& defaults = foundation::Defaults::standard());
bool readsPaperlessDetailsIsOn(const foundation::Defaults& defaults = foundation::Defaults::standard());
// The lenient boolean reading (Defaults::boolReading); off when unset.
bool copiesFileNameToNotesIsOn(const foundation::Defaults& defaults = foundation::Defaults::standard());
bool emailLoadsWebImagesIsOn(const foundation::Defaults& defaults = foundation::Defaults::standard());
// The text under "newReceiptTypeID" + suffix read as an identifier; nothing
// when unset or not identifier text.
std::optional<QUuid>
newReceiptTypeForLibrary(QStringView suffix,
                         const foundation::Defaults& defaults = foundation::Defaults::standard());

} // namespace AppSettings

// The date style of receipt lists: year, month, day in the locale's order;
// with `numeric` the month and day as two digits, else the abbreviated month
// name and the day's own digits.
struct ListDateStyle {
    QString skeleton; // ICU skeleton: "yMMdd" or "yMMMd"
    QString format(const QDateTime& instant) const;
};
ListDateStyle listDateStyle(bool numeric);

} // namespace qb::core
