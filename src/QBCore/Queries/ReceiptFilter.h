#pragma once

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Queries/SmartCondition.h"
#include "QBCore/Queries/TokenDateRanges.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/JsonCoding.h"
#include "Platform/Foundation/JsonError.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

namespace qb::core {

// The one description of a set of receipts the application shares: an area
// of the library (`scope`), free search text (`text`) and an ordered list of
// refinements (`tokens`). A receipt matches when it lies in the scope,
// contains every search word and satisfies every token; turning a filter
// into a store predicate happens elsewhere.
//
// Smart folders and saved searches keep a filter in its stored form, a
// versioned JSON document (encoded(), decoded(), fromStoredData()).
//
// Filters, scopes and tokens are plain values, copyable on purpose, safe to
// copy between threads; every operation here is pure and touches no store.
// Equality is memberwise and case by case with nothing normalised: texts as
// Unicode text (no trimming or case folding), amounts by value, lists in
// order. Hashing agrees with equality and lives only in memory.
struct ReceiptFilter {
    // The area of the library a filter looks at.
    class Scope {
    public:
        // The cases in declaration order; the raw values are the keys of the
        // stored form: never change one.
        enum class Kind {
            all,               // every live receipt
            needsReview,       // waiting in Needs Review
            notReimbursed,     // reimbursement pending
            missingAttachment, // no attached file
            warranties,        // with a warranty
            returns,           // return state deciding, toReturn or returned
            recentlyDeleted,   // in Recently Deleted
            book,              // carries the Book's id
            category,          // carries the ReceiptCategory's id
            tag,               // carries the ReceiptTag's id
            uncategorized,     // without a category
            folder,            // carries the Folder's id
        };

        // The scope `all`.
        Scope() = default;

        static Scope all() { return Scope(Kind::all); }
        static Scope needsReview() { return Scope(Kind::needsReview); }
        static Scope notReimbursed() { return Scope(Kind::notReimbursed); }
        static Scope missingAttachment() { return Scope(Kind::missingAttachment); }
        static Scope warranties() { return Scope(Kind::warranties); }
        static Scope returns() { return Scope(Kind::returns); }
        static Scope recentlyDeleted() { return Scope(Kind::recentlyDeleted); }
        static Scope book(const QUuid& id) { return Scope(Kind::book, id); }
        static Scope category(const QUuid& id) { return Scope(Kind::category, id); }
        static Scope tag(const QUuid& id) { return Scope(Kind::tag, id); }
        static Scope uncategorized() { return Scope(Kind::uncategorized); }
        static Scope folder(const QUuid& id) { return Scope(Kind::folder, id); }

        Kind kind() const { return kind_; }
        // True for the kinds that carry an id (book, category, tag, folder).
        static bool carriesID(Kind kind);
        // The id of a book, category, tag or folder scope.
        // Requires: carriesID(kind()).
        const QUuid& id() const;

        // True for the scopes of format version 1.
        bool isVersion1() const;

        friend bool operator==(const Scope& a, const Scope& b);
        friend std::size_t qHash(const Scope& scope, std::size_t seed);

    private:
        explicit Scope(Kind kind, const QUuid& id = {})
            : kind_(kind)
            , id_(id)
        {}
        Kind kind_ = Kind::all;
        QUuid id_; // meaningful only where carriesID(kind_)
    };

    // Takes a card's id and answers its last-four strings (PaymentCard's
    // `lastFours`), an empty list when no card has that id.
    using CardLookup = std::function<QStringList(const QUuid& cardID)>;

    // One refinement of a filter.
    class Token {
    public:
        // The cases in declaration order with the payload type each carries
        // (see payload()); the raw values are the keys of the stored form:
        // never change one.
        enum class Kind {
            year,           // qint64: dated in that calendar year
            month,          // Token::Month
            quarter,        // Token::Quarter; quarter 1 is January to March
            lastDays,       // qint64: dated within that many days, today included
            yesterday,      // none
            business,       // bool: business (true) or personal receipts
            paymentMethod,  // PaymentMethod
            minimumTotal,   // Decimal: total at least the amount
            maximumTotal,   // Decimal: total at most the amount
            uncategorized,  // none
            returnState,    // ReturnState
            returnOverdue,  // none
            toPay,          // none
            paymentOverdue, // none
            merchant,       // QString: merchant name contains the text
            category,       // QUuid of a ReceiptCategory
            book,           // QUuid of a Book
            tag,            // QUuid of a ReceiptTag
            documentType,   // QUuid of a DocumentType
            card,           // QUuid of a PaymentCard; resolved to cardDigits before searching
            cardDigits,     // QStringList of last-four strings
            condition,      // SmartCondition: one smart-folder rule
            anyOf,          // QList<Token>: at least one holds; empty restricts nothing
            receipts,       // QList<QUuid>: exactly these receipts
        };

        struct Month {
            qint64 year = 0;
            qint64 month = 0; // 1 to 12
            friend bool operator==(const Month&, const Month&) = default;
        };
        struct Quarter {
            qint64 year = 0;
            qint64 quarter = 0; // 1 to 4
            friend bool operator==(const Quarter&, const Quarter&) = default;
        };

        static Token year(qint64 year) { return Token(Kind::year, year); }
        static Token month(qint64 year, qint64 month) { return Token(Kind::month, Month{year, month}); }
        static Token quarter(qint64 year, qint64 quarter)
        {
            return Token(Kind::quarter, Quarter{year, quarter});
        }
        static Token lastDays(qint64 days) { return Token(Kind::lastDays, days); }
        static Token yesterday() { return Token(Kind::yesterday, std::monostate()); }
        static Token business(bool isBusiness) { return Token(Kind::business, isBusiness); }
        static Token paymentMethod(PaymentMethod method) { return Token(Kind::paymentMethod, method); }
        static Token minimumTotal(const foundation::Decimal& amount)
        {
            return Token(Kind::minimumTotal, amount);
        }
        static Token maximumTotal(const foundation::Decimal& amount)
        {
            return Token(Kind::maximumTotal, amount);
        }
        static Token uncategorized() { return Token(Kind::uncategorized, std::monostate()); }
        static Token returnState(ReturnState state) { return Token(Kind::returnState, state); }
        static Token returnOverdue() { return Token(Kind::returnOverdue, std::monostate()); }
        static Token toPay() { return Token(Kind::toPay, std::monostate()); }
        static Token paymentOverdue() { return Token(Kind::paymentOverdue, std::monostate()); }
        static Token merchant(const QString& text) { return Token(Kind::merchant, text); }
        static Token category(const QUuid& id) { return Token(Kind::category, id); }
        static Token book(const QUuid& id) { return Token(Kind::book, id); }
        static Token tag(const QUuid& id) { return Token(Kind::tag, id); }
        static Token documentType(const QUuid& id) { return Token(Kind::documentType, id); }
        static Token card(const QUuid& id) { return Token(Kind::card, id); }
        static Token cardDigits(const QStringList& lastFours) { return Token(Kind::cardDigits, lastFours); }
        static Token condition(const SmartCondition& rule) { return Token(Kind::condition, rule); }
        static Token anyOf(const QList<Token>& members) { return Token(Kind::anyOf, members); }
        static Token receipts(const QList<QUuid>& ids) { return Token(Kind::receipts, ids); }

        // The `month` token of the month `offset` months from the month of
        // `date` in the Gregorian equivalent of `calendar` (0 is that month,
        // -1 the one before; years change as months pass December).
        static Token relativeMonth(qint64 offset, foundation::Date date,
                                   const foundation::Calendar& calendar);
        // The `quarter` token of the quarter `offset` quarters from the
        // quarter of `date`, in the same calendar.
        static Token relativeQuarter(qint64 offset, foundation::Date date,
                                     const foundation::Calendar& calendar);

        Kind kind() const { return kind_; }

        // The payload, of the type listed with Kind.
        // Requires: T is the payload type of kind().
        template <typename T>
        const T& payload() const
        {
            Q_ASSERT(std::holds_alternative<T>(payload_));
            return std::get<T>(payload_);
        }

        // True for year, month, quarter, lastDays and yesterday.
        bool isDate() const;
        // The span of a `quarter`, `lastDays` or `yesterday` token, counted in
        // the Gregorian equivalent of `calendar` with today the day that holds
        // `now`; nothing for a quarter outside 1 to 4, a count of 0 or less,
        // a span the calendar cannot form, and every other token (`year` and
        // `month` included, whose spans need no clock).
        std::optional<DateInterval> dateRange(const foundation::Calendar& calendar,
                                              foundation::Date now) const;
        // True for the tokens of format version 1 (an anyOf group never is).
        bool isVersion1() const;
        // A `card` token, a condition on the field `card` (with or without a
        // reference), or an anyOf group holding one at any depth;
        // `cardDigits` does not count.
        bool mentionsCard() const;
        // This token with card references replaced by digits: `card` becomes
        // `cardDigits` of the lookup's answer; a condition on `card` gets
        // `digits` set to the lookup's answer for its `reference` (absent when
        // it has none); anyOf groups are resolved member by member. Anything
        // else is copied unchanged. The lookup is called once per reference
        // met, depth first, on the caller's thread.
        Token resolvingCards(const CardLookup& lookup) const;

        friend bool operator==(const Token& a, const Token& b);
        friend std::size_t qHash(const Token& token, std::size_t seed);

    private:
        using Payload = std::variant<std::monostate, qint64, Month, Quarter, bool, PaymentMethod,
                                     foundation::Decimal, ReturnState, QString, QUuid, QStringList,
                                     SmartCondition, QList<Token>, QList<QUuid>>;
        Token(Kind kind, Payload payload)
            : kind_(kind)
            , payload_(std::move(payload))
        {}
        Kind kind_;
        Payload payload_;
    };

    // The newest format version this release writes and reads; a stored
    // filter above it reads as no filter.
    static constexpr qint64 newestVersion = 2;

    // The empty filter: version 2, scope all, no text, no tokens.
    ReceiptFilter() = default;
    // A filter built from its parts, version 2.
    ReceiptFilter(Scope scope, QString text, QList<Token> tokens);

    // Format version of the content, 1 or 2. A filter built from its parts
    // says 2; one read back keeps the stored value; writers stamp it.
    qint64 version = newestVersion;
    Scope scope;
    QString text;
    QList<Token> tokens;

    // A copy with the lowest version that holds its scope and top-level
    // tokens: 1 when they all belong to version 1, else 2. Scope, text and
    // tokens stay as they are.
    ReceiptFilter stampedWithVersion() const;
    // True when a token at any depth refers to a payment card by its id.
    bool mentionsCards() const;
    // A copy whose tokens are resolved by Token::resolvingCards, in order;
    // version, scope and text unchanged. A later change to a card counts only
    // when a filter is resolved again.
    ReceiptFilter resolvingCards(const CardLookup& lookup) const;
    // The white-space separated words of `text`, in order (splitWords).
    QStringList searchWords() const;

    friend bool operator==(const ReceiptFilter& a, const ReceiptFilter& b);
    friend std::size_t qHash(const ReceiptFilter& filter, std::size_t seed);

    // Stored form (the bytes of a smart folder's `filterData` and a saved
    // search's `queryData`): this filter stamped by stampedWithVersion() and
    // written as compact JSON; see JsonCoding<ReceiptFilter>. Fails with
    // invalidValue when an amount or a date is not a number or groups nest
    // deeper than a reader accepts, so nothing is stored that could not be
    // read back.
    foundation::Result<QByteArray, foundation::JsonError> encoded() const;
    // The filter in `bytes`, keeping the stored version whatever it is, or
    // the first decoding error; never a partial filter.
    static foundation::Result<ReceiptFilter, foundation::JsonError> decoded(const QByteArray& bytes);
    // How stored filters are read: absent bytes, bytes that do not decode,
    // and a filter of a version above newestVersion all give no filter. The
    // bytes themselves are never touched, so a newer release can still read
    // them.
    static std::optional<ReceiptFilter> fromStoredData(const std::optional<QByteArray>& bytes);
};

constexpr auto rawCases(ReceiptFilter::Scope::Kind)
{
    using K = ReceiptFilter::Scope::Kind;
    return std::array{
        foundation::RawCase{K::all, u"all"},
        foundation::RawCase{K::needsReview, u"needsReview"},
        foundation::RawCase{K::notReimbursed, u"notReimbursed"},
        foundation::RawCase{K::missingAttachment, u"missingAttachment"},
        foundation::RawCase{K::warranties, u"warranties"},
        foundation::RawCase{K::returns, u"returns"},
        foundation::RawCase{K::recentlyDeleted, u"recentlyDeleted"},
        foundation::RawCase{K::book, u"book"},
        foundation::RawCase{K::category, u"category"},
        foundation::RawCase{K::tag, u"tag"},
        foundation::RawCase{K::uncategorized, u"uncategorized"},
        foundation::RawCase{K::folder, u"folder"},
    };
}

constexpr auto rawCases(ReceiptFilter::Token::Kind)
{
    using K = ReceiptFilter::Token::Kind;
    return std::array{
        foundation::RawCase{K::year, u"year"},
        foundation::RawCase{K::month, u"month"},
        foundation::RawCase{K::quarter, u"quarter"},
        foundation::RawCase{K::lastDays, u"lastDays"},
        foundation::RawCase{K::yesterday, u"yesterday"},
        foundation::RawCase{K::business, u"business"},
        foundation::RawCase{K::paymentMethod, u"paymentMethod"},
        foundation::RawCase{K::minimumTotal, u"minimumTotal"},
        foundation::RawCase{K::maximumTotal, u"maximumTotal"},
        foundation::RawCase{K::uncategorized, u"uncategorized"},
        foundation::RawCase{K::returnState, u"returnState"},
        foundation::RawCase{K::returnOverdue, u"returnOverdue"},
        foundation::RawCase{K::toPay, u"toPay"},
        foundation::RawCase{K::paymentOverdue, u"paymentOverdue"},
        foundation::RawCase{K::merchant, u"merchant"},
        foundation::RawCase{K::category, u"category"},
        foundation::RawCase{K::book, u"book"},
        foundation::RawCase{K::tag, u"tag"},
        foundation::RawCase{K::documentType, u"documentType"},
        foundation::RawCase{K::card, u"card"},
        foundation::RawCase{K::cardDigits, u"cardDigits"},
        foundation::RawCase{K::condition, u"condition"},
        foundation::RawCase{K::anyOf, u"anyOf"},
        foundation::RawCase{K::receipts, u"receipts"},
    };
}

} // namespace qb::core

namespace qb::foundation {

// The stored form. Every scope and token is an object with exactly one key,
// its case's raw value, whose value is an object holding the payload: empty
// for a case without one, "_0" for a single payload, "year" and "month" or
// "year" and "quarter" for the two labelled ones:
//   {"version":2,"scope":{"book":{"_0":"9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"}},
//    "text":"","tokens":[{"year":{"_0":2026}},
//    {"anyOf":{"_0":[{"paymentMethod":{"_0":"card"}},{"business":{"_0":true}}]}},
//    {"minimumTotal":{"_0":12.5}}]}
// Payloads: integers, booleans, raw values of PaymentMethod and ReturnState,
// exact numbers for amounts, strings, upper-case UUIDs, arrays of strings, of
// UUIDs or of tokens, and a SmartCondition object for `condition`.
//
// Reading, first failure wins: the four top-level keys are required with
// their types ("version" an integer); other top-level keys are ignored. Of a
// scope's or token's keys only case names count, and there must be exactly
// one ("Invalid number of keys found, expected one.", typeMismatch); its
// value must be an object whose payload keys have the types above, other
// keys ignored. A malformed UUID or an unknown raw value is dataCorrupted.
template <>
struct JsonCoding<core::ReceiptFilter::Scope> {
    static JsonValue encode(const core::ReceiptFilter::Scope& scope);
    static core::ReceiptFilter::Scope decode(const JsonNode& node);
};

template <>
struct JsonCoding<core::ReceiptFilter::Token> {
    static JsonValue encode(const core::ReceiptFilter::Token& token);
    static core::ReceiptFilter::Token decode(const JsonNode& node);
};

// Writes the filter stamped by stampedWithVersion(), never with the version
// it has in memory, and refuses (invalidValue) groups nested deeper than
// json::ReadLimits lets a reader accept. Reading keeps the stored version.
template <>
struct JsonCoding<core::ReceiptFilter> {
    static JsonValue encode(const core::ReceiptFilter& filter);
    static core::ReceiptFilter decode(const JsonNode& node);
};

} // namespace qb::foundation
