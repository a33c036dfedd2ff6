#pragma once

#include <QFlags>
#include <QString>
#include <QStringView>

#include <string_view>

namespace qb::foundation::text {

// Unicode text rules from ICU. QString (UTF-16) is the type at the
// interface; conversion to ICU happens inside, in one place. Every function
// is pure and may be called from any thread.

enum class FoldOption {
    caseInsensitive = 0x1,      // case folding; the result is lower case
    diacriticInsensitive = 0x2, // combining marks removed after decomposition
    widthInsensitive = 0x4,     // full- and half-width forms to their normal width
};
Q_DECLARE_FLAGS(FoldOptions, FoldOption)

// Folds `text` with the given options and no locale (the same result under
// every locale). The result is in NFC, so canonically equivalent inputs fold
// to equal strings. Case folding is Unicode's full default folding ("ß" to
// "ss"); diacritics are the nonspacing marks (Mn) of the canonical
// decomposition, kana voicing marks included; width folding maps only
// characters with a <wide> or <narrow> decomposition, not ligatures,
// superscripts or other compatibility forms.
QString fold(QStringView text, FoldOptions options);

// The Unicode White_Space property (spaces, tabs, line breaks, no-break
// space, ideographic space, ...).
bool isWhiteSpace(char32_t c);
// True when the character has a Unicode numeric value: decimal digits of any
// script, fractions, circled and Roman numerals.
bool isNumeric(char32_t c);
// General category Format (Cf): direction marks, zero-width joiners, BOM.
bool isFormat(char32_t c);
// The characters that steer the direction of text around them
// (Bidi_Control): the marks U+061C, U+200E and U+200F, the embeddings and
// overrides U+202A to U+202E and the isolates U+2066 to U+2069. An override
// shows "\u202Etxt.exe" as "exe.txt", which is why names that came from
// outside are shown and written without them.
bool isBidiControl(char32_t c);
// `text` with every Bidi_Control character left out.
QString withoutBidiControls(QStringView text);
// True when the character continues the user-perceived character before
// it rather than starting one (grapheme cluster breaks Extend, ZWJ and
// SpacingMark: combining marks, variation selectors, the zero-width
// joiner): a quote followed by an acute accent is one character, not a
// quote.
bool extendsGrapheme(char32_t c);

// User-perceived characters (extended grapheme clusters) in `text`.
qsizetype graphemeCount(QStringView text);

// `text` without White_Space characters at either end; inner ones stay.
QString trimmedWhiteSpace(QStringView text);

// Full Unicode upper-casing without a locale ("ß" becomes "SS").
QString upperCased(QStringView text);

// The localized standard comparison, as a sort in the person's locale
// (Locale::current()) does it: letter case ignored, accents count, runs of
// digits compared by their numeric value ("File 2" before "File 10").
// Returns -1, 0 or 1. Each thread keeps its own collators, per locale.
int localizedStandardCompare(QStringView a, QStringView b);
// The same in the given ICU locale identifier ("de_DE", "sv").
int localizedStandardCompare(QStringView a, QStringView b, const QString& localeIdentifier);
// Bytes whose order (memcmp, shorter first on a common prefix) is the
// localized standard order of the texts in that locale: equal bytes for
// texts that compare equal. For an index that keeps the order.
QByteArray localizedStandardSortKey(QStringView text, const QString& localeIdentifier);

// The localized standard containment: true when `needle`, folded for case,
// diacritics and width, occurs in `haystack` folded the same way. An empty
// needle is contained nowhere.
bool localizedStandardContains(QStringView haystack, QStringView needle);
// The same with a needle folded beforehand (by foldForContains), for callers
// that test one needle against many texts.
bool localizedStandardContainsFolded(QStringView haystack, const QString& foldedNeedle);
// The same on UTF-8 text as it is stored, without making a QString of it: a
// needle of ASCII characters is searched in place (the usual case, and the
// fast one); others go through the folding of the whole text.
bool localizedStandardContainsFolded(std::string_view utf8Haystack, const QString& foldedNeedle);
QString foldForContains(QStringView text);

// UTF-8 to a QString that keeps every character, a leading U+FEFF too
// (QString::fromUtf8 drops it as a byte-order mark). Malformed sequences
// become U+FFFD.
QString fromUtf8(std::string_view utf8);

} // namespace qb::foundation::text

Q_DECLARE_OPERATORS_FOR_FLAGS(qb::foundation::text::FoldOptions)
