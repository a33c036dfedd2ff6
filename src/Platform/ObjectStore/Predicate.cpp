/*
 * Builds predicate trees and prints them for diagnostics. Each factory fills a Node while it is
 * still local, then moves it behind a pointer to const, so that subtrees can be shared between
 * expressions without copying or locking. Nothing is checked against a schema or for matching
 * types here; PredicateEngine does that when it compiles the tree to SQL. It relies on the operand
 * positions and variable numbers set here, and its in-memory evaluation reads the same nodes.
 */
#include "Predicate.h"

#include "Platform/Foundation/Uuid.h"

#include <atomic>

namespace qb::objectstore {

namespace {

// Numbers start at 1 because 0 stands for the root. The counter is shared by the whole process and
// atomic, so predicates built apart, even on different threads, can be combined without two
// binders claiming the same number.
int newVariable()
{
    static std::atomic<int> last{0};
    return ++last;
}

// Leaves the fields that belong to one kind at their defaults; the caller sets those before the
// node becomes const.
Expression::Node makeNode(Expression::Kind kind, std::vector<Expression> operands = {})
{
    Expression::Node n;
    n.kind = kind;
    n.operands = std::move(operands);
    return n;
}

} // namespace

Expression Expression::root()
{
    Node n = makeNode(Kind::variable);
    n.variable = 0;
    return Expression(std::make_shared<const Node>(std::move(n)));
}

// An absent value is legal: it compiles to NULL with no type, so it can be compared with a value
// of any type.
Expression Expression::constant(AttributeValue value)
{
    Node n = makeNode(Kind::constant);
    n.value = std::move(value);
    return Expression(std::make_shared<const Node>(std::move(n)));
}

// An empty list is allowed and makes listContains() false for every value.
Expression Expression::list(const QStringList& values)
{
    Node n = makeNode(Kind::stringList);
    n.strings = values;
    return Expression(std::make_shared<const Node>(std::move(n)));
}

Expression Expression::list(const QList<QUuid>& values)
{
    Node n = makeNode(Kind::uuidList);
    n.uuids = values;
    return Expression(std::make_shared<const Node>(std::move(n)));
}

Expression Expression::member(const QString& name) const
{
    Node n = makeNode(Kind::member, {*this});
    n.name = name;
    return Expression(std::make_shared<const Node>(std::move(n)));
}

// Operand order matters to the ordered comparisons: `a` is the left side, so less means a < b.
Expression Expression::compare(Comparison op, Expression a, Expression b)
{
    Node n = makeNode(Kind::compare, {std::move(a), std::move(b)});
    n.comparison = op;
    return Expression(std::make_shared<const Node>(std::move(n)));
}

// Not the same as comparing with nil(): the engine accepts a related object here, while a
// comparison compiles only for values.
Expression Expression::isNil(Expression value)
{
    return Expression(std::make_shared<const Node>(makeNode(Kind::isNil, {std::move(value)})));
}

Expression Expression::notNil(Expression value)
{
    return Expression(std::make_shared<const Node>(makeNode(Kind::notNil, {std::move(value)})));
}

// Strictly binary, so joining a, b and c nests one node in another; the engine flattens such
// chains when it runs them.
Expression Expression::both(Expression a, Expression b)
{
    return Expression(std::make_shared<const Node>(makeNode(Kind::logicalAnd, {std::move(a), std::move(b)})));
}

Expression Expression::either(Expression a, Expression b)
{
    return Expression(std::make_shared<const Node>(makeNode(Kind::logicalOr, {std::move(a), std::move(b)})));
}

Expression Expression::negate(Expression a)
{
    return Expression(std::make_shared<const Node>(makeNode(Kind::logicalNot, {std::move(a)})));
}

// `test` runs once, now, not per record: it receives a placeholder variable and returns the body
// that the engine later runs with the unwrapped value bound to that number.
Expression Expression::ifPresent(Expression optional,
                                 const std::function<Expression(const Expression&)>& test, bool whenAbsent)
{
    Node variable = makeNode(Kind::variable);
    variable.variable = newVariable();
    const int id = variable.variable;
    const Expression bound(std::make_shared<const Node>(std::move(variable)));
    // The number was taken before `test` runs, so a binder nested in the body gets a later one: if
    // this is $1, the inner one may be $2. Operand 0 is the value to unwrap, operand 1 the body.
    Node n = makeNode(Kind::ifPresent, {std::move(optional), test(bound)});
    n.variable = id;
    n.whenAbsent = whenAbsent;
    return Expression(std::make_shared<const Node>(std::move(n)));
}

Expression Expression::anyElement(Expression collection,
                                  const std::function<Expression(const Expression&)>& test)
{
    Node variable = makeNode(Kind::variable);
    variable.variable = newVariable();
    const int id = variable.variable;
    const Expression bound(std::make_shared<const Node>(std::move(variable)));
    Node n = makeNode(Kind::anyElement, {std::move(collection), test(bound)});
    // Must be the number used inside the body; otherwise the engine finds the variable out of
    // scope.
    n.variable = id;
    return Expression(std::make_shared<const Node>(std::move(n)));
}

Expression Expression::listContains(Expression list, Expression value)
{
    return Expression(
        std::make_shared<const Node>(makeNode(Kind::listContains, {std::move(list), std::move(value)})));
}

Expression Expression::standardContains(Expression haystack, Expression needle)
{
    return Expression(std::make_shared<const Node>(
        makeNode(Kind::standardContains, {std::move(haystack), std::move(needle)})));
}

Expression::Kind Expression::kind() const
{
    return node_->kind;
}

namespace {

// For reading only, not for parsing back: quotes inside a string are not escaped, and a double
// keeps six significant digits, so 1234567.0 prints as 1.23457e+06.
QString constantText(const AttributeValue& value)
{
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("nil");
            else if constexpr (std::is_same_v<T, QUuid>)
                return foundation::uuid::toString(v);
            else if constexpr (std::is_same_v<T, QString>)
                return u'"' + v + u'"';
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, qint64>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, Decimal>)
                return v.toString();
            else if constexpr (std::is_same_v<T, Date>)
                return QStringLiteral("date(%1)").arg(v.timeIntervalSinceReferenceDate());
            else
                return QStringLiteral("<%1 bytes>").arg(v.size());
        },
        value);
}

const char* comparisonText(Expression::Comparison op)
{
    switch (op) {
    case Expression::Comparison::equal:
        return "==";
    case Expression::Comparison::notEqual:
        return "!=";
    case Expression::Comparison::less:
        return "<";
    case Expression::Comparison::lessOrEqual:
        return "<=";
    case Expression::Comparison::greater:
        return ">";
    case Expression::Comparison::greaterOrEqual:
        return ">=";
    }
    // Reached only for a value outside the enumeration; with no default case, compilers can warn
    // when a new comparison is not handled.
    return "?";
}

} // namespace

QString Expression::toString() const
{
    const Node& n = *node_;
    const auto operand = [&](std::size_t i) { return n.operands[i].toString(); };
    switch (n.kind) {
    case Kind::constant:
        return constantText(n.value);
    case Kind::stringList:
        return u'[' + n.strings.join(QStringLiteral(", ")) + u']';
    case Kind::uuidList: {
        QStringList texts;
        for (const QUuid& id : n.uuids)
            texts << foundation::uuid::toString(id);
        return u'[' + texts.join(QStringLiteral(", ")) + u']';
    }
    case Kind::variable:
        return n.variable == 0 ? QStringLiteral("root") : QStringLiteral("$%1").arg(n.variable);
    case Kind::member:
        return operand(0) + u'.' + n.name;
    case Kind::compare:
        // Passing the three texts in one call fills all places at once, so a "%2" inside the left
        // operand is not taken for a place at this step.
        return QStringLiteral("(%1 %2 %3)")
            .arg(operand(0), QString::fromLatin1(comparisonText(n.comparison)), operand(1));
    case Kind::isNil:
        return QStringLiteral("(%1 == nil)").arg(operand(0));
    case Kind::notNil:
        return QStringLiteral("(%1 != nil)").arg(operand(0));
    case Kind::logicalAnd:
        return QStringLiteral("(%1 && %2)").arg(operand(0), operand(1));
    case Kind::logicalOr:
        return QStringLiteral("(%1 || %2)").arg(operand(0), operand(1));
    case Kind::logicalNot:
        return QStringLiteral("!%1").arg(operand(0));
    case Kind::ifPresent:
        return QStringLiteral("(%1.flatMap { $%2 in %3 } ?? %4)")
            .arg(operand(0))
            .arg(n.variable)
            .arg(operand(1), n.whenAbsent ? QStringLiteral("true") : QStringLiteral("false"));
    case Kind::anyElement:
        return QStringLiteral("%1.contains { $%2 in %3 }").arg(operand(0)).arg(n.variable).arg(operand(1));
    case Kind::listContains:
        return QStringLiteral("%1.contains(%2)").arg(operand(0), operand(1));
    case Kind::standardContains:
        return QStringLiteral("%1.localizedStandardContains(%2)").arg(operand(0), operand(1));
    }
    return {};
}

} // namespace qb::objectstore
