#include "Platform/Foundation/RegularExpression.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <climits>

namespace qb::foundation {

namespace {

// The budget of one call, in ICU's matching "steps" (each about ten thousand
// engine operations, a fraction of a millisecond). It covers scanning
// megabytes of text with an ordinary pattern, and it stops exponential
// backtracking after about a tenth of a second.
constexpr int32_t timeLimitSteps = 1000;

uint32_t icuFlags(RegularExpression::Options options)
{
    using Option = RegularExpression::Option;
    uint32_t flags = 0;
    if (options.testFlag(Option::caseInsensitive)) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options.testFlag(Option::allowCommentsAndWhitespace)) {
        flags |= UREGEX_COMMENTS;
    }
    if (options.testFlag(Option::dotMatchesLineSeparators)) {
        flags |= UREGEX_DOTALL;
    }
    if (options.testFlag(Option::anchorsMatchLines)) {
        flags |= UREGEX_MULTILINE;
    }
    return flags;
}

// ICU indexes text with 32 bits; a longer text is not searched at all.
bool searchable(QStringView text)
{
    return text.size() <= INT32_MAX;
}

// A read-only ICU view of the caller's UTF-16; nothing is copied. It must
// outlive every use of the matcher it is given to. Requires: searchable(text).
icu::UnicodeString aliasForIcu(QStringView text)
{
    Q_ASSERT(searchable(text));
    return icu::UnicodeString(false, icu::ConstChar16Ptr(text.utf16()), static_cast<int32_t>(text.size()));
}

RegularExpression::Match currentMatch(const icu::RegexMatcher& matcher, UErrorCode& status)
{
    RegularExpression::Match match;
    auto rangeOf = [&](int32_t group) {
        RegularExpression::Range range;
        const int32_t start = matcher.start(group, status);
        if (U_SUCCESS(status) && start >= 0) {
            range.start = start;
            range.length = matcher.end(group, status) - start;
        }
        return range;
    };
    match.range = rangeOf(0);
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(groups);
    for (int32_t group = 1; group <= groups; ++group) {
        match.groups.append(rangeOf(group));
    }
    return match;
}

} // namespace

struct RegularExpression::Compiled {
    // RegexPattern is immutable and shared between threads; every call makes
    // a matcher of its own.
    std::unique_ptr<icu::RegexPattern> pattern;

    // The matcher for `input`, with the time limit set; nullptr on failure.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& input) const
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> result(pattern->matcher(input, status));
        if (result) {
            result->setTimeLimit(timeLimitSteps, status);
        }
        if (U_FAILURE(status)) {
            return nullptr;
        }
        return result;
    }
};

QString RegularExpression::Match::captured(QStringView text, int index) const
{
    if (index < 0 || index > groups.size()) {
        return {};
    }
    const Range& r = index == 0 ? range : groups[index - 1];
    if (r.start < 0 || r.length < 0 || r.start + r.length > text.size()) {
        return {};
    }
    return text.sliced(r.start, r.length).toString();
}

RegularExpression::RegularExpression(const QString& pattern, Options options)
    : source_(pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    // compile() copies the pattern text, so the alias need not outlive it.
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(aliasForIcu(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        error_ = QStringLiteral("%1 at offset %2")
                     .arg(QString::fromLatin1(u_errorName(status)))
                     .arg(parseError.offset);
        if (parseError.line > 1) {
            error_ += QStringLiteral(" of line %1").arg(parseError.line);
        }
        return;
    }
    compiled_ = std::make_unique<Compiled>();
    compiled_->pattern = std::move(compiled);
}

RegularExpression::~RegularExpression() = default;
RegularExpression::RegularExpression(RegularExpression&&) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&&) noexcept = default;

bool RegularExpression::matchesWhole(QStringView text) const
{
    if (!compiled_ || !searchable(text)) {
        return false;
    }
    const icu::UnicodeString input = aliasForIcu(text);
    const auto matcher = compiled_->matcher(input);
    if (!matcher) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

std::optional<RegularExpression::Match> RegularExpression::firstMatch(QStringView text, qsizetype from) const
{
    if (!compiled_ || !searchable(text) || from < 0 || from > text.size()) {
        return std::nullopt;
    }
    const icu::UnicodeString input = aliasForIcu(text);
    const auto matcher = compiled_->matcher(input);
    if (!matcher) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(from, status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    Match match = currentMatch(*matcher, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return match;
}

QList<RegularExpression::Match> RegularExpression::allMatches(QStringView text) const
{
    QList<Match> matches;
    if (!compiled_ || !searchable(text)) {
        return matches;
    }
    const icu::UnicodeString input = aliasForIcu(text);
    const auto matcher = compiled_->matcher(input);
    if (!matcher) {
        return matches;
    }
    // find() moves past an empty match by itself, so the loop always ends.
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match = currentMatch(*matcher, status);
        if (U_FAILURE(status)) {
            break;
        }
        matches.append(std::move(match));
    }
    return matches;
}

} // namespace qb::foundation
