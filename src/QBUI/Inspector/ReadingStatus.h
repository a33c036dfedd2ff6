#pragma once

#include "QBCore/Model/ExtractedReceipt.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace qb::core {
class Receipt;
}

// Where automatic reading stands for one receipt, as the receipt editor's
// status area tells it, and which read values the person should look at
// before confirming. Pure functions of the receipt; GUI thread (they read a
// model object).
namespace qb::ui::ReadingStatus {

enum class Banner {
    none,
    notReadYet,       // "Not read yet." with "Read"
    reading,          // "Reading the receipt…"
    noAmounts,        // "No amounts found. This may not be a receipt." with "Delete"
    checkHighlighted, // "Check the highlighted fields, then confirm."
    readAutomatically,
    failed, // "Couldn’t read this receipt automatically." with "Read Again"
};

// Whether the value of `field` should be looked at before confirming:
// only for a receipt in Needs Review whose reading is done with a stored
// result; a read value below 0.6 confidence, or, with no value read, an
// empty merchant, a missing date or a zero total. Fields whose control is
// hidden by `hiddenKeys` (tax, tip, payment, card, number) are never unsure.
bool isUncertain(const core::Receipt& receipt, core::ExtractedReceipt::Field field,
                 const QStringList& hiddenKeys);
// The same with the receipt's reading result already decoded.
bool isUncertain(const core::Receipt& receipt, const std::optional<core::ExtractedReceipt>& extracted,
                 core::ExtractedReceipt::Field field, const QStringList& hiddenKeys);

// A receipt has amounts unless its total and the total read are both 0.
bool hasAmounts(const core::Receipt& receipt, const std::optional<core::ExtractedReceipt>& extracted);

Banner banner(const core::Receipt& receipt, bool hasCapture, const QStringList& hiddenKeys);

// The receipt's QR payload as a web link (http or https, any letter case).
std::optional<QUrl> qrLink(const std::optional<QString>& payload);

// In Needs Review, or reading has a state other than none.
bool hasStatus(const core::Receipt& receipt);

} // namespace qb::ui::ReadingStatus
