#include "PredicateEngine.h"

#include <QScopeGuard>

#include "ContextState.h"
#include "SqliteDatabase.h"

#include "Platform/Foundation/Text.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace qb::objectstore {

using Kind = Expression::Kind;
using Comparison = Expression::Comparison;

// What a part of a predicate stands for, in memory.
struct PredicateValue {
    enum class Shape { nil, value, object, collection, list, boolean };
    Shape shape = Shape::nil;
    AttributeValue value;
    std::shared_ptr<PersistentModel> object;
    std::vector<std::shared_ptr<PersistentModel>> collection;
    std::vector<AttributeValue> items;
    bool truth = false;
};

using Value = PredicateValue;

namespace {

StoreError invalid(const QString& message)
{
    return {StoreError::Kind::invalidRequest, QString(), message};
}

// Candidate queries that one test may start from, at most: SQLite joins
// them in one compound query of limited size, and past a few dozen reading
// every record costs less anyway.
constexpr qsizetype kMostCandidateQueries = 64;
// Parts of an "and" whose search words are looked up together in the
// search index, at most: the first few narrow a search enough.
constexpr std::size_t kMostSearchedParts = 16;
// Questions to the search index while compiling one test, at most.
constexpr int kMostIndexQuestions = 32;
// Needles of one containment call, at most (SQLite bounds a function's
// arguments).
constexpr qsizetype kMostNeedlesPerCall = 64;

// `terms` joined by `op` as a balanced tree, appended to `out`. SQLite
// bounds the depth of an expression, and a chain "a AND b AND c ..." grows
// one level a term; a balanced tree grows one level each time the terms
// double.
void appendBalanced(QString& out, const QStringList& terms, QStringView op, qsizetype from, qsizetype to)
{
    if (to - from == 1) {
        out += terms[from];
        return;
    }
    const qsizetype middle = from + (to - from) / 2;
    out += u'(';
    appendBalanced(out, terms, op, from, middle);
    out += op;
    appendBalanced(out, terms, op, middle, to);
    out += u')';
}

// Requires: !terms.isEmpty().
QString balanced(const QStringList& terms, QStringView op)
{
    QString out;
    appendBalanced(out, terms, op, 0, terms.size());
    return out;
}

QString allTrue(const QStringList& terms)
{
    return balanced(terms, u" AND ");
}

QString anyTrue(const QStringList& terms)
{
    return balanced(terms, u" OR ");
}

// The values a statement binds, numbered from 1, one number per distinct
// value as bound: a long test that repeats its constants (the same word
// tested in several fields, the same boundary of adjacent ranges) takes a
// parameter per value, not per use.
class Parameters {
public:
    // The parameter ("?N") that stands for `value`.
    QString bind(const AttributeValue& value)
    {
        const QByteArray key = keyOf(value);
        auto known = numbers_.constFind(key);
        if (known == numbers_.constEnd()) {
            values_.push_back(value);
            known = numbers_.insert(key, static_cast<qsizetype>(values_.size()));
        }
        return u'?' + QString::number(*known);
    }
    std::size_t mark() const { return values_.size(); }
    const std::vector<AttributeValue>& values() const { return values_; }
    // Forgets the values first bound after `mark`.
    void rollback(std::size_t mark)
    {
        values_.resize(mark);
        numbers_.removeIf([&](QHash<QByteArray, qsizetype>::iterator it) {
            return it.value() > static_cast<qsizetype>(mark);
        });
    }
    std::vector<AttributeValue> take()
    {
        numbers_.clear();
        return std::move(values_);
    }

private:
    // The value's type and the bytes it is bound as.
    static QByteArray keyOf(const AttributeValue& value)
    {
        QByteArray key(1, static_cast<char>(value.index()));
        const auto raw = [&](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    return;
                else if constexpr (std::is_same_v<T, QUuid>)
                    key += v.toRfc4122();
                else if constexpr (std::is_same_v<T, QString>)
                    key.append(reinterpret_cast<const char*>(v.utf16()), v.size() * 2);
                else if constexpr (std::is_same_v<T, bool>)
                    key += v ? '1' : '0';
                else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double>)
                    raw(v);
                else if constexpr (std::is_same_v<T, Decimal>)
                    key += v.toString().toUtf8();
                else if constexpr (std::is_same_v<T, Date>)
                    raw(v.timeIntervalSinceReferenceDate());
                else
                    key += v;
            },
            value);
        return key;
    }

    std::vector<AttributeValue> values_;
    QHash<QByteArray, qsizetype> numbers_;
};

// What a part of a predicate stands for, as SQL.
struct Term {
    enum class Shape { object, collection, value, boolean, list };
    Shape shape = Shape::value;
    QString sql;                               // object: its key (or NULL); value: a scalar; boolean: 0 or 1
    QString alias;                             // object bound to a table alias
    const EntityDescription* entity = nullptr; // object and collection: the entity of the objects
    const EntityDescription* owner = nullptr;  // collection: the entity holding the list
    int property = -1;                         // collection: the to-many property of owner
    std::optional<AttributeType> type;         // value: its type (none for the constant nil)
    std::vector<AttributeValue> items;         // list constants
    bool column = false;                       // value: a column of a table alias, as stored
    bool present = false;                      // value: a bound constant, never NULL
};

class Compiler {
public:
    Compiler(const StoreLayout& layout, const EntityDescription& root,
             const PredicateEngine::SearchEstimate* estimate)
        : layout_(layout)
        , estimate_(estimate)
    {
        Term t;
        t.shape = Term::Shape::object;
        t.alias = QStringLiteral("t0");
        t.sql = QStringLiteral("t0.Z_PK");
        t.entity = &root;
        scope_.insert(0, t);
    }

    Parameters parameters;

    StoreResult<Term> term(const Expression& e)
    {
        const Expression::Node& n = *e.node();
        // Only "and" and "or" keep their parts where a missing value counts
        // as false; anything else (a "not", a comparison) may tell them apart.
        const bool wasWhere = where_;
        if (n.kind != Kind::logicalAnd && n.kind != Kind::logicalOr)
            where_ = false;
        const auto restore = qScopeGuard([&] { where_ = wasWhere; });
        switch (n.kind) {
        case Kind::constant: {
            Term t;
            if (isAbsent(n.value)) {
                t.sql = QStringLiteral("NULL");
                return t;
            }
            t.type = typeOf(n.value);
            t.sql = parameters.bind(n.value);
            t.present = true;
            return t;
        }
        case Kind::stringList:
        case Kind::uuidList: {
            Term t;
            t.shape = Term::Shape::list;
            t.type = n.kind == Kind::stringList ? AttributeType::string : AttributeType::uuid;
            if (n.kind == Kind::stringList) {
                for (const QString& s : n.strings)
                    t.items.emplace_back(s);
            } else {
                for (const QUuid& id : n.uuids)
                    t.items.emplace_back(id);
            }
            return t;
        }
        case Kind::variable: {
            if (!scope_.contains(n.variable))
                return invalid(QStringLiteral("A predicate uses a variable outside its scope."));
            return scope_.value(n.variable);
        }
        case Kind::member:
            return member(n);
        case Kind::compare:
            return compare(n);
        case Kind::isNil:
        case Kind::notNil: {
            auto operand = term(n.operands[0]);
            if (!operand)
                return operand;
            Term t;
            t.shape = Term::Shape::boolean;
            if (operand->shape == Term::Shape::collection) {
                // A list is never absent; an empty one is just empty.
                t.sql = n.kind == Kind::isNil ? QStringLiteral("0") : QStringLiteral("1");
            } else if (operand->shape == Term::Shape::object || operand->shape == Term::Shape::value) {
                t.sql = QStringLiteral("((%1) IS %2NULL)")
                            .arg(operand->sql, n.kind == Kind::isNil ? QString() : QStringLiteral("NOT "));
            } else {
                return invalid(QStringLiteral("Only values and objects can be tested for absence."));
            }
            return t;
        }
        case Kind::logicalOr:
            return anyOf(e);
        case Kind::logicalAnd:
            return allOf(e);
        case Kind::logicalNot: {
            auto a = condition(n.operands[0]);
            if (!a)
                return a;
            Term t;
            t.shape = Term::Shape::boolean;
            t.sql = QStringLiteral("(NOT %1)").arg(a->sql);
            return t;
        }
        case Kind::ifPresent:
            return ifPresent(n);
        case Kind::anyElement:
            return anyElement(n);
        case Kind::listContains: {
            auto list = term(n.operands[0]);
            if (!list)
                return list;
            auto value = term(n.operands[1]);
            if (!value)
                return value;
            if (list->shape != Term::Shape::list || value->shape != Term::Shape::value ||
                (value->type && value->type != list->type))
                return invalid(QStringLiteral("A list test needs a constant list and a value of its type."));
            Term t;
            t.shape = Term::Shape::boolean;
            if (list->items.empty()) {
                t.sql = QStringLiteral("0");
                return t;
            }
            QStringList marks;
            for (const AttributeValue& item : list->items)
                marks << parameters.bind(item);
            const bool anyAbsent = std::any_of(list->items.begin(), list->items.end(),
                                               [](const AttributeValue& item) { return isAbsent(item); });
            // Both forms are 0 or 1, never NULL; without a NULL in the list
            // the second lets SQLite look the values up in an index of the
            // field rather than test every row.
            t.sql = anyAbsent ? QStringLiteral("IFNULL((%1) IN (%2), 0)")
                                    .arg(value->sql, marks.join(QStringLiteral(", ")))
                              : QStringLiteral("((%1) IS NOT NULL AND (%1) IN (%2))")
                                    .arg(value->sql, marks.join(QStringLiteral(", ")));
            return t;
        }
        case Kind::standardContains: {
            if (auto indexed = searchedField(e); indexed && narrowsAlone(indexed->second)) {
                const QStringList candidates = {searchCandidates(*needleQuery(indexed->second))};
                auto exact = exactContains(indexed->second, {indexed->first});
                return startingFrom(candidates, exact);
            }
            auto haystack = term(n.operands[0]);
            if (!haystack)
                return haystack;
            auto needle = term(n.operands[1]);
            if (!needle)
                return needle;
            if (!isText(*haystack) || !isText(*needle))
                return invalid(QStringLiteral("Containment is a test of text."));
            Term t;
            t.shape = Term::Shape::boolean;
            t.sql = QStringLiteral("qb_contains(%1, %2)").arg(haystack->sql, needle->sql);
            return t;
        }
        }
        return invalid(QStringLiteral("Unknown predicate part."));
    }

    // A part used as a test: a boolean, or a boolean field.
    StoreResult<Term> condition(const Expression& e)
    {
        auto t = term(e);
        if (!t)
            return t;
        if (t->shape == Term::Shape::boolean)
            return t;
        if (t->shape == Term::Shape::value && t->type == AttributeType::boolean) {
            Term b;
            b.shape = Term::Shape::boolean;
            b.sql = QStringLiteral("((%1) IS 1)").arg(t->sql);
            return b;
        }
        return invalid(QStringLiteral("A predicate part is not a test: %1").arg(e.toString()));
    }

    // A key path of to-one links ending in an attribute, for sorting.
    StoreResult<Term> keyPath(const QString& path)
    {
        Expression e = Expression::root();
        for (const QString& part : path.split(u'.'))
            e = e.member(part);
        auto t = term(e);
        if (t && t->shape != Term::Shape::value)
            return invalid(QStringLiteral("The sort key %1 is not a value.").arg(path));
        return t;
    }

private:
    // A containment test of a field of the fetched object with a constant
    // needle: the field and the needle.
    static std::optional<std::pair<QString, QString>> fieldContains(const Expression& e)
    {
        const Expression::Node& n = *e.node();
        if (n.kind != Kind::standardContains)
            return std::nullopt;
        const Expression::Node& haystack = *n.operands[0].node();
        const Expression::Node& needle = *n.operands[1].node();
        if (haystack.kind != Kind::member || haystack.operands[0].node()->kind != Kind::variable ||
            haystack.operands[0].node()->variable != 0 || needle.kind != Kind::constant ||
            !std::holds_alternative<QString>(needle.value))
            return std::nullopt;
        return std::make_pair(haystack.name, std::get<QString>(needle.value));
    }

    // Such a test of a field that the entity's search index holds.
    std::optional<std::pair<QString, QString>> searchedField(const Expression& e) const
    {
        auto tested = fieldContains(e);
        const SearchIndex* index = layout_.schema().searchIndex(scope_.value(0).entity->name());
        if (!tested || !index || !index->fields.contains(tested->first))
            return std::nullopt;
        return tested;
    }

    // Such a test of a large (lazily loaded) text field.
    std::optional<std::pair<QString, QString>> largeTextContains(const Expression& e) const
    {
        auto tested = fieldContains(e);
        if (!tested)
            return std::nullopt;
        const EntityDescription& root = *scope_.value(0).entity;
        const int index = root.indexOf(tested->first);
        if (index < 0 || root.property(index).type != AttributeType::string ||
            !root.property(index).loadsLazily)
            return std::nullopt;
        return tested;
    }

    // The parts of a chain of one kind of operator ("and", "or"), in order.
    // Walked without recursion: a filter may join thousands of parts.
    static std::vector<Expression> flattened(const Expression& e, Kind kind)
    {
        std::vector<Expression> parts;
        std::vector<const Expression*> pending = {&e};
        while (!pending.empty()) {
            const Expression* x = pending.back();
            pending.pop_back();
            if (x->node()->kind == kind) {
                pending.push_back(&x->node()->operands[1]);
                pending.push_back(&x->node()->operands[0]);
            } else {
                parts.push_back(*x);
            }
        }
        return parts;
    }

    // The FTS5 query that a text holding `folded` must match: every trigram
    // of it, each a quoted string; nothing for a text too short to have one.
    static std::optional<QString> trigramQuery(const QString& folded)
    {
        const QList<uint> points = folded.toUcs4();
        if (points.size() < 3)
            return std::nullopt;
        QStringList trigrams;
        QSet<QString> seen;
        for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
            const QString trigram =
                QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3);
            if (seen.contains(trigram))
                continue;
            seen.insert(trigram);
            trigrams << u'"' + QString(trigram).replace(u'"', QStringLiteral("\"\"")) + u'"';
        }
        return trigrams.join(QStringLiteral(" AND "));
    }

    static std::optional<QString> needleQuery(const QString& needle)
    {
        return trigramQuery(foundation::text::foldForContains(needle));
    }

    // Whether the records matching a search index query (and those waiting
    // for the index) are few. Asked once per query: an "and" asks before
    // its "or"s ask again, and each answer is a query of the index.
    bool selective(const QString& query) const
    {
        if (!estimate_)
            return false;
        if (const auto known = selective_.constFind(query); known != selective_.constEnd())
            return *known;
        // A test of hundreds of words is not preceded by hundreds of
        // questions: past a few, the rest read every record.
        bool narrows = false;
        if (questions_ < kMostIndexQuestions) {
            ++questions_;
            narrows = (*estimate_)(*scope_.value(0).entity, query);
        }
        selective_.insert(query, narrows);
        return narrows;
    }

    // Whether a containment test of `needle` starts from the records the
    // search index names, by itself.
    bool narrowsAlone(const QString& needle) const
    {
        if (!narrowing_)
            return false;
        const std::optional<QString> query = needleQuery(needle);
        return query && selective(*query);
    }

    // The records whose indexed text may match the search index `query`:
    // those the index names, and those saved since it was last brought up
    // to date.
    QString searchCandidates(const QString& query)
    {
        const EntityDescription& entity = *scope_.value(0).entity;
        return QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH %3 UNION SELECT Z_PK FROM %2")
            .arg(StoreLayout::searchTable(entity), StoreLayout::pendingTable(entity), parameters.bind(query));
    }

    // Whether any of `fields` of the fetched object contains `needle`.
    Term exactContains(const QString& needle, const QStringList& fields)
    {
        const QString bound = parameters.bind(needle);
        QStringList tests;
        for (const QString& field : fields)
            tests
                << QStringLiteral("qb_contains(t0.%1, %2)").arg(EntityDescription::columnName(field), bound);
        Term t;
        t.shape = Term::Shape::boolean;
        t.sql = anyTrue(tests);
        return t;
    }

    // Whether the large text `field` of the fetched object contains every
    // one of `needles` (parameters), a call per few dozen needles.
    static QString containsAll(const QString& field, const QStringList& needles)
    {
        QStringList calls;
        for (qsizetype i = 0; i < needles.size(); i += kMostNeedlesPerCall) {
            calls << QStringLiteral("qb_contains(t0.%1, %2)")
                         .arg(EntityDescription::columnName(field),
                              needles.mid(i, kMostNeedlesPerCall).join(QStringLiteral(", ")));
        }
        return allTrue(calls);
    }

    // The records that the candidate queries name.
    static QString candidateSet(const QStringList& candidates)
    {
        return QStringLiteral("t0.Z_PK IN (%1)").arg(candidates.join(QStringLiteral(" UNION ")));
    }

    // `exact`, among the records the candidate queries name.
    static Term startingFrom(const QStringList& candidates, const Term& exact)
    {
        Term t;
        t.shape = Term::Shape::boolean;
        t.sql = QStringLiteral("(%1 AND %2)").arg(candidateSet(candidates), exact.sql);
        return t;
    }

    // What the search index can tell of an "or" (given by its choices):
    // the records that may pass are those matching `query`, those waiting
    // for the index, and those that one of `others` (choices the index does
    // not hold: tests of relationships and ranges of an ordered field) may
    // hold for. Nothing when a choice is of another kind, or a searched
    // word is too short for the index.
    struct SearchShape {
        QString query;
        std::vector<Expression> others;
    };

    std::optional<SearchShape> searchShape(const std::vector<Expression>& choices) const
    {
        if (!narrowing_ || !estimate_)
            return std::nullopt;
        QStringList needles;
        SearchShape shape;
        for (const Expression& choice : choices) {
            if (const auto indexed = searchedField(choice)) {
                if (!needles.contains(indexed->second))
                    needles << indexed->second;
                continue;
            }
            const Expression::Node& n = *choice.node();
            if ((n.kind == Kind::ifPresent && !n.whenAbsent) || n.kind == Kind::anyElement ||
                isRange(choice)) {
                shape.others.push_back(choice);
                continue;
            }
            return std::nullopt;
        }
        if (needles.isEmpty())
            return std::nullopt;
        QStringList queries;
        for (const QString& needle : std::as_const(needles)) {
            const std::optional<QString> query = needleQuery(needle);
            if (!query)
                return std::nullopt;
            queries << *query;
        }
        shape.query =
            queries.size() == 1 ? queries.front() : u'(' + queries.join(QStringLiteral(") OR (")) + u')';
        return shape;
    }

    // The candidate queries of a shape: its index query, then one per other
    // choice. Nothing when some choice names no records by itself, or there
    // are too many to join; the parameters they bound are then forgotten.
    StoreResult<std::optional<QStringList>> candidateQueries(const QString& query,
                                                             const std::vector<Expression>& others)
    {
        using Found = std::optional<QStringList>;
        if (qsizetype(others.size()) + 1 > kMostCandidateQueries)
            return Found();
        const std::size_t mark = parameters.mark();
        QStringList candidates = {searchCandidates(query)};
        for (const Expression& other : others) {
            if (auto range = rangeCandidates(other)) {
                candidates << *range;
                continue;
            }
            auto named = relationshipCandidates(other);
            if (!named) {
                parameters.rollback(mark);
                return Found();
            }
            if (!*named)
                return named->error();
            candidates << named->value();
        }
        return Found(std::move(candidates));
    }

    static bool usesVariable(const Expression& e, int variable)
    {
        const Expression::Node& n = *e.node();
        if (n.kind == Kind::variable)
            return n.variable == variable;
        return std::any_of(n.operands.begin(), n.operands.end(),
                           [&](const Expression& operand) { return usesVariable(operand, variable); });
    }

    // The records of the fetched entity for which a part of an "or" can
    // hold, as a query of their keys that needs no record of its own: a
    // test of a to-one or to-many relationship of the fetched object that
    // reads nothing else of it. Nothing for any other part.
    //
    // `asCondition` gives a condition on t0 instead; a to-one test is then
    // one of the record's own column, so that an order index led by that
    // column (with the other parts' fields) can serve a count and an order
    // without reading the records.
    std::optional<StoreResult<QString>> relationshipCandidates(const Expression& e, bool asCondition = false)
    {
        const Expression::Node& n = *e.node();
        if (n.kind != Kind::ifPresent && n.kind != Kind::anyElement)
            return std::nullopt;
        if (n.kind == Kind::ifPresent && n.whenAbsent)
            return std::nullopt;
        const Expression::Node& relationship = *n.operands[0].node();
        if (relationship.kind != Kind::member || relationship.operands[0].node()->kind != Kind::variable ||
            relationship.operands[0].node()->variable != 0 || usesVariable(n.operands[1], 0))
            return std::nullopt;
        const EntityDescription& root = *scope_.value(0).entity;
        const int index = root.indexOf(relationship.name);
        if (index < 0)
            return std::nullopt;
        const PropertyDescription& p = root.property(index);
        const EntityDescription* destination = layout_.schema().entity(p.destination);
        if (!destination || (n.kind == Kind::ifPresent) != (p.kind == PropertyDescription::Kind::toOne))
            return std::nullopt;
        Term bound;
        bound.shape = Term::Shape::object;
        bound.alias = newAlias();
        bound.sql = bound.alias + QStringLiteral(".Z_PK");
        bound.entity = destination;
        scope_.insert(n.variable, bound);
        auto body = condition(n.operands[1]);
        scope_.remove(n.variable);
        if (!body)
            return StoreResult<QString>(body.error());
        const QString related = QStringLiteral("SELECT %1.Z_PK FROM %2 %1 WHERE %3")
                                    .arg(bound.alias, destination->tableName(), body->sql);
        if (p.kind == PropertyDescription::Kind::toOne) {
            return StoreResult<QString>(asCondition
                                            ? QStringLiteral("t0.%1 IN (%2)").arg(root.column(index), related)
                                            : QStringLiteral("SELECT Z_PK FROM %1 WHERE %2 IN (%3)")
                                                  .arg(root.tableName(), root.column(index), related));
        }
        QString keys;
        if (layout_.isManyToMany(p)) {
            const StoreLayout::JoinTable& join = layout_.cachedJoinTable(root, index);
            const QString mine = join.ownerSide ? join.ownerColumn : join.destinationColumn;
            const QString theirs = join.ownerSide ? join.destinationColumn : join.ownerColumn;
            keys =
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)").arg(mine, join.table, theirs, related);
        } else {
            keys = QStringLiteral("SELECT %1.%2 FROM %3 %1 WHERE %4")
                       .arg(bound.alias, EntityDescription::columnName(p.inverse), destination->tableName(),
                            body->sql);
        }
        if (asCondition && walksOrder_ && manyKeys_ && (*manyKeys_)(keys, parameters.values()))
            return StoreResult<QString>(u'+' + candidateSet({keys}));
        return StoreResult<QString>(asCondition ? candidateSet({keys}) : keys);
    }

    // A decimal field of the fetched object that an order index keeps by its
    // value as a double, first: its column, or nothing.
    std::optional<QString> rangedColumn(const Expression::Node& n) const
    {
        if (n.kind != Kind::member || n.operands[0].node()->kind != Kind::variable ||
            n.operands[0].node()->variable != 0)
            return std::nullopt;
        const EntityDescription& root = *scope_.value(0).entity;
        const int index = root.indexOf(n.name);
        if (index < 0 || root.property(index).type != AttributeType::decimal)
            return std::nullopt;
        for (const OrderIndex& order : layout_.schema().orderIndexes()) {
            if (order.entity == root.name() && !order.fields.isEmpty() &&
                (order.fields.front() == n.name || order.fields.front() == u'-' + n.name))
                return root.column(index);
        }
        return std::nullopt;
    }

    // The records for which a comparison (or an "and" of comparisons) of
    // such a field with constants can hold, as a range of the index: the
    // value as a double is on the same side of the constant as a double
    // (rounding keeps order), so the range holds every record that passes.
    std::optional<QString> rangeCandidates(const Expression& e) const
    {
        std::vector<QString> conditions;
        std::function<bool(const Expression&)> collect = [&](const Expression& x) -> bool {
            const Expression::Node& n = *x.node();
            if (n.kind == Kind::logicalAnd)
                return collect(n.operands[0]) && collect(n.operands[1]);
            if (n.kind != Kind::compare || n.comparison == Comparison::equal ||
                n.comparison == Comparison::notEqual)
                return false;
            bool fieldFirst = true;
            std::optional<QString> column = rangedColumn(*n.operands[0].node());
            const Expression::Node* constant = n.operands[1].node().get();
            if (!column) {
                column = rangedColumn(*n.operands[1].node());
                constant = n.operands[0].node().get();
                fieldFirst = false;
            }
            if (!column || constant->kind != Kind::constant ||
                !std::holds_alternative<Decimal>(constant->value))
                return false;
            const bool fieldAbove = (n.comparison == Comparison::greater ||
                                     n.comparison == Comparison::greaterOrEqual) == fieldFirst;
            conditions.push_back(QStringLiteral("CAST(%1 AS REAL) %2 %3")
                                     .arg(*column, fieldAbove ? QStringLiteral(">=") : QStringLiteral("<="))
                                     .arg(std::get<Decimal>(constant->value).toDouble(), 0, 'g', 17));
            return true;
        };
        if (!collect(e) || conditions.empty())
            return std::nullopt;
        const QStringList where(conditions.begin(), conditions.end());
        return QStringLiteral("SELECT Z_PK FROM %1 WHERE %2")
            .arg(scope_.value(0).entity->tableName(), allTrue(where));
    }

    bool isRange(const Expression& e) const { return rangeCandidates(e).has_value(); }

    // An "and". When its parts are searches that the search index holds
    // (each a containment test of an indexed field, or an "or" of such tests
    // and tests the index narrows otherwise), the index is asked for all of
    // them at once: two words that each occur in many records may occur
    // together in few, and the test then starts from those.
    //
    // Where several of its parts each hold, alone or as one choice of an
    // "or", a containment test of the same large text field, one test of
    // that field for all their needles goes first: a record whose text holds
    // every needle passes those parts at the cost of one read of the text
    // instead of one per part, and the parts themselves decide the others.
    // Not where the search index narrows a needle by itself: that narrowing
    // must stay outside any "or".
    StoreResult<Term> allOf(const Expression& e)
    {
        const std::vector<Expression> parts = flattened(e, Kind::logicalAnd);
        std::vector<Expression> tested = parts;
        QStringList sql;

        auto together = searchedTogether(parts);
        if (!together)
            return together.error();
        const bool narrowingAbove = narrowing_;
        if (*together) {
            sql << candidateSet(**together);
            // The parts are tested exactly among those records.
            narrowing_ = false;
        } else if (narrowing_) {
            auto looked = lookupCandidates(parts);
            if (!looked)
                return looked.error();
            if (*looked) {
                sql << (*looked)->first;
                // The lookup is that part's own test, exactly, where a
                // missing value counts as false: testing it again would
                // look every candidate up a second time.
                if (where_ && tested.size() > 1)
                    tested.erase(tested.begin() + static_cast<std::ptrdiff_t>((*looked)->second));
            }
        }
        auto rest = allOfParts(tested);
        narrowing_ = narrowingAbove;
        if (!rest)
            return rest.error();
        sql << *rest;
        Term t;
        t.shape = Term::Shape::boolean;
        t.sql = allTrue(sql);
        return t;
    }

    // A condition naming the records of the first part of an "and" that
    // looks related records up by a value (a book by its id, a folder a
    // record is in): the relationship's index finds them, where the exact
    // test alone reads every record. Nothing when no part is such a lookup.
    // With the condition, the index of the part it stands for.
    StoreResult<std::optional<std::pair<QString, std::size_t>>>
    lookupCandidates(const std::vector<Expression>& parts)
    {
        using Found = std::optional<std::pair<QString, std::size_t>>;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!isLookup(*parts[i].node()))
                continue;
            const std::size_t mark = parameters.mark();
            auto named = relationshipCandidates(parts[i], true);
            if (!named) {
                parameters.rollback(mark);
                continue;
            }
            if (!*named)
                return named->error();
            return Found(std::make_pair(named->value(), i));
        }
        return Found();
    }

    // A test of a relationship whose related record must have a field equal
    // to a constant other than nil.
    static bool isLookup(const Expression::Node& n)
    {
        if (!((n.kind == Kind::ifPresent && !n.whenAbsent) || n.kind == Kind::anyElement))
            return false;
        const Expression::Node& body = *n.operands[1].node();
        if (body.kind != Kind::compare || body.comparison != Expression::Comparison::equal)
            return false;
        const auto isField = [&](const Expression::Node& x) {
            return x.kind == Kind::member && x.operands[0].node()->kind == Kind::variable &&
                   x.operands[0].node()->variable == n.variable;
        };
        const auto isValue = [](const Expression::Node& x) {
            return x.kind == Kind::constant && !isAbsent(x.value);
        };
        const Expression::Node& a = *body.operands[0].node();
        const Expression::Node& b = *body.operands[1].node();
        return (isField(a) && isValue(b)) || (isValue(a) && isField(b));
    }

    // The candidate queries of the searches among the parts of an "and",
    // asked of the search index together; nothing when fewer than two parts
    // are such searches or the index does not name few records for them.
    StoreResult<std::optional<QStringList>> searchedTogether(const std::vector<Expression>& parts)
    {
        using Found = std::optional<QStringList>;
        QStringList queries;
        std::vector<Expression> others;
        for (const Expression& part : parts) {
            if (std::size_t(queries.size()) == kMostSearchedParts)
                break;
            if (auto shape = searchShape(flattened(part, Kind::logicalOr))) {
                queries << shape->query;
                others.insert(others.end(), shape->others.begin(), shape->others.end());
            }
        }
        if (queries.size() < 2)
            return Found();
        const QString query = u'(' + queries.join(QStringLiteral(") AND (")) + u')';
        if (!selective(query)) {
            // Each part names at least the records that all of them name.
            for (const QString& one : std::as_const(queries))
                selective_.insert(one, false);
            return Found();
        }
        return candidateQueries(query, others);
    }

    // The parts of an "and", each a term, with the large text field's tests
    // grouped as allOf() describes.
    StoreResult<QStringList> allOfParts(const std::vector<Expression>& parts)
    {
        // Each part's needle in each large text field it tests.
        std::vector<QHash<QString, QString>> needles(parts.size());
        QStringList fields;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            for (const Expression& choice : flattened(parts[i], Kind::logicalOr)) {
                if (const auto tested = largeTextContains(choice);
                    tested && !needles[i].contains(tested->first)) {
                    needles[i].insert(tested->first, tested->second);
                    if (!fields.contains(tested->first))
                        fields << tested->first;
                }
            }
        }
        QString field;
        qsizetype shared = 1;
        for (const QString& candidate : std::as_const(fields)) {
            const auto count = std::count_if(needles.begin(), needles.end(), [&](const auto& byField) {
                return byField.contains(candidate);
            });
            if (count > shared) {
                shared = count;
                field = candidate;
            }
        }
        if (!field.isEmpty()) {
            for (const auto& byField : needles) {
                if (byField.contains(field) && narrowsAlone(byField.value(field))) {
                    field.clear();
                    break;
                }
            }
        }

        QStringList sql;
        bool grouped = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool member = !field.isEmpty() && needles[i].contains(field);
            if (member && grouped)
                continue;
            if (member) {
                grouped = true;
                QStringList marks;
                for (const auto& byField : needles) {
                    if (byField.contains(field))
                        marks << parameters.bind(byField.value(field));
                }
                QStringList each;
                for (std::size_t j = i; j < parts.size(); ++j) {
                    if (!needles[j].contains(field))
                        continue;
                    auto c = condition(parts[j]);
                    if (!c)
                        return c.error();
                    each << c->sql;
                }
                sql << QStringLiteral("(%1 OR %2)").arg(containsAll(field, marks), allTrue(each));
                continue;
            }
            auto c = condition(parts[i]);
            if (!c)
                return c.error();
            sql << c->sql;
        }
        return sql;
    }

    // An "or" of parts. When the parts are search words in fields that the
    // search index holds, narrowed by it to few records, tests of the
    // fetched object's relationships, and ranges of an ordered decimal
    // field, the test starts from the records they name; the exact test
    // follows either way.
    StoreResult<Term> anyOf(const Expression& e)
    {
        const std::vector<Expression> parts = flattened(e, Kind::logicalOr);
        std::optional<QStringList> candidates;
        if (const auto shape = searchShape(parts); shape && selective(shape->query)) {
            auto named = candidateQueries(shape->query, shape->others);
            if (!named)
                return named.error();
            candidates = std::move(*named);
        }

        // The exact test. Among candidates, containment tests of one needle
        // go together, where the first of them stood.
        QStringList sql;
        QHash<QString, qsizetype> needleAt; // by needle: its place in sql
        QHash<QString, QStringList> needleFields;
        for (const Expression& part : parts) {
            if (candidates) {
                if (const auto indexed = searchedField(part)) {
                    if (!needleAt.contains(indexed->second)) {
                        needleAt.insert(indexed->second, sql.size());
                        sql << QString();
                    }
                    needleFields[indexed->second] << indexed->first;
                    continue;
                }
            }
            auto c = condition(part);
            if (!c)
                return c;
            sql << c->sql;
        }
        for (auto it = needleAt.constBegin(); it != needleAt.constEnd(); ++it)
            sql[it.value()] = exactContains(it.key(), needleFields.value(it.key())).sql;
        Term t;
        t.shape = Term::Shape::boolean;
        t.sql = anyTrue(sql);
        if (candidates)
            return startingFrom(*candidates, t);
        return t;
    }

    static AttributeType typeOf(const AttributeValue& value)
    {
        switch (value.index()) {
        case 1:
            return AttributeType::uuid;
        case 2:
            return AttributeType::string;
        case 3:
            return AttributeType::boolean;
        case 4:
            return AttributeType::integer64;
        case 5:
            return AttributeType::double_;
        case 6:
            return AttributeType::decimal;
        case 7:
            return AttributeType::date;
        default:
            return AttributeType::binary;
        }
    }

    static bool isText(const Term& t)
    {
        return t.shape == Term::Shape::value && (!t.type || t.type == AttributeType::string);
    }

    QString newAlias() { return QStringLiteral("t%1").arg(++aliases_); }

    StoreResult<Term> member(const Expression::Node& n)
    {
        auto base = term(n.operands[0]);
        if (!base)
            return base;
        if (base->shape != Term::Shape::object)
            return invalid(QStringLiteral("%1 is read from something that is not an object.").arg(n.name));
        const EntityDescription& entity = *base->entity;
        const int index = entity.indexOf(n.name);
        if (index < 0)
            return invalid(QStringLiteral("%1 has no field %2.").arg(entity.name(), n.name));
        const PropertyDescription& p = entity.property(index);
        const QString column = EntityDescription::columnName(p.name);
        const QString read = base->alias.isEmpty() ? QStringLiteral("(SELECT %1 FROM %2 WHERE Z_PK = %3)")
                                                         .arg(column, entity.tableName(), base->sql)
                                                   : base->alias + u'.' + column;
        Term t;
        switch (p.kind) {
        case PropertyDescription::Kind::attribute:
            if (p.externalStorage)
                return invalid(
                    QStringLiteral("%1 is stored outside the row and cannot be tested.").arg(p.name));
            t.shape = Term::Shape::value;
            t.type = p.type;
            t.sql = read;
            t.column = !base->alias.isEmpty();
            return t;
        case PropertyDescription::Kind::toOne:
            t.shape = Term::Shape::object;
            t.entity = layout_.schema().entity(p.destination);
            t.sql = read;
            return t;
        case PropertyDescription::Kind::toMany:
            t.shape = Term::Shape::collection;
            t.entity = layout_.schema().entity(p.destination);
            t.owner = &entity;
            t.property = index;
            t.sql = base->sql;
            return t;
        }
        return invalid(QStringLiteral("Unknown field kind."));
    }

    StoreResult<Term> compare(const Expression::Node& n)
    {
        auto a = term(n.operands[0]);
        if (!a)
            return a;
        auto b = term(n.operands[1]);
        if (!b)
            return b;
        if (a->shape != Term::Shape::value || b->shape != Term::Shape::value)
            return invalid(QStringLiteral("Only values can be compared."));
        if (a->type && b->type && a->type != b->type)
            return invalid(
                QStringLiteral("A %1 is compared with a %2.")
                    .arg(QString::fromLatin1(typeName(*a->type)), QString::fromLatin1(typeName(*b->type))));
        Term t;
        t.shape = Term::Shape::boolean;
        const std::optional<AttributeType> type = a->type ? a->type : b->type;
        switch (n.comparison) {
        case Comparison::equal:
            t.sql = QStringLiteral("((%1) IS (%2))").arg(a->sql, b->sql);
            return t;
        case Comparison::notEqual:
            t.sql = QStringLiteral("((%1) IS NOT (%2))").arg(a->sql, b->sql);
            return t;
        default:
            break;
        }
        if (type == AttributeType::uuid || type == AttributeType::binary || type == AttributeType::boolean)
            return invalid(QStringLiteral("Only numbers, decimals, dates and text have an order."));
        const char* op = n.comparison == Comparison::less          ? "<"
                         : n.comparison == Comparison::lessOrEqual ? "<="
                         : n.comparison == Comparison::greater     ? ">"
                                                                   : ">=";
        if (type == AttributeType::decimal) {
            t.sql = QStringLiteral("IFNULL(qb_deccmp(%1, %2) %3 0, 0)")
                        .arg(a->sql, b->sql, QString::fromLatin1(op));
        } else if ((a->column && b->present) || (a->present && b->column)) {
            // A column against a value: false where the column is NULL, as
            // IFNULL gives it, but in a form an index on the column serves
            // (a date range of a month, a due date).
            const QString& column = a->column ? a->sql : b->sql;
            t.sql = QStringLiteral("((%1) %3 (%2) AND (%4) IS NOT NULL)")
                        .arg(a->sql, b->sql, QString::fromLatin1(op), column);
        } else {
            t.sql = QStringLiteral("IFNULL((%1) %3 (%2), 0)").arg(a->sql, b->sql, QString::fromLatin1(op));
        }
        return t;
    }

    StoreResult<Term> ifPresent(const Expression::Node& n)
    {
        auto optional = term(n.operands[0]);
        if (!optional)
            return optional;
        const QString whenAbsent = n.whenAbsent ? QStringLiteral("1") : QStringLiteral("0");
        Term t;
        t.shape = Term::Shape::boolean;
        if (optional->shape == Term::Shape::object) {
            // A test of the related record alone (nothing of the records
            // around it) selects the same records for every row: SQLite
            // finds them once instead of once a row.
            const QList<int> outer = scope_.keys();
            const bool alone = std::none_of(outer.begin(), outer.end(), [&](int variable) {
                return variable != n.variable && usesVariable(n.operands[1], variable);
            });
            Term bound;
            bound.shape = Term::Shape::object;
            bound.alias = newAlias();
            bound.sql = bound.alias + QStringLiteral(".Z_PK");
            bound.entity = optional->entity;
            scope_.insert(n.variable, bound);
            if (alone) {
                auto body = condition(n.operands[1]);
                scope_.remove(n.variable);
                if (!body)
                    return body;
                t.sql =
                    QStringLiteral("(CASE WHEN (%1) IS NULL THEN %2 ELSE (%1) IN (SELECT %4.Z_PK FROM %3 %4 "
                                   "WHERE %5) END)")
                        .arg(optional->sql, whenAbsent, bound.entity->tableName(), bound.alias, body->sql);
                return t;
            }
            auto body = condition(n.operands[1]);
            scope_.remove(n.variable);
            if (!body)
                return body;
            t.sql = QStringLiteral("(CASE WHEN (%1) IS NULL THEN %2 ELSE EXISTS (SELECT 1 FROM %3 %4 WHERE "
                                   "%4.Z_PK = (%1) AND %5) END)")
                        .arg(optional->sql, whenAbsent, bound.entity->tableName(), bound.alias, body->sql);
            return t;
        }
        if (optional->shape != Term::Shape::value)
            return invalid(QStringLiteral("Only a value or an object can be unwrapped."));
        scope_.insert(n.variable, *optional);
        auto body = condition(n.operands[1]);
        scope_.remove(n.variable);
        if (!body)
            return body;
        t.sql = QStringLiteral("(CASE WHEN (%1) IS NULL THEN %2 ELSE %3 END)")
                    .arg(optional->sql, whenAbsent, body->sql);
        return t;
    }

    StoreResult<Term> anyElement(const Expression::Node& n)
    {
        auto collection = term(n.operands[0]);
        if (!collection)
            return collection;
        if (collection->shape != Term::Shape::collection)
            return invalid(QStringLiteral("Only a to-many relationship has elements."));
        Term bound;
        bound.shape = Term::Shape::object;
        bound.alias = newAlias();
        bound.sql = bound.alias + QStringLiteral(".Z_PK");
        bound.entity = collection->entity;
        scope_.insert(n.variable, bound);
        auto test = condition(n.operands[1]);
        scope_.remove(n.variable);
        if (!test)
            return test;
        const PropertyDescription& p = collection->owner->property(collection->property);
        Term t;
        t.shape = Term::Shape::boolean;
        if (layout_.isManyToMany(p)) {
            bool owner = false;
            const StoreLayout::JoinTable join = layout_.joinTable(*collection->owner, p, &owner);
            const QString joinAlias = newAlias();
            const QString mine = owner ? join.ownerColumn : join.destinationColumn;
            const QString theirs = owner ? join.destinationColumn : join.ownerColumn;
            t.sql =
                QStringLiteral(
                    "EXISTS (SELECT 1 FROM %1 %2 JOIN %3 %4 ON %4.Z_PK = %2.%5 WHERE %2.%6 = (%7) AND %8)")
                    .arg(join.table, joinAlias, bound.entity->tableName(), bound.alias, theirs, mine,
                         collection->sql, test->sql);
        } else {
            t.sql = QStringLiteral("EXISTS (SELECT 1 FROM %1 %2 WHERE %2.%3 = (%4) AND %5)")
                        .arg(bound.entity->tableName(), bound.alias, EntityDescription::columnName(p.inverse),
                             collection->sql, test->sql);
        }
        return t;
    }

    const StoreLayout& layout_;
    const PredicateEngine::SearchEstimate* estimate_;
    QHash<int, Term> scope_;
    int aliases_ = 0;
    // False while compiling the parts of a test that already starts from
    // the records the search index names.
    bool narrowing_ = true;
    // True while compiling a part whose missing value counts as false:
    // the whole test, and the parts of its "and"s and "or"s.
    bool where_ = true;

public:
    // A page whose first order an order index keeps, and how to ask whether
    // a list of keys is long (see PredicateEngine::compile).
    bool walksOrder_ = false;
    const PredicateEngine::KeyEstimate* manyKeys_ = nullptr;

private:
    mutable QHash<QString, bool> selective_; // by search index query
    mutable int questions_ = 0;              // asked of the search index
};

int compareText(const QString& a, const QString& b)
{
    // By code point, as SQLite compares UTF-8 bytes.
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const int common =
        std::memcmp(x.constData(), y.constData(), static_cast<std::size_t>(std::min(x.size(), y.size())));
    if (common != 0)
        return common < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// Orders two present values of one type; -2 when they have no order.
int compareValues(const AttributeValue& a, const AttributeValue& b, bool localized)
{
    if (a.index() != b.index())
        return -2;
    return std::visit(
        [&](const auto& x) -> int {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, QString>) {
                return localized ? foundation::text::localizedStandardCompare(x, y) : compareText(x, y);
            } else if constexpr (std::is_same_v<T, Decimal>) {
                return Decimal::compareTotal(x, y);
            } else if constexpr (std::is_same_v<T, Date>) {
                return x < y ? -1 : (y < x ? 1 : 0);
            } else if constexpr (std::is_same_v<T, QUuid>) {
                const QByteArray p = x.toRfc4122();
                const QByteArray q = y.toRfc4122();
                const int c = std::memcmp(p.constData(), q.constData(), 16);
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                const int c = std::memcmp(x.constData(), y.constData(),
                                          static_cast<std::size_t>(std::min(x.size(), y.size())));
                if (c != 0)
                    return c < 0 ? -1 : 1;
                return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
            } else {
                return x < y ? -1 : (y < x ? 1 : 0);
            }
        },
        a);
}

} // namespace

// In-memory evaluation; a friend of PersistentModel, so it reads fields
// through the same accessors as the model classes.
class Evaluator {
public:
    Value eval(const Expression& e);
    bool test(const Expression& e)
    {
        const Value v = eval(e);
        if (v.shape == Value::Shape::boolean)
            return v.truth;
        if (v.shape == Value::Shape::value && std::holds_alternative<bool>(v.value))
            return std::get<bool>(v.value);
        return false;
    }
    QHash<int, Value> scope;
};

bool PredicateEngine::evaluate(const Expression& predicate, const std::shared_ptr<PersistentModel>& object)
{
    Evaluator evaluator;
    Value root;
    root.shape = Value::Shape::object;
    root.object = object;
    evaluator.scope.insert(0, root);
    return evaluator.test(predicate);
}

namespace {

Value boolean(bool truth)
{
    Value v;
    v.shape = Value::Shape::boolean;
    v.truth = truth;
    return v;
}

} // namespace

Value Evaluator::eval(const Expression& e)
{
    const Expression::Node& n = *e.node();
    switch (n.kind) {
    case Kind::constant: {
        Value v;
        v.shape = isAbsent(n.value) ? Value::Shape::nil : Value::Shape::value;
        v.value = n.value;
        return v;
    }
    case Kind::stringList: {
        Value v;
        v.shape = Value::Shape::list;
        for (const QString& s : n.strings)
            v.items.emplace_back(s);
        return v;
    }
    case Kind::uuidList: {
        Value v;
        v.shape = Value::Shape::list;
        for (const QUuid& id : n.uuids)
            v.items.emplace_back(id);
        return v;
    }
    case Kind::variable:
        return scope.value(n.variable);
    case Kind::member: {
        const Value base = eval(n.operands[0]);
        if (base.shape != Value::Shape::object || !base.object)
            return {};
        return PredicateEngine::member(*base.object, n.name);
    }
    case Kind::compare: {
        const Value a = eval(n.operands[0]);
        const Value b = eval(n.operands[1]);
        const bool aNil = a.shape == Value::Shape::nil;
        const bool bNil = b.shape == Value::Shape::nil;
        if (n.comparison == Comparison::equal || n.comparison == Comparison::notEqual) {
            const bool same = (aNil && bNil) || (!aNil && !bNil && a.value == b.value);
            return boolean(n.comparison == Comparison::equal ? same : !same);
        }
        if (aNil || bNil)
            return boolean(false);
        const int c = compareValues(a.value, b.value, false);
        if (c == -2)
            return boolean(false);
        switch (n.comparison) {
        case Comparison::less:
            return boolean(c < 0);
        case Comparison::lessOrEqual:
            return boolean(c <= 0);
        case Comparison::greater:
            return boolean(c > 0);
        default:
            return boolean(c >= 0);
        }
    }
    case Kind::isNil:
    case Kind::notNil: {
        const Value v = eval(n.operands[0]);
        bool absent = v.shape == Value::Shape::nil || (v.shape == Value::Shape::object && !v.object);
        if (v.shape == Value::Shape::collection)
            absent = false;
        return boolean(n.kind == Kind::isNil ? absent : !absent);
    }
    case Kind::logicalAnd:
    case Kind::logicalOr: {
        // A chain of one operator, left to right, without recursion: a
        // filter may join thousands of parts.
        const bool all = n.kind == Kind::logicalAnd;
        std::vector<const Expression*> pending = {&n.operands[1], &n.operands[0]};
        while (!pending.empty()) {
            const Expression* part = pending.back();
            pending.pop_back();
            if (part->node()->kind == n.kind) {
                pending.push_back(&part->node()->operands[1]);
                pending.push_back(&part->node()->operands[0]);
                continue;
            }
            if (test(*part) != all)
                return boolean(!all);
        }
        return boolean(all);
    }
    case Kind::logicalNot:
        return boolean(!test(n.operands[0]));
    case Kind::ifPresent: {
        const Value optional = eval(n.operands[0]);
        if (optional.shape == Value::Shape::nil ||
            (optional.shape == Value::Shape::object && !optional.object))
            return boolean(n.whenAbsent);
        scope.insert(n.variable, optional);
        const bool result = test(n.operands[1]);
        scope.remove(n.variable);
        return boolean(result);
    }
    case Kind::anyElement: {
        const Value collection = eval(n.operands[0]);
        bool any = false;
        for (const auto& element : collection.collection) {
            Value bound;
            bound.shape = Value::Shape::object;
            bound.object = element;
            scope.insert(n.variable, bound);
            if (test(n.operands[1])) {
                any = true;
                break;
            }
        }
        scope.remove(n.variable);
        return boolean(any);
    }
    case Kind::listContains: {
        const Value list = eval(n.operands[0]);
        const Value value = eval(n.operands[1]);
        if (value.shape != Value::Shape::value)
            return boolean(false);
        return boolean(std::find(list.items.begin(), list.items.end(), value.value) != list.items.end());
    }
    case Kind::standardContains: {
        const Value haystack = eval(n.operands[0]);
        const Value needle = eval(n.operands[1]);
        if (haystack.shape != Value::Shape::value || needle.shape != Value::Shape::value)
            return boolean(false);
        const QString* h = std::get_if<QString>(&haystack.value);
        const QString* k = std::get_if<QString>(&needle.value);
        return boolean(h && k && foundation::text::localizedStandardContains(*h, *k));
    }
    }
    return {};
}

Value PredicateEngine::member(PersistentModel& object, const QString& name)
{
    const EntityDescription& entity = object.entityDescription();
    const int index = entity.indexOf(name);
    Value v;
    if (index < 0)
        return v;
    const PropertyDescription& p = entity.property(index);
    switch (p.kind) {
    case PropertyDescription::Kind::attribute: {
        const AttributeValue& stored = object.value(index);
        v.shape = isAbsent(stored) ? Value::Shape::nil : Value::Shape::value;
        v.value = stored;
        return v;
    }
    case PropertyDescription::Kind::toOne:
        v.object = object.related(index);
        v.shape = v.object ? Value::Shape::object : Value::Shape::nil;
        return v;
    case PropertyDescription::Kind::toMany:
        v.shape = Value::Shape::collection;
        v.collection = object.relatedList(index);
        return v;
    }
    return v;
}

StoreResult<PredicateEngine::Sql> PredicateEngine::compile(const StoreLayout& layout,
                                                           const FetchDescriptor& descriptor,
                                                           const SearchEstimate* estimate,
                                                           const KeyEstimate* manyKeys)
{
    Compiler compiler(layout, *descriptor.entity, estimate);
    if (manyKeys && descriptor.fetchLimit && !descriptor.sortBy.empty()) {
        const QString& first = descriptor.sortBy.front().keyPath;
        compiler.manyKeys_ = manyKeys;
        compiler.walksOrder_ =
            std::any_of(layout.schema().orderIndexes().begin(), layout.schema().orderIndexes().end(),
                        [&](const OrderIndex& order) {
                            return order.entity == descriptor.entity->name() && !order.fields.isEmpty() &&
                                   (order.fields.front() == first || order.fields.front() == u'-' + first);
                        });
    }
    Sql sql;
    if (descriptor.predicate) {
        auto where = compiler.condition(*descriptor.predicate);
        if (!where)
            return where.error();
        sql.where = where->sql;
    }
    QStringList orders;
    for (const SortDescriptor& sort : descriptor.sortBy) {
        auto key = compiler.keyPath(sort.keyPath);
        if (!key)
            return key.error();
        const QString direction = sort.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        QString order = key->sql;
        const int rootField = sort.keyPath.contains(u'.') ? -1 : descriptor.entity->indexOf(sort.keyPath);
        if (sort.comparator == SortDescriptor::Comparator::localizedStandard &&
            key->type == AttributeType::string && rootField >= 0 &&
            layout.hasSortKey(*descriptor.entity, rootField)) {
            // The stored sort key orders as the collation does, and an order
            // index keeps it.
            order = QStringLiteral("t0.") + StoreLayout::sortKeyColumn(*descriptor.entity, rootField);
        } else if (sort.comparator == SortDescriptor::Comparator::localizedStandard &&
                   key->type == AttributeType::string) {
            order += QStringLiteral(" COLLATE QB_LOCALIZED");
        } else if (key->type == AttributeType::decimal) {
            // By the value as a double first, as an order index keeps it, then
            // exactly among equal doubles: the decimal order either way.
            orders << QStringLiteral("CAST(%1 AS REAL)").arg(key->sql) + direction;
            order += QStringLiteral(" COLLATE QB_DECIMAL");
        }
        orders << order + direction;
    }
    orders << QStringLiteral("t0.Z_PK ASC");
    sql.orderBy = orders.join(QStringLiteral(", "));
    sql.parameters = compiler.parameters.take();
    // Said here, in words, rather than by SQLite when the statement is
    // prepared; the statement around the clauses adds a few hundred bytes.
    const SqliteDatabase::Limits& limits = SqliteDatabase::limits();
    if (sql.parameters.size() > static_cast<std::size_t>(limits.parameters))
        return invalid(QStringLiteral("The test is too large to run: it holds %1 different values, and the "
                                      "store takes at most %2 in one query.")
                           .arg(sql.parameters.size())
                           .arg(limits.parameters));
    if (qint64(sql.where.size()) + qint64(sql.orderBy.size()) + 1000 > limits.sqlLength)
        return invalid(QStringLiteral("The test is too large to run: its query would be longer than the "
                                      "store takes."));
    return sql;
}

int PredicateEngine::compareForSort(const AttributeValue& a, const AttributeValue& b, bool localized)
{
    const bool aNil = isAbsent(a);
    const bool bNil = isAbsent(b);
    if (aNil || bNil)
        return aNil == bNil ? 0 : (aNil ? -1 : 1);
    const int c = compareValues(a, b, localized);
    return c == -2 ? 0 : c;
}

bool PredicateEngine::lessThan(const std::vector<SortDescriptor>& sortBy,
                               const std::shared_ptr<PersistentModel>& a,
                               const std::shared_ptr<PersistentModel>& b)
{
    for (const SortDescriptor& sort : sortBy) {
        Value va;
        Value vb;
        va.shape = vb.shape = Value::Shape::object;
        va.object = a;
        vb.object = b;
        for (const QString& part : sort.keyPath.split(u'.')) {
            va = va.shape == Value::Shape::object && va.object ? member(*va.object, part) : Value{};
            vb = vb.shape == Value::Shape::object && vb.object ? member(*vb.object, part) : Value{};
        }
        const bool aNil = va.shape != Value::Shape::value;
        const bool bNil = vb.shape != Value::Shape::value;
        int c = 0;
        if (aNil || bNil) {
            c = aNil == bNil ? 0 : (aNil ? -1 : 1); // absent first, as SQLite sorts NULL
        } else {
            c = compareValues(va.value, vb.value,
                              sort.comparator == SortDescriptor::Comparator::localizedStandard);
            if (c == -2)
                c = 0;
        }
        if (c != 0)
            return sort.ascending ? c < 0 : c > 0;
    }
    // Record order; unsaved records after saved ones, in the order made.
    const auto order = [](qint64 key) {
        return key > 0 ? key : std::numeric_limits<qint64>::max() / 2 - key;
    };
    return order(a->persistentModelID().primaryKey) < order(b->persistentModelID().primaryKey);
}

void PredicateEngine::bind(SqliteDatabase::Statement& statement, int index, const AttributeValue& value)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                statement.bindNull(index);
            else if constexpr (std::is_same_v<T, QUuid>)
                statement.bindBlob(index, v.toRfc4122());
            else if constexpr (std::is_same_v<T, QString>)
                statement.bindText(index, v);
            else if constexpr (std::is_same_v<T, bool>)
                statement.bindInt64(index, v ? 1 : 0);
            else if constexpr (std::is_same_v<T, qint64>)
                statement.bindInt64(index, v);
            else if constexpr (std::is_same_v<T, double>)
                statement.bindDouble(index, v);
            else if constexpr (std::is_same_v<T, Decimal>)
                statement.bindText(index, v.toString());
            else if constexpr (std::is_same_v<T, Date>)
                statement.bindDouble(index, v.timeIntervalSinceReferenceDate());
            else
                statement.bindBlob(index, v);
        },
        value);
}

} // namespace qb::objectstore
