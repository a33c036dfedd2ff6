/*
 * Reads application-wide settings from a Defaults store and supplies what counts while nothing is
 * stored. One table pairs keys with their unset values; whenUnset() searches it and flag() falls
 * back to it. The three readers that are on by default repeat that value in their own code, so a
 * default changed in the table must be changed there too. seedDefault() and turnOnCompactOnce()
 * write, and a key each stores makes its next call do nothing.
 */
#include "AppSettings.h"

#include "LibraryDefaults.h"
#include "QBCore/Model/Book.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::core {

using foundation::Defaults;

namespace {
QString s(QStringView key)
{
    return key.toString();
}
} // namespace

void BookTargets::seedDefault(objectstore::ModelContext& context, Defaults& defaults)
{
    // Presence decides, not the value: a stored false ends the seeding too, so a target set later
    // does not switch the setting on.
    if (defaults.contains(s(showsKey)))
        return;
    bool on = false;
    if (auto books = context.fetch<Book>(objectstore::FetchDescriptor::of<Book>())) {
        const foundation::Decimal zero = *foundation::Decimal::fromString(std::string_view("0"));
        for (const auto& book : *books) {
            const auto target = book->targetAmount();
            // NaN is ruled out before the amount is compared with zero. A target of 0 or below
            // leaves the setting off, 0.01 turns it on.
            if (target && !target->isNaN() && *target > zero) {
                on = true;
                break;
            }
        }
    }
    // Stored even when false, because the stored value itself marks the seeding as done.
    defaults.setValue(s(showsKey), on);
}

bool InspectorLayout::turnOnCompactOnce(Defaults& defaults)
{
    if (defaults.boolean(s(turnedOnKey)).value_or(false))
        return false;
    // The mark has a key of its own, so compact rows that are turned off later stay off.
    defaults.setValue(s(turnedOnKey), true);
    defaults.setValue(s(AppSettings::inspectorCompactKey), true);
    return true;
}

const std::vector<SettingKey>& AppSettings::keys()
{
    static const std::vector<SettingKey> table{
        {Reimbursements::showsKey, false},
        {ReturnTracking::showsKey, false},
        {Onboarding::completedKey, false},
        {BookTargets::showsKey, false},
        {merchantAutofillKey, true},
        {readsPaymentMethodKey, true},
        {copiesFileNameToNotesKey, false},
        {readsPaperlessDetailsKey, true},
        {emailLoadsWebImagesKey, false},
        {opensFilesInPreviewKey, false},
        {outgoingFileNamingKey, QStringLiteral("dateMerchantTotal")},
        {newReceiptTypeIDKey, QVariant()},
        {numericListDatesKey, false},
        {showsSidebarCountsKey, false},
        {previewPaneHeightKey, previewPaneDefaultHeight},
        {sidebarCompactKey, false},
        {listCompactKey, false},
        {showsAttachmentIconKey, true},
        {inspectorCompactKey, true},
        {inspectorFieldNamesKey, QStringLiteral("standard")},
        {InspectorLayout::turnedOnKey, false},
    };
    return table;
}

QVariant AppSettings::whenUnset(QStringView key)
{
    for (const SettingKey& entry : keys()) {
        if (entry.key == key)
            return entry.whenUnset;
    }
    return {};
}

bool AppSettings::flag(QStringView key, const Defaults& defaults)
{
    // An invalid QVariant converts to false, so a key outside the table reads as off. Pass on/off
    // keys only: a text default such as "standard" would convert to true.
    return defaults.boolean(s(key)).value_or(whenUnset(key).toBool());
}

bool AppSettings::merchantAutofillIsOn(const Defaults& defaults)
{
    return defaults.boolean(s(merchantAutofillKey)).value_or(true);
}

bool AppSettings::readsPaymentMethodIsOn(const Defaults& defaults)
{
    return defaults.boolean(s(readsPaymentMethodKey)).value_or(true);
}

bool AppSettings::readsPaperlessDetailsIsOn(const Defaults& defaults)
{
    return defaults.boolean(s(readsPaperlessDetailsKey)).value_or(true);
}

bool AppSettings::copiesFileNameToNotesIsOn(const Defaults& defaults)
{
    return defaults.boolReading(s(copiesFileNameToNotesKey));
}

bool AppSettings::emailLoadsWebImagesIsOn(const Defaults& defaults)
{
    return defaults.boolReading(s(emailLoadsWebImagesKey));
}

std::optional<QUuid> AppSettings::newReceiptTypeForLibrary(QStringView suffix, const Defaults& defaults)
{
    const auto text = defaults.text(LibraryDefaults::key(newReceiptTypeIDKey, suffix));
    if (!text)
        return std::nullopt;
    return foundation::uuid::fromString(*text);
}

QString ListDateStyle::format(const QDateTime& instant) const
{
    return foundation::formatDate(instant, skeleton);
}

ListDateStyle listDateStyle(bool numeric)
{
    // In US English, 5 March 2024 reads 03/05/2024 with the first skeleton and Mar 5, 2024 with
    // the second.
    return ListDateStyle{numeric ? QStringLiteral("yMMdd") : QStringLiteral("yMMMd")};
}

} // namespace qb::core
