#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <functional>
#include <optional>

namespace qb::core {

// Recognises one of the library's merchants in the file name of a receipt's
// file or in the first lines of its recognised text, by finding one of the
// merchant's names there as a whole run of words; and cleans trademark signs
// out of merchant names.
//
// A word is a maximal run of characters (grapheme clusters) whose first code
// point is a letter or a number (general categories L and N); everything
// else separates words. Words are compared after folding case, diacritics
// and width without a locale, with apostrophes removed first, so "Dupont’s"
// is the one word "duponts".
//
// Nothing here keeps state between calls, writes to the library or fails.
// entries() and receiptCount() read through the context they are given, on
// its thread; the other operations work on values and may run on any thread.
namespace KnownMerchants {

// One merchant that can be recognised. A copyable value; equal when all three
// fields are equal (the lists element by element).
struct Entry {
    QUuid id;
    // The merchant's `name` first, then its `otherNames` in stored order.
    QStringList names;
    // Its `declinedNames`: names the person refused as names of this merchant.
    QStringList declined;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// Breaks ties between equally good matches: the higher rank wins. Called
// only when a tie needs it.
using Rank = std::function<qint64(const QUuid& merchantID)>;

// Only this many lines of a text are searched.
inline constexpr int lineLimit = 10;

// The words that disqualify a match when they directly follow it ("Acme gift
// card" names a card, not the shop): pay, card, cash, wallet, credit, debit,
// gift. Built once; safe from any thread.
const QSet<QString>& paymentWords();

// One entry per merchant of the library, in the store's order (unsorted). A
// failed fetch gives an empty list.
QList<Entry> entries(objectstore::ModelContext& context);

// `text` without the trademark signs ®, ™, ©, ℠ and Ⓡ; runs of two or more
// white space characters (line breaks included) then become one space, and
// spaces and tabs are trimmed at both ends. A text without any of the signs
// comes back exactly as it was.
QString cleanedText(const QString& text);

// The folded words of `text` (cleaned, apostrophes ' and ’ removed, folded),
// in order; no word is empty.
QStringList words(const QString& text);

// The index of the first place where `nameWords` occur in `words` as one
// consecutive run; nothing when the name has no words, more words than the
// list, or does not occur.
std::optional<qsizetype> wordPosition(const QStringList& nameWords, const QStringList& words);

// True when the words of `name` equal the words of one of `entry`'s declined
// names.
bool isDeclined(const QString& name, const Entry& entry);

// The merchant recognised in a file name (its extension dropped first): the
// best-scoring name (more words, then more letters), then the one nearer the
// start, then the higher rank, then the earlier entry. Names of fewer than two
// letters never match; names of two or three letters only when they are all
// the file name says apart from numbers. Nothing for an absent or empty name.
std::optional<QUuid> matchFileName(const std::optional<QString>& fileName, const QList<Entry>& entries,
                                   const Rank& rank);

// The merchant recognised in the first lineLimit lines of a text, tested line
// by line: the first line that names a merchant decides, by the same score
// and then rank (positions play no part). Nothing for an absent or empty text.
std::optional<QUuid> matchText(const std::optional<QString>& text, const QList<Entry>& entries,
                               const Rank& rank);

// The number of receipts linked to the merchant with `merchantID` (the first
// such merchant in the store's order); 0 when there is none or the fetch
// fails. The rank the capture coordinator passes to the matchers.
qint64 receiptCount(const QUuid& merchantID, objectstore::ModelContext& context);

} // namespace KnownMerchants

} // namespace qb::core
