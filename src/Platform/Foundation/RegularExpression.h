#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace qb::foundation {

// An ICU regular expression (the syntax the system's patterns are written
// in), compiled once and usable from any thread.
//
// Matching is bounded in time: each call gets a fixed budget of engine steps
// (a fraction of a second), so a pattern that backtracks without end on some
// input stops and counts as no match, as does any other failure of the
// engine. The searched text is read in place, never copied. Positions and
// lengths are in UTF-16 code units of the searched text.
class RegularExpression {
public:
    enum class Option {
        caseInsensitive = 0x1,
        allowCommentsAndWhitespace = 0x2,
        dotMatchesLineSeparators = 0x4,
        anchorsMatchLines = 0x8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Range {
        qsizetype start = -1; // -1 when the group took no part in the match
        qsizetype length = 0;
    };

    struct Match {
        Range range;         // the whole match
        QList<Range> groups; // capture groups 1..n
        // The text of group `index` (0 for the whole match); empty when the
        // group took no part.
        QString captured(QStringView text, int index) const;
    };

    // An invalid pattern gives an object whose isValid() is false and whose
    // errorString() says why; it matches nothing.
    explicit RegularExpression(const QString& pattern, Options options = {});
    ~RegularExpression();
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;
    RegularExpression(RegularExpression&&) noexcept;
    RegularExpression& operator=(RegularExpression&&) noexcept;

    bool isValid() const { return compiled_ != nullptr; }
    const QString& errorString() const { return error_; }
    const QString& pattern() const { return source_; }

    // True when the whole of `text` matches.
    bool matchesWhole(QStringView text) const;
    // The first match at or after `from`.
    std::optional<Match> firstMatch(QStringView text, qsizetype from = 0) const;
    // Every non-overlapping match, in order; after an empty match the search
    // goes on one character further. Should the engine fail part way (the
    // time budget runs out), the matches found before are returned.
    QList<Match> allMatches(QStringView text) const;

private:
    QString source_;
    QString error_;
    struct Compiled; // the ICU pattern, kept out of this header
    std::unique_ptr<Compiled> compiled_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RegularExpression::Options)

} // namespace qb::foundation
