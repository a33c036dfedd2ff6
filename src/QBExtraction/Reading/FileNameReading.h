#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RawEnum.h"
#include "QBCore/Model/ExtractedReceipt.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <map>
#include <optional>

// Reading merchant, date and total from the names people and devices give
// files ("Corner Cafe 2024-03-05 12.50.pdf"), and the descriptive part of a
// name for the merchant candidate, attachment naming and notes.
//
// Pure functions apart from the word tables, which are built once per process
// (safe when several threads ask at once) and read-only after; any thread may
// call them, and nothing here throws. Names are read with their control
// characters removed (line breaks and tabs become spaces), so nothing read
// from a name carries one.
namespace qb::extraction::FileNameReading {

using Values = std::map<core::ExtractedReceipt::Field, core::ExtractedReceipt::Value>;

// When values read from a file name replace values read from the document.
// The raw values are stored in the settings: never change one.
enum class Policy {
    // When the name gave both merchant and date, or the document's value is
    // uncertain (confidence below 0.6).
    whenComplete,
    always,
    // File names are not read at all.
    never,
};

constexpr auto rawCases(Policy)
{
    return std::array{foundation::RawCase{Policy::whenComplete, u"whenComplete"},
                      foundation::RawCase{Policy::always, u"always"},
                      foundation::RawCase{Policy::never, u"never"}};
}

// The key of the policy in the application's settings; the reading settings
// write it.
inline constexpr QStringView policyKey = u"fileNamePolicy";
// The confidence of every value read from a name; the source is `fileName`.
inline constexpr double confidence = 0.95;

// The policy stored under policyKey, read anew at every call so a change in
// the settings applies to the next receipt read. Missing, unknown or
// non-text values read as whenComplete.
Policy currentPolicy(const foundation::Defaults& defaults = foundation::Defaults::standard());

// The 40 lower-case words of cameras, scanners and screenshots that never
// describe a document ("scan", "img", "receipt", "pdf", ...).
const QSet<QString>& noiseWords();
// The 24 lower-case English month words ("jan", "january", "sept", ...) with
// their numbers 1 to 12.
const QHash<QString, int>& monthNumbers();

// Up to three values (merchant, date, total), each with `confidence` and the
// source `fileName`; empty when the name gives fewer than two of them. A date
// or total is given only when the name holds exactly one. `dayFirst` orders
// numeric dates whose first number is 12 or less; `referenceDate` is the
// present moment (no date after the next calendar day counts) and `calendar`
// the person's Gregorian calendar.
Values values(const std::optional<QString>& name, bool dayFirst, foundation::Date referenceDate,
              const foundation::Calendar& calendar);

// The name without extension, copy counter, resolution suffix, dates,
// amounts, times and identifiers; nothing unless one remaining word describes
// something (is not a stock word of cameras and scanners) and it holds at
// least two letters.
std::optional<QString> read(const std::optional<QString>& name, bool dayFirst, foundation::Date referenceDate,
                            const foundation::Calendar& calendar);

// Whether read() finds the name descriptive, month first (as the reader of
// names does for the United States) at the present moment in the person's
// calendar: the judge of original names the application installs.
bool isDescriptive(const QString& name);

// The whole name without extension and resolution suffix, trimmed, when
// read() finds it descriptive; otherwise nothing.
std::optional<QString> cleanedName(const std::optional<QString>& name, bool dayFirst,
                                   foundation::Date referenceDate, const foundation::Calendar& calendar);
// The same at the present moment in the person's calendar.
std::optional<QString> cleanedName(const std::optional<QString>& name, bool dayFirst);

// Whether a file-name value replaces the document's value of the same field:
// always with Policy::always, never with Policy::never; with whenComplete
// when `fileNameValues` hold both merchant and date, or when the document's
// value is uncertain.
bool shouldApply(const Values& fileNameValues, const core::ExtractedReceipt::Value& documentValue,
                 Policy policy);

// The date the whole of `piece` writes, as "yyyy-MM-dd": year first
// (2024-03-05, 2024.3.5, 20240305), else day or month first (05.03.2024,
// 3-5-24, 05032024). A date must be a real calendar day of 1990 or later and
// not after the day after `referenceDate`.
std::optional<QString> dateText(QStringView piece, bool dayFirst, foundation::Date referenceDate,
                                const foundation::Calendar& calendar);

// The amount the whole of `piece` writes, with exactly two decimals: a point
// with optional comma thousands (1,234.56) or a decimal comma (12,50); an
// optional minus ("-" or "−") and currency sign ($, €, £) around it. A minus
// anywhere before the digits makes it negative ("-$12.50", "$-12.50").
std::optional<foundation::Decimal> amount(QStringView piece);

// True for order numbers, hashes and UUID-like pieces: more than three number
// characters, and hexadecimal groups joined by "-", or one hexadecimal run of
// more than 11 characters.
bool isIdentifier(QStringView piece);

// `text` with its control characters (C0, DEL and C1) removed; those that
// break lines or tabulate (tab, line feed, vertical tab, form feed, carriage
// return, next line) and the line and paragraph separators become a space,
// so words on either side stay apart.
QString withoutControlCharacters(QStringView text);

} // namespace qb::extraction::FileNameReading
