#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QFlags>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qb::core {

class ReadingRule;
class Receipt;

// The person's reading rules at work: finding the rule that matches a
// receipt's recognised text or file name, applying a rule to a receipt, and
// listing the existing receipts a rule would change.
//
// Texts are compared in their matching form: folded for case, diacritics and
// width without a locale (as foldForMatching folds), cut into words at white
// space and joined with single spaces, in NFC. A rule matches when the
// matching form of its `text` occurs in that of the text it looks at, as a
// plain substring with no regard to word boundaries.
//
// Nothing here saves, registers undo or changes a rule. Use on the thread of
// the context whose objects are passed (the main context for every caller).
namespace ReadingRules {

// Which receipt fields an application of a rule may set. The raw values
// are those of the option set (merchant 1, category 2, book 4, all 7).
enum class Field {
    merchant = 0x1, // the merchant name, and through it the merchant link
    category = 0x2,
    book = 0x4,
    all = merchant | category | book,
};
Q_DECLARE_FLAGS(Fields, Field)

// The matching form of `text`; nothing for an absent or empty text, so that
// nothing can match it. White space alone gives the empty form.
std::optional<QString> matchingForm(const std::optional<QString>& text);

// Every rule of the context, disabled ones included, by ascending
// `sortOrder`, then earlier `createdAt`. Fails with the fetch's error.
objectstore::StoreResult<QList<std::shared_ptr<ReadingRule>>> rules(objectstore::ModelContext& context);

// The first of `rules`, in the order given, that matches() the text and the
// file name; nullptr when none does. Without a file name, rules that look at
// the file name never match.
std::shared_ptr<ReadingRule> firstMatchAmong(const std::optional<QString>& text,
                                             const std::optional<QString>& fileName,
                                             const QList<std::shared_ptr<ReadingRule>>& rules);
std::shared_ptr<ReadingRule> firstMatchAmong(const std::optional<QString>& text,
                                             const QList<std::shared_ptr<ReadingRule>>& rules);

// firstMatchAmong() over rules(context). A failed fetch of the rules counts
// as no rules: the result is then nullptr, and nothing is reported.
std::shared_ptr<ReadingRule> firstMatch(const std::optional<QString>& text,
                                        const std::optional<QString>& fileName,
                                        objectstore::ModelContext& context);
std::shared_ptr<ReadingRule> firstMatch(const std::optional<QString>& text,
                                        objectstore::ModelContext& context);

// True when the rule is enabled, its pattern (the matching form of its
// `text`) is not empty, and the pattern occurs in the form its target picks:
// `fileNameForm` for a file-name rule, `textForm` otherwise. The forms are
// matching forms as matchingForm() gives them; an absent one matches nothing.
bool matches(const ReadingRule& rule, const std::optional<QString>& textForm,
             const std::optional<QString>& fileNameForm);

// Gives the receipt the rule's values for the chosen fields, in this order:
// - merchant: the rule's trimmed merchant name, unless it is blank or the
//   receipt already has exactly that name (canonically equivalent texts are
//   equal; case and accents count). A new name unlinks the receipt and links
//   it to the merchant that name and the receipt's tax ID match, a new one
//   when none does; when that lookup fails the receipt keeps the name unlinked.
// - category: the category with the rule's `categoryID`, set even when the
//   receipt has it already, and the business flag aligned with its tax line.
// - book: the book with the rule's `bookID`.
// A category or book that cannot be fetched or no longer exists leaves that
// field as it was; the other steps still run. The rule's `isEnabled`, `text`
// and `target` are not consulted: the caller has decided the rule applies.
void apply(const ReadingRule& rule, const std::shared_ptr<Receipt>& receipt, Fields fields,
           objectstore::ModelContext& context);

// The receipts outside Recently Deleted (for a text rule, those with
// recognised text) that the rule matches and would change (wouldChange), in
// the store's order. Whether the rule is enabled does not matter. Nothing is
// fetched for a rule whose pattern is empty. Fails with the fetch's error.
objectstore::StoreResult<QList<std::shared_ptr<Receipt>>>
matchingReceipts(const ReadingRule& rule, objectstore::ModelContext& context);

// True when applying the rule with every field would change the receipt: the
// rule's trimmed merchant name is not blank and differs from the receipt's
// (absent counts as different), or the rule names a category or book by id
// and the receipt's differs (none counts as different). A rule's category or
// book that no longer exists still counts.
bool wouldChange(const Receipt& receipt, const ReadingRule& rule);

// The receipt's file name for rules: the `originalFilename` of its first
// attachment by ascending `sortOrder`, then earlier `createdAt`, then list
// order. Nothing for a receipt without attachments.
std::optional<QString> firstFileName(const Receipt& receipt);

} // namespace ReadingRules

} // namespace qb::core

Q_DECLARE_OPERATORS_FOR_FLAGS(qb::core::ReadingRules::Fields)
