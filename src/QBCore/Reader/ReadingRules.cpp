/*
 * Chooses the reading rule that fits a receipt's text or file name, and writes that rule's
 * merchant, category and book to the receipt. Rule patterns and searched texts both go through
 * matchingForm, so a match is a plain substring test on folded words. One path starts from a text:
 * the rules are fetched in order, the first match wins, and apply writes the chosen fields. The
 * other starts from a rule: matchingReceipts collects the receipts that it matches and that
 * wouldChange says differ from it.
 */
#include "ReadingRules.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/SplitWords.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/Predicate.h"

#include <algorithm>

namespace qb::core::ReadingRules {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using objectstore::StoreResult;

namespace {

// The rule's merchant name as it would be written: trimmed at both ends;
// nothing when absent or blank.
std::optional<QString> ruleMerchantName(const ReadingRule& rule)
{
    const std::optional<QString> name = rule.merchantName();
    if (!name)
        return std::nullopt;
    QString trimmed = foundation::text::trimmedWhiteSpace(*name);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Unicode equality: canonically equivalent texts (a precomposed é and an e
// with a combining accent) are the same name; case and accents still count.
bool sameName(const std::optional<QString>& receiptName, const QString& name)
{
    // A receipt without a name differs from any rule name, so the rule's name gets written.
    if (!receiptName)
        return false;
    if (*receiptName == name)
        return true;
    return receiptName->normalized(QString::NormalizationForm_C) ==
           name.normalized(QString::NormalizationForm_C);
}

// An absent form never matches. An empty pattern would be found in any present text, so callers
// must rule it out first.
bool occursIn(const std::optional<QString>& form, const QString& pattern)
{
    return form && form->contains(pattern);
}

// A failed fetch and an unknown id both give null, which lets apply leave the field as it was.
template <typename Model>
std::shared_ptr<Model> firstWithID(const QUuid& id, ModelContext& context)
{
    auto found = context.fetch<Model>(FetchDescriptor::of<Model>(Model::idPredicate(id)));
    if (!found || found->isEmpty())
        return nullptr;
    return found->constFirst();
}

} // namespace

// Absent or empty text gives nothing, but text that splits into no words gives a present, empty
// string. Callers using the result as a pattern therefore test for both.
std::optional<QString> matchingForm(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // The folding already yields NFC and joining with U+0020 keeps it; the
    // normalisation is a quick check that makes the substring test one on
    // canonically equivalent text whatever the folding's details.
    return splitWords(foldForMatching(*text)).join(u' ').normalized(QString::NormalizationForm_C);
}

StoreResult<QList<std::shared_ptr<ReadingRule>>> rules(ModelContext& context)
{
    // The order decides the outcome, since the first matching rule wins; createdAt only settles
    // equal sortOrder values.
    return context.fetch<ReadingRule>(
        FetchDescriptor::of<ReadingRule>(std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), true},
                                                        SortDescriptor{QStringLiteral("createdAt"), true}}));
}

std::shared_ptr<ReadingRule> firstMatchAmong(const std::optional<QString>& text,
                                             const std::optional<QString>& fileName,
                                             const QList<std::shared_ptr<ReadingRule>>& rules)
{
    // Both forms are made once, before the loop, since they are the same for each rule; only the
    // rule's pattern is folded per rule.
    const std::optional<QString> textForm = matchingForm(text);
    const std::optional<QString> fileNameForm = matchingForm(fileName);
    for (const std::shared_ptr<ReadingRule>& rule : rules) {
        if (rule && matches(*rule, textForm, fileNameForm))
            return rule;
    }
    return nullptr;
}

std::shared_ptr<ReadingRule> firstMatchAmong(const std::optional<QString>& text,
                                             const QList<std::shared_ptr<ReadingRule>>& rules)
{
    // With no file name, rules that target the file name cannot match.
    return firstMatchAmong(text, std::nullopt, rules);
}

std::shared_ptr<ReadingRule> firstMatch(const std::optional<QString>& text,
                                        const std::optional<QString>& fileName, ModelContext& context)
{
    // Reading goes on without rules when they cannot be read.
    auto all = rules(context);
    if (!all)
        return nullptr;
    return firstMatchAmong(text, fileName, *all);
}

std::shared_ptr<ReadingRule> firstMatch(const std::optional<QString>& text, ModelContext& context)
{
    return firstMatch(text, std::nullopt, context);
}

// Expects both texts already passed through matchingForm, because only the rule's own text is
// folded here. Raw text could miss a match that differs only in case.
bool matches(const ReadingRule& rule, const std::optional<QString>& textForm,
             const std::optional<QString>& fileNameForm)
{
    if (!rule.isEnabled())
        return false;
    const std::optional<QString> pattern = matchingForm(rule.text());
    // An empty pattern is contained in every string, so a blank rule would otherwise match any
    // text.
    if (!pattern || pattern->isEmpty())
        return false;
    return occursIn(rule.target() == ReadingRule::Target::fileName ? fileNameForm : textForm, *pattern);
}

// Each field is handled on its own and only when its flag is set. A rule without a value for a
// field, or with an id that finds nothing, leaves that field untouched.
void apply(const ReadingRule& rule, const std::shared_ptr<Receipt>& receipt, Fields fields,
           ModelContext& context)
{
    if (fields.testFlag(Field::merchant)) {
        const std::optional<QString> name = ruleMerchantName(rule);
        // An equal name skips the relink too, so the receipt's present merchant link stays as it
        // is.
        if (name && !sameName(receipt->merchantName(), *name)) {
            receipt->setMerchantName(*name);
            // A failed lookup leaves the new name without a link.
            LibraryActions::relinkMerchant(receipt, context);
        }
    }
    if (fields.testFlag(Field::category)) {
        if (const std::optional<QUuid> id = rule.categoryID()) {
            if (const auto category = firstWithID<ReceiptCategory>(*id, context)) {
                // Set even when unchanged, so a business flag changed by hand
                // follows the category's tax line again.
                receipt->setCategory(category);
                // Must follow setCategory, since the flag is taken from the category the receipt
                // has by then.
                receipt->syncBusinessFlagWithCategory();
            }
        }
    }
    if (fields.testFlag(Field::book)) {
        if (const std::optional<QUuid> id = rule.bookID()) {
            if (const auto book = firstWithID<Book>(*id, context))
                receipt->setBook(book);
        }
    }
}

// Goes from one rule to its receipts, without consulting isEnabled as matches does. A blank
// pattern returns an empty list before anything is fetched.
StoreResult<QList<std::shared_ptr<Receipt>>> matchingReceipts(const ReadingRule& rule, ModelContext& context)
{
    const std::optional<QString> pattern = matchingForm(rule.text());
    if (!pattern || pattern->isEmpty())
        return QList<std::shared_ptr<Receipt>>();

    const bool byFileName = rule.target() == ReadingRule::Target::fileName;
    const Expression root = Expression::root();
    // Receipts with a deletion date are left out. For text rules the store also drops those
    // without recognized text, which could not match anyway; the folded comparison itself runs in
    // memory below.
    Expression live = Expression::isNil(root.member(QStringLiteral("deletedAt")));
    FetchDescriptor descriptor = FetchDescriptor::of<Receipt>(
        byFileName
            ? live
            : Expression::both(live, Expression::notNil(root.member(QStringLiteral("recognizedText")))));
    // firstFileName reads the attachments of each fetched receipt, so they are loaded along with
    // the receipts.
    if (byFileName)
        descriptor.relationshipKeyPathsForPrefetching = {QStringLiteral("attachments")};
    auto receipts = context.fetch<Receipt>(descriptor);
    if (!receipts)
        return receipts.error();

    QList<std::shared_ptr<Receipt>> kept;
    for (const std::shared_ptr<Receipt>& receipt : std::as_const(*receipts)) {
        // A receipt without a file name is searched as an empty string, which matchingForm turns
        // into nothing, so it does not match.
        const std::optional<QString> searched =
            byFileName ? firstFileName(*receipt).value_or(QString()) : receipt->recognizedText();
        if (occursIn(matchingForm(searched), *pattern) && wouldChange(*receipt, rule))
            kept.append(receipt);
    }
    return kept;
}

// Compares all three fields, whichever ones a caller later passes to apply. A field the rule
// leaves open never counts as a change. A receipt that already has the rule's values gives false,
// even though apply would still sync its business flag.
bool wouldChange(const Receipt& receipt, const ReadingRule& rule)
{
    if (const std::optional<QString> name = ruleMerchantName(rule)) {
        if (!sameName(receipt.merchantName(), *name))
            return true;
    }
    if (const std::optional<QUuid> id = rule.categoryID()) {
        const auto category = receipt.category();
        // A receipt with no category counts as changed, and ids are compared without fetching the
        // rule's category.
        if (!category || category->id() != *id)
            return true;
    }
    if (const std::optional<QUuid> id = rule.bookID()) {
        const auto book = receipt.book();
        if (!book || book->id() != *id)
            return true;
    }
    return false;
}

// Takes the name from the attachment with the lowest sortOrder, then the earliest createdAt. Given
// sort orders 2, 1 and 1, the first is out and the older of the other two is used.
std::optional<QString> firstFileName(const Receipt& receipt)
{
    const QList<std::shared_ptr<ReceiptAttachment>> attachments = receipt.attachments();
    // min_element keeps the first of equal attachments: list order breaks
    // the last tie.
    const auto first = std::min_element(
        attachments.cbegin(), attachments.cend(),
        [](const std::shared_ptr<ReceiptAttachment>& a, const std::shared_ptr<ReceiptAttachment>& b) {
            if (a->sortOrder() != b->sortOrder())
                return a->sortOrder() < b->sortOrder();
            return a->createdAt() < b->createdAt();
        });
    // For an empty list min_element returns the end iterator, which must not be dereferenced.
    if (first == attachments.cend())
        return std::nullopt;
    return (*first)->originalFilename();
}

} // namespace qb::core::ReadingRules
