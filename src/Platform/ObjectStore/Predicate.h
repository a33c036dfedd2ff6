#pragma once

#include "AttributeValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace qb::objectstore {

// A test over the objects of one entity, as an expression tree that the
// store runs inside its own query (compiled to one SQL statement with bound
// parameters) and that it can also evaluate on objects in memory, with the
// same result, so that a fetch can take unsaved changes into account.
//
// The tree is built only from these kinds:
// - the fetched object (root()), a field of an object by name (member()),
//   fields of related objects through optional to-one links, and to-many
//   relationships as collections;
// - constants: boolean, integer, string, Decimal, date, UUID, absent, lists
//   of strings and of UUIDs;
// - ==, != (absent equals only absent), <, <=, >, >= (false when either side
//   is absent), tests for absence;
// - and, or, not;
// - an optional value unwrapped and tested, with a result for absence;
// - some element of a collection passes a test; a constant list contains a
//   value;
// - localized standard containment (case, diacritics and width ignored);
// - another predicate, used as a part (it is an Expression like any other).
//
// Names are checked against the schema when the predicate is run; a name
// the entity lacks makes the fetch fail with an invalidRequest error.
//
// Immutable and cheap to copy (the tree is shared); any thread may build or
// copy one.
class Expression {
public:
    enum class Kind {
        constant,
        stringList,
        uuidList,
        variable,
        member,
        compare,
        isNil,
        notNil,
        logicalAnd,
        logicalOr,
        logicalNot,
        ifPresent,
        anyElement,
        listContains,
        standardContains,
    };
    enum class Comparison { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual };

    // The object being tested.
    static Expression root();
    static Expression constant(AttributeValue value);
    static Expression constant(bool value) { return constant(AttributeValue(value)); }
    static Expression constant(qint64 value) { return constant(AttributeValue(value)); }
    static Expression constant(double value) { return constant(AttributeValue(value)); }
    static Expression constant(int value) { return constant(AttributeValue(static_cast<qint64>(value))); }
    static Expression constant(const QString& value) { return constant(AttributeValue(value)); }
    static Expression constant(const Decimal& value) { return constant(AttributeValue(value)); }
    static Expression constant(const Date& value) { return constant(AttributeValue(value)); }
    static Expression constant(const QUuid& value) { return constant(AttributeValue(value)); }
    static Expression nil() { return constant(AttributeValue()); }
    static Expression list(const QStringList& values);
    static Expression list(const QList<QUuid>& values);

    // A field of the object this expression stands for.
    Expression member(const QString& name) const;

    static Expression compare(Comparison op, Expression a, Expression b);
    static Expression isNil(Expression value);
    static Expression notNil(Expression value);
    static Expression both(Expression a, Expression b);
    static Expression either(Expression a, Expression b);
    static Expression negate(Expression a);
    // When `optional` is absent, `whenAbsent`; otherwise `test` of its value.
    static Expression ifPresent(Expression optional, const std::function<Expression(const Expression&)>& test,
                                bool whenAbsent);
    // True when some element of the to-many `collection` passes `test`.
    static Expression anyElement(Expression collection,
                                 const std::function<Expression(const Expression&)>& test);
    // True when `value` is present and one of the constant `list`.
    static Expression listContains(Expression list, Expression value);
    // True when `needle` is found in `haystack` ignoring case, diacritics and
    // width; false when either is absent.
    static Expression standardContains(Expression haystack, Expression needle);

    Kind kind() const;
    // Readable form for diagnostics: (root.total >= 12.5 && ...).
    QString toString() const;

    struct Node;
    const std::shared_ptr<const Node>& node() const { return node_; }

private:
    explicit Expression(std::shared_ptr<const Node> node)
        : node_(std::move(node))
    {}
    std::shared_ptr<const Node> node_;
};

using Predicate = Expression;

// The tree's nodes, for the compiler and the evaluator.
struct Expression::Node {
    Kind kind;
    AttributeValue value; // constant
    QStringList strings;  // stringList
    QList<QUuid> uuids;   // uuidList
    int variable = 0;     // variable (0 is the root); bound by ifPresent and anyElement
    QString name;         // member
    Comparison comparison = Comparison::equal;
    bool whenAbsent = false; // ifPresent
    std::vector<Expression> operands;
};

} // namespace qb::objectstore
