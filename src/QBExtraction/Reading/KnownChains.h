#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qb::extraction {

// A chain store or service with its canonical name and the other forms it is
// written in on receipts.
struct KnownChain {
    QString name;
    QStringList aliases;
};

// The built-in table of chain stores, built once per process and read-only
// after; any thread may look up.
namespace KnownChains {

// The 138 chains in their fixed order: where two mentions start at the same
// place with the same length, the earlier entry wins.
const QList<KnownChain>& all();
// Runs of characters other than letters, digits and "&" become one space,
// then the ends are trimmed of spaces and tabs; case stays.
QString normalized(QStringView text);
// The chain whose name or alias, normalised and lower-cased, equals the
// whole text normalised and lower-cased: "wal-mart" names Walmart, "Home
// Depot Inc" names none.
std::optional<QString> canonicalName(QStringView text);
// The chain mentioned earliest in the text as whole words, ignoring case and
// diacritics; at the same start the longer form wins ("Nordstrom Rack" over
// "Nordstrom"). With `requireCapital`, a mention must begin with an
// upper-case letter.
std::optional<QString> firstMention(QStringView text, bool requireCapital);

} // namespace KnownChains

// A text folded for case and diacritics (no locale), kept with the way back
// to the original: folding changes lengths ("ß" becomes "ss", the mark of a
// decomposed "é" disappears), so a match in the folded form is mapped to
// whole characters of the original. Each character is folded on its own.
// Copyable on purpose; any thread.
class FoldedText {
public:
    // A half-open range [start, end) in UTF-16 code units of the original.
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    explicit FoldedText(QStringView text);

    // `text` folded the same way; needles passed to find() are folded so.
    static QString fold(QStringView text);

    // The first occurrence of `foldedNeedle` that starts at or after `from`
    // (a position in the original) and covers whole original characters. An
    // empty needle occurs nowhere.
    std::optional<Range> find(QStringView foldedNeedle, qsizetype from = 0) const;

private:
    void append(QStringView folded, qsizetype start, qsizetype end);

    QString folded_;
    // For each code unit of folded_, the original character it came from.
    QList<Range> origins_;
};

} // namespace qb::extraction
