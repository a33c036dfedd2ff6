#pragma once

#include "QBCore/Capture/MerchantSource.h"
#include "QBCore/Capture/ReaderAnswers.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {

struct FieldSnapshot;
class Receipt;

// What a reading writes into a receipt: the reader's values, those of the
// file's name and those of a PDF's document details combined, then written
// into the fields the person has not changed since the receipt was queued
// (its FieldSnapshot), with the merchant name chosen from the person's
// merchant sources, the matching reading rule and the remembered merchant
// applied, and the result kept on the receipt with every value's confidence
// and source.
//
// Nothing here saves, reports or touches the receipt's reading or review
// state. Fetches that fail count as finding nothing. Use on the thread of
// the context whose objects are passed (the main context).
namespace ReadValues {

using FieldValues = ReaderAnswers::FieldValues;

// What is applied: the reader's result (`read`, nothing when it failed) with
// the file name's values filling the fields it lacks and replacing those
// `readers` let them win, and the document details' values over both.
// Nothing when the reader failed and neither the name nor the details gave
// anything (`detailsCarryMore`: the details name a category or notes).
std::optional<ExtractedReceipt> combine(const std::optional<ExtractedReceipt>& read,
                                        const FieldValues& fileNameValues, const FieldValues& detailsValues,
                                        bool detailsCarryMore, const ReaderAnswers& readers);

// The category and notes a PDF's document details name: the category of that
// name (case and diacritics ignored) while the receipt's category is
// unchanged, and the notes before the present ones unless they hold them
// already. No category is created.
void applyDocumentDetails(const std::optional<QString>& category, const std::optional<QString>& notes,
                          Receipt& receipt, const FieldSnapshot& snapshot,
                          objectstore::ModelContext& context);

// Writes `result` into the fields unchanged since `snapshot` (each in its
// exact read form; a read zero tax or tip is never written; payment only
// while reading it is on), chooses the merchant name from `sources` in
// their order, applies the matching reading rule (only while `rules` is a
// source) and the remembered merchant (while autofill is on), and keeps the
// result, as the merchant steps changed it, on the receipt. A receipt filed
// under a recurring bill keeps its merchant name. `fileName` is the name of
// the file that was read.
void applyReading(ExtractedReceipt result, const std::shared_ptr<Receipt>& receipt,
                  const FieldSnapshot& snapshot, const std::optional<QString>& fileName, RegionProfile region,
                  const QList<MerchantSource>& sources, const ReaderAnswers& readers,
                  objectstore::ModelContext& context, const foundation::Defaults& defaults);

} // namespace ReadValues

} // namespace qb::core
