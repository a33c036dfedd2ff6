/*
 * Implements a receipt filter as a value: a scope, a search text and a list of tokens, with
 * equality, hashing, a version stamp and a JSON form. Equality and hashing go through the same
 * text rules and skip the same unused parts, so equal filters hash alike. Encoding computes the
 * version from the contents and refuses a document nested too deeply to be read back; decoding
 * picks the case from the one known key of an object. fromStoredData() is the lenient entry,
 * answering nothing for absent, unreadable or newer data. Tokens that name a card by id are turned
 * into digits by resolvingCards(), which works on a copy.
 */
#include "QBCore/Queries/ReceiptFilter.h"

#include "QBCore/Queries/SplitWords.h"
#include "QBCore/Queries/ValueIdentity.h"

#include <QHashFunctions>

#include <algorithm>

namespace qb::core {

namespace vi = valueidentity;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

namespace {

// Rounds the quotient towards negative infinity; `b` must not be zero.
__int128 floorDivide(__int128 a, __int128 b)
{
    // C++ division truncates towards zero, so -1 / 12 is 0 with remainder -1. The signs differ and
    // the remainder is not zero, so the quotient is lowered to -1; -12 / 12 leaves no remainder
    // and stays -1.
    __int128 quotient = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --quotient;
    return quotient;
}

// Payload equality: texts as Unicode text, everything else by value.
bool samePayload(const QString& a, const QString& b)
{
    return vi::sameText(a, b);
}
bool samePayload(const QStringList& a, const QStringList& b)
{
    return vi::sameTexts(a, b);
}
// Takes the payload types without an overload of their own. A list of tokens lands here too and
// comes back to operator== for each member, so texts inside a group are still compared as Unicode
// text.
template <typename T>
bool samePayload(const T& a, const T& b)
{
    return a == b;
}

std::size_t hashPayload(std::monostate, std::size_t seed)
{
    // Nothing to add: the token's kind, which qHash(Token) has already mixed in, is all that tells
    // such tokens apart.
    return seed;
}
std::size_t hashPayload(qint64 value, std::size_t seed)
{
    return vi::combine(seed, ::qHash(value));
}
std::size_t hashPayload(const Token::Month& value, std::size_t seed)
{
    return hashPayload(value.month, hashPayload(value.year, seed));
}
std::size_t hashPayload(const Token::Quarter& value, std::size_t seed)
{
    return hashPayload(value.quarter, hashPayload(value.year, seed));
}
std::size_t hashPayload(bool value, std::size_t seed)
{
    return vi::combine(seed, value ? 1 : 0);
}
std::size_t hashPayload(PaymentMethod value, std::size_t seed)
{
    return vi::combine(seed, static_cast<std::size_t>(value));
}
std::size_t hashPayload(ReturnState value, std::size_t seed)
{
    return vi::combine(seed, static_cast<std::size_t>(value));
}
std::size_t hashPayload(const Decimal& value, std::size_t seed)
{
    return vi::combine(seed, value.hash());
}
std::size_t hashPayload(const QString& value, std::size_t seed)
{
    // Must follow the same text rule as samePayload(): hashing the code units directly could give
    // two texts that compare equal different hashes.
    return vi::hashText(value, seed);
}
std::size_t hashPayload(const QUuid& value, std::size_t seed)
{
    return vi::combine(seed, ::qHash(value));
}
std::size_t hashPayload(const QStringList& value, std::size_t seed)
{
    return vi::hashTexts(value, seed);
}
std::size_t hashPayload(const SmartCondition& value, std::size_t seed)
{
    return qHash(value, seed);
}
std::size_t hashPayload(const QList<Token>& value, std::size_t seed)
{
    // The length goes in before the members, so that the extent of a nested group takes part in
    // the hash. For an `anyOf` group, qHash(Token) leads back to this overload.
    seed = vi::combine(seed, static_cast<std::size_t>(value.size()));
    for (const Token& token : value)
        seed = qHash(token, seed);
    return seed;
}
std::size_t hashPayload(const QList<QUuid>& value, std::size_t seed)
{
    seed = vi::combine(seed, static_cast<std::size_t>(value.size()));
    for (const QUuid& id : value)
        seed = hashPayload(id, seed);
    return seed;
}

} // namespace

// Scope

bool Scope::carriesID(Kind kind)
{
    // Equality, hashing and the JSON payload all depend on this list. A new kind with an id that
    // is not added here would have its id ignored in comparisons and left out of the stored form.
    switch (kind) {
    case Kind::book:
    case Kind::category:
    case Kind::tag:
    case Kind::folder:
        return true;
    default:
        return false;
    }
}

const QUuid& Scope::id() const
{
    // Asking for the id of any other kind is a programming error, checked only where Q_ASSERT is
    // enabled; test carriesID() first.
    Q_ASSERT(carriesID(kind_));
    return id_;
}

bool Scope::isVersion1() const
{
    // Lists the exceptions: a kind added later counts as version 1 unless it is named here.
    // Token::isVersion1() works the other way round.
    switch (kind_) {
    case Kind::returns:
    case Kind::uncategorized:
    case Kind::folder:
        return false;
    default:
        return true;
    }
}

bool operator==(const Scope& a, const Scope& b)
{
    // The id is compared only for kinds that carry one, so whatever `id_` holds in the others
    // cannot make two equal scopes differ.
    return a.kind_ == b.kind_ && (!Scope::carriesID(a.kind_) || a.id_ == b.id_);
}

std::size_t qHash(const Scope& scope, std::size_t seed)
{
    seed = vi::combine(seed, static_cast<std::size_t>(scope.kind_));
    // Leaves the id out under the same condition as operator==, which keeps equal scopes at equal
    // hashes.
    return Scope::carriesID(scope.kind_) ? vi::combine(seed, ::qHash(scope.id_)) : seed;
}

// Token

Token Token::relativeMonth(qint64 offset, Date date, const Calendar& calendar)
{
    // Counting months from the date's month is what adding months in the
    // calendar and reading the result's month gives, without the calendar's
    // range limit.
    const Calendar::Components parts = calendar.gregorianEquivalent().components(date);
    // Months are counted from zero in 128 bits, so no 64-bit offset can overflow the sum. January
    // 2024 with offset -1 gives 2024 * 12 + 0 - 1 = 24287.
    const __int128 months = static_cast<__int128>(parts.year) * 12 + (parts.month - 1) + offset;
    const __int128 year = floorDivide(months, 12);
    // Continuing the example, 24287 floored by 12 is year 2023, and 24287 - 24276 = 11 months
    // remain; adding 1 makes it December.
    return month(static_cast<qint64>(year), static_cast<qint64>(months - year * 12) + 1);
}

Token Token::relativeQuarter(qint64 offset, Date date, const Calendar& calendar)
{
    const Calendar::Components parts = calendar.gregorianEquivalent().components(date);
    // The integer division maps months 1 to 3 to quarter 0, 4 to 6 to quarter 1 and so on.
    // February 2024 with offset -1 gives 8096 + 0 - 1 = 8095.
    const __int128 quarters = static_cast<__int128>(parts.year) * 4 + (parts.month - 1) / 3 + offset;
    // Floored, so that a count below zero still gives a quarter from 1 to 4.
    const __int128 year = floorDivide(quarters, 4);
    // For 8095 the year is 2023 and the rest 8095 - 8092 = 3, which is the fourth quarter once 1
    // is added.
    return quarter(static_cast<qint64>(year), static_cast<qint64>(quarters - year * 4) + 1);
}

// Answers only for `quarter`, `lastDays` and `yesterday`. The `year` and `month` tokens also give
// nothing although isDate() is true for them, so an empty answer does not mean that the token is
// no date.
std::optional<DateInterval> Token::dateRange(const Calendar& calendar, Date now) const
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    switch (kind_) {
    case Kind::quarter: {
        // Each branch must ask payload() for the type that its kind stores; here that is the
        // Quarter pair.
        const Quarter& q = payload<Quarter>();
        return TokenDateRanges::quarter(q.year, q.quarter, gregorian);
    }
    case Kind::lastDays:
        return TokenDateRanges::lastDays(payload<qint64>(), gregorian, now);
    case Kind::yesterday:
        return TokenDateRanges::yesterday(gregorian, now);
    default:
        return std::nullopt;
    }
}

bool Token::isDate() const
{
    switch (kind_) {
    case Kind::year:
    case Kind::month:
    case Kind::quarter:
    case Kind::lastDays:
    case Kind::yesterday:
        return true;
    default:
        return false;
    }
}

bool Token::isVersion1() const
{
    // Lists the cases allowed in version 1, so a kind added later makes a filter version 2 without
    // any change here.
    switch (kind_) {
    case Kind::year:
    case Kind::month:
    case Kind::business:
    case Kind::paymentMethod:
    case Kind::minimumTotal:
    case Kind::maximumTotal:
    case Kind::uncategorized:
        return true;
    default:
        return false;
    }
}

// A `cardDigits` token does not count, since it no longer refers to a card. A card condition
// counts whether or not its digits are filled in, so the answer can stay true after
// resolvingCards().
bool Token::mentionsCard() const
{
    switch (kind_) {
    case Kind::card:
        return true;
    case Kind::condition:
        return payload<SmartCondition>().field == SmartCondition::Field::card;
    case Kind::anyOf: {
        const QList<Token>& members = payload<QList<Token>>();
        return std::any_of(members.begin(), members.end(), [](const Token& t) { return t.mentionsCard(); });
    }
    default:
        return false;
    }
}

Token Token::resolvingCards(const CardLookup& lookup) const
{
    switch (kind_) {
    case Kind::card:
        // The token changes kind and loses the card's id, so a later call cannot refresh its
        // digits. Keep the unresolved filter if the card's numbers may change.
        return cardDigits(lookup(payload<QUuid>()));
    case Kind::condition: {
        // Works on a copy of the rule; its `reference` stays in place, so resolving again looks
        // the digits up afresh.
        SmartCondition rule = payload<SmartCondition>();
        if (rule.field != SmartCondition::Field::card)
            return *this;
        // Earlier digits are replaced either way: they may be stale.
        rule.digits = rule.reference ? std::optional<QStringList>(lookup(*rule.reference)) : std::nullopt;
        return condition(rule);
    }
    // Groups are rebuilt member by member, in the same order, and to whatever depth they nest.
    case Kind::anyOf: {
        QList<Token> members;
        members.reserve(payload<QList<Token>>().size());
        for (const Token& member : payload<QList<Token>>())
            members.append(member.resolvingCards(lookup));
        return anyOf(members);
    }
    default:
        return *this;
    }
}

bool operator==(const Token& a, const Token& b)
{
    // The kind alone tells `minimumTotal` from `maximumTotal`, since both hold a Decimal. Matching
    // payload indexes are what lets the std::get below succeed instead of throwing.
    if (a.kind_ != b.kind_ || a.payload_.index() != b.payload_.index())
        return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            return samePayload(x, std::get<T>(b.payload_));
        },
        a.payload_);
}

std::size_t qHash(const Token& token, std::size_t seed)
{
    // The kind is mixed in first, so a `tag` and a `book` token holding the same UUID feed
    // different values.
    seed = vi::combine(seed, static_cast<std::size_t>(token.kind_));
    return std::visit([seed](const auto& value) { return hashPayload(value, seed); }, token.payload_);
}

// ReceiptFilter

ReceiptFilter::ReceiptFilter(Scope scope, QString text, QList<Token> tokens)
    : scope(std::move(scope))
    , text(std::move(text))
    , tokens(std::move(tokens))
{}

ReceiptFilter ReceiptFilter::stampedWithVersion() const
{
    // The stamp goes on a copy; this filter keeps the `version` it had.
    ReceiptFilter stamped = *this;
    // Only the top level counts: an anyOf group is itself a version-2 token.
    const bool version1 = scope.isVersion1() && std::all_of(tokens.begin(), tokens.end(),
                                                            [](const Token& t) { return t.isVersion1(); });
    // With a version-1 scope and a `year` token the result is 1; adding `yesterday` makes it 2.
    // With no tokens at all, all_of is true and the scope alone decides.
    stamped.version = version1 ? 1 : 2;
    return stamped;
}

bool ReceiptFilter::mentionsCards() const
{
    return std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.mentionsCard(); });
}

ReceiptFilter ReceiptFilter::resolvingCards(const CardLookup& lookup) const
{
    ReceiptFilter resolved = *this;
    // Writing through the references detaches the copied QList, so the tokens of this filter stay
    // unresolved.
    for (Token& token : resolved.tokens)
        token = token.resolvingCards(lookup);
    return resolved;
}

QStringList ReceiptFilter::searchWords() const
{
    return splitWords(text);
}

bool operator==(const ReceiptFilter& a, const ReceiptFilter& b)
{
    // The version takes part, so two filters with the same contents but different stamps are
    // unequal. Token order matters as well.
    return a.version == b.version && a.scope == b.scope && vi::sameText(a.text, b.text) &&
           a.tokens == b.tokens;
}

std::size_t qHash(const ReceiptFilter& filter, std::size_t seed)
{
    // Mixes in the same four fields that operator== compares; a field added to one must be added
    // to the other.
    seed = vi::combine(seed, ::qHash(filter.version));
    seed = qHash(filter.scope, seed);
    seed = vi::hashText(filter.text, seed);
    return hashPayload(filter.tokens, seed);
}

foundation::Result<QByteArray, foundation::JsonError> ReceiptFilter::encoded() const
{
    // The bytes carry the version computed from the contents, which may differ from the `version`
    // held here.
    return foundation::json::encode(*this);
}

foundation::Result<ReceiptFilter, foundation::JsonError> ReceiptFilter::decoded(const QByteArray& bytes)
{
    // Does not look at the version: a filter newer than `newestVersion` is returned if its cases
    // can be read. Use fromStoredData() where such a filter must be refused.
    return foundation::json::decode<ReceiptFilter>(bytes);
}

std::optional<ReceiptFilter> ReceiptFilter::fromStoredData(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    // A newer filter with unknown cases already fails in this step; the version test below catches
    // one that still decodes.
    foundation::Result<ReceiptFilter, foundation::JsonError> filter = decoded(*bytes);
    // A newer release may mean something else by the same cases: use nothing.
    if (!filter || filter->version > newestVersion)
        return std::nullopt;
    return std::move(filter).value();
}

} // namespace qb::core

namespace qb::foundation {

using core::ReceiptFilter;
using core::SmartCondition;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

namespace {

JsonValue caseObject(const QString& key, JsonValue payload)
{
    return JsonValue::Object{{key, std::move(payload)}};
}

JsonValue unlabelled(JsonValue value)
{
    // This key is part of the stored form and must match the one that the decoders below ask for.
    return JsonValue::Object{{QStringLiteral("_0"), std::move(value)}};
}

// The case named by the one key of `node` that is a raw value of Kind, and
// the payload object under it. Keys naming no case are ignored.
template <RawTextEnum Kind>
std::pair<Kind, JsonNode> singleCase(const JsonNode& node)
{
    node.requireObject();
    std::optional<Kind> kind;
    // Points into the node's own member list, so it is used only while `node` is in scope.
    const QString* key = nullptr;
    int cases = 0;
    for (const JsonValue::Member& member : node.value().object()) {
        // Only known names are counted: an unknown key beside one case is tolerated, while an
        // object with unknown keys alone ends with a count of 0.
        if (const std::optional<Kind> named = fromRaw<Kind>(member.first)) {
            ++cases;
            kind = named;
            key = &member.first;
        }
    }
    // Refuses no case as well as several. The lines below rely on fail() not returning, because
    // with no case found `key` is still null.
    if (cases != 1)
        node.fail(JsonError::Kind::typeMismatch,
                  QStringLiteral("Invalid number of keys found, expected one."));
    const JsonNode payload = node[*key];
    // Cases without a value need an object too: {"yesterday": {}} is accepted, {"yesterday": true}
    // is not.
    payload.requireObject();
    return {*kind, payload};
}

// Depth as json::parse counts it: a scalar 0, an array or object one more
// than its deepest element.
int nestingDepth(const JsonValue& value)
{
    // An empty array or object keeps this at 0 and so has depth 1. The token {"yesterday": {}} has
    // depth 2, and wrapping it in an `anyOf` adds three levels: the list, the payload object and
    // the token object.
    int deepest = 0;
    if (value.type() == JsonValue::Type::array) {
        for (const JsonValue& element : value.array())
            deepest = std::max(deepest, nestingDepth(element));
        return deepest + 1;
    }
    if (value.type() == JsonValue::Type::object) {
        for (const JsonValue::Member& member : value.object())
            deepest = std::max(deepest, nestingDepth(member.second));
        return deepest + 1;
    }
    return 0;
}

} // namespace

JsonValue JsonCoding<Scope>::encode(const Scope& scope)
{
    const QString key = rawValue(scope.kind());
    if (Scope::carriesID(scope.kind()))
        return caseObject(key, unlabelled(JsonCoding<QUuid>::encode(scope.id())));
    // An empty object, not null or a bare name, because singleCase() requires an object under the
    // key.
    return caseObject(key, JsonValue::Object{});
}

Scope JsonCoding<Scope>::decode(const JsonNode& node)
{
    const auto [kind, payload] = singleCase<Scope::Kind>(node);
    // Has no default, so the compiler can warn when a new kind lacks its branch. An unknown name
    // in the document does not get this far; singleCase() has refused it.
    switch (kind) {
    case Scope::Kind::all:
        return Scope::all();
    case Scope::Kind::needsReview:
        return Scope::needsReview();
    case Scope::Kind::notReimbursed:
        return Scope::notReimbursed();
    case Scope::Kind::missingAttachment:
        return Scope::missingAttachment();
    case Scope::Kind::warranties:
        return Scope::warranties();
    case Scope::Kind::returns:
        return Scope::returns();
    case Scope::Kind::recentlyDeleted:
        return Scope::recentlyDeleted();
    case Scope::Kind::book:
        return Scope::book(payload.decode<QUuid>(u"_0"));
    case Scope::Kind::category:
        return Scope::category(payload.decode<QUuid>(u"_0"));
    case Scope::Kind::tag:
        return Scope::tag(payload.decode<QUuid>(u"_0"));
    case Scope::Kind::uncategorized:
        return Scope::uncategorized();
    case Scope::Kind::folder:
        return Scope::folder(payload.decode<QUuid>(u"_0"));
    }
    node.fail(JsonError::Kind::dataCorrupted, QStringLiteral("Unknown scope."));
}

JsonValue JsonCoding<Token>::encode(const Token& token)
{
    using K = Token::Kind;
    const QString key = rawValue(token.kind());
    // Kinds are grouped by payload type. A new kind belongs with those of its type here and needs
    // a matching branch in decode(), or what is written cannot be read back.
    switch (token.kind()) {
    case K::year:
    case K::lastDays:
        return caseObject(key, unlabelled(JsonValue(token.payload<qint64>())));
    case K::month: {
        const Token::Month& month = token.payload<Token::Month>();
        // The pair is stored under its own labels instead of "_0"; decode() reads the same two
        // names.
        return caseObject(key, JsonValue::Object{{QStringLiteral("year"), JsonValue(month.year)},
                                                 {QStringLiteral("month"), JsonValue(month.month)}});
    }
    case K::quarter: {
        const Token::Quarter& quarter = token.payload<Token::Quarter>();
        return caseObject(key, JsonValue::Object{{QStringLiteral("year"), JsonValue(quarter.year)},
                                                 {QStringLiteral("quarter"), JsonValue(quarter.quarter)}});
    }
    case K::business:
        return caseObject(key, unlabelled(JsonValue(token.payload<bool>())));
    case K::paymentMethod:
        return caseObject(
            key, unlabelled(JsonCoding<core::PaymentMethod>::encode(token.payload<core::PaymentMethod>())));
    case K::minimumTotal:
    case K::maximumTotal:
        return caseObject(key, unlabelled(JsonCoding<Decimal>::encode(token.payload<Decimal>())));
    case K::returnState:
        return caseObject(
            key, unlabelled(JsonCoding<core::ReturnState>::encode(token.payload<core::ReturnState>())));
    case K::merchant:
        return caseObject(key, unlabelled(token.payload<QString>()));
    case K::category:
    case K::book:
    case K::tag:
    case K::documentType:
    case K::card:
        // A card is stored by its id, so its digits can be looked up again after loading.
        return caseObject(key, unlabelled(JsonCoding<QUuid>::encode(token.payload<QUuid>())));
    case K::cardDigits:
        return caseObject(key, unlabelled(JsonCoding<QStringList>::encode(token.payload<QStringList>())));
    case K::condition:
        return caseObject(key,
                          unlabelled(JsonCoding<SmartCondition>::encode(token.payload<SmartCondition>())));
    case K::anyOf:
        // Recurses through the list coding, which brings each member back to this function.
        return caseObject(key, unlabelled(JsonCoding<QList<Token>>::encode(token.payload<QList<Token>>())));
    case K::receipts:
        return caseObject(key, unlabelled(JsonCoding<QList<QUuid>>::encode(token.payload<QList<QUuid>>())));
    // Named one by one rather than under a default, so that a new kind with a payload is not
    // silently written as an empty object.
    case K::yesterday:
    case K::uncategorized:
    case K::returnOverdue:
    case K::toPay:
    case K::paymentOverdue:
        break;
    }
    return caseObject(key, JsonValue::Object{});
}

Token JsonCoding<Token>::decode(const JsonNode& node)
{
    using K = Token::Kind;
    const auto [kind, payload] = singleCase<K>(node);
    switch (kind) {
    case K::year:
        // Read as `long long`, the type behind qint64 in Qt.
        return Token::year(payload.decode<long long>(u"_0"));
    case K::month:
        return Token::month(payload.decode<long long>(u"year"), payload.decode<long long>(u"month"));
    case K::quarter:
        return Token::quarter(payload.decode<long long>(u"year"), payload.decode<long long>(u"quarter"));
    case K::lastDays:
        return Token::lastDays(payload.decode<long long>(u"_0"));
    case K::yesterday:
        return Token::yesterday();
    case K::business:
        return Token::business(payload.decode<bool>(u"_0"));
    case K::paymentMethod:
        return Token::paymentMethod(payload.decode<core::PaymentMethod>(u"_0"));
    case K::minimumTotal:
        return Token::minimumTotal(payload.decode<Decimal>(u"_0"));
    case K::maximumTotal:
        return Token::maximumTotal(payload.decode<Decimal>(u"_0"));
    case K::uncategorized:
        return Token::uncategorized();
    case K::returnState:
        return Token::returnState(payload.decode<core::ReturnState>(u"_0"));
    case K::returnOverdue:
        return Token::returnOverdue();
    case K::toPay:
        return Token::toPay();
    case K::paymentOverdue:
        return Token::paymentOverdue();
    case K::merchant:
        return Token::merchant(payload.decode<QString>(u"_0"));
    case K::category:
        return Token::category(payload.decode<QUuid>(u"_0"));
    case K::book:
        return Token::book(payload.decode<QUuid>(u"_0"));
    case K::tag:
        return Token::tag(payload.decode<QUuid>(u"_0"));
    case K::documentType:
        return Token::documentType(payload.decode<QUuid>(u"_0"));
    case K::card:
        return Token::card(payload.decode<QUuid>(u"_0"));
    case K::cardDigits:
        return Token::cardDigits(payload.decode<QStringList>(u"_0"));
    case K::condition:
        return Token::condition(payload.decode<SmartCondition>(u"_0"));
    case K::anyOf:
        // Each member is decoded as a full token, so an unknown case deep inside a group makes the
        // whole filter unreadable rather than dropping one member.
        return Token::anyOf(payload.decode<QList<Token>>(u"_0"));
    case K::receipts:
        return Token::receipts(payload.decode<QList<QUuid>>(u"_0"));
    }
    node.fail(JsonError::Kind::dataCorrupted, QStringLiteral("Unknown token."));
}

JsonValue JsonCoding<ReceiptFilter>::encode(const ReceiptFilter& filter)
{
    // Stamping happens here, so callers need not set `version` before a filter is encoded.
    const ReceiptFilter stamped = filter.stampedWithVersion();
    // The document and its token list add two levels: one `yesterday` token gives depth 4, and the
    // same token inside one group gives 7.
    JsonValue document = JsonValue::Object{
        {QStringLiteral("version"), JsonValue(stamped.version)},
        {QStringLiteral("scope"), JsonCoding<Scope>::encode(stamped.scope)},
        {QStringLiteral("text"), stamped.text},
        {QStringLiteral("tokens"), JsonCoding<QList<Token>>::encode(stamped.tokens)},
    };
    // A document the reader refuses would leave the folder without its rules.
    if (nestingDepth(document) > json::ReadLimits().maxDepth) {
        // Raised while writing, when the caller can still report it and keep the earlier data.
        throw JsonError(JsonError::Kind::invalidValue, QString(),
                        QStringLiteral("The filter's groups nest deeper than a stored filter can be read."));
    }
    return document;
}

ReceiptFilter JsonCoding<ReceiptFilter>::decode(const JsonNode& node)
{
    node.requireObject();
    ReceiptFilter filter;
    // Kept as read, even when it is above `newestVersion`; fromStoredData() makes that decision
    // after decoding.
    filter.version = node.decode<long long>(u"version");
    filter.scope = node.decode<Scope>(u"scope");
    filter.text = node.decode<QString>(u"text");
    filter.tokens = node.decode<QList<Token>>(u"tokens");
    return filter;
}

} // namespace qb::foundation
