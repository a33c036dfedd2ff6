/*
 * Builds expression trees that test a receipt's purchase, return and payment dates. The builders
 * name properties through field(), turn the moments they are given into constants and join the
 * comparisons with both() and either(); nothing is evaluated here.
 */
#include "ReceiptDatePredicates.h"

#include "QBCore/Model/ReturnState.h"

namespace qb::core::ReceiptPredicates {

using foundation::Calendar;
using foundation::Date;
using objectstore::Expression;
using objectstore::Predicate;
using Comparison = Expression::Comparison;

namespace {

Expression field(const char* name)
{
    return Expression::root().member(QString::fromLatin1(name));
}

Expression isState(ReturnState state)
{
    // Compares the stored text, so a raw value that names no case matches neither open state.
    return Expression::compare(Comparison::equal, field("returnStateRaw"),
                               Expression::constant(foundation::rawValue(state)));
}

} // namespace

Predicate dateBetween(const Expression& date, Date start, Date end)
{
    // A closed start and an open end let neighbouring spans share a boundary without both holding
    // the same date.
    return Expression::both(Expression::compare(Comparison::lessOrEqual, Expression::constant(start), date),
                            Expression::compare(Comparison::less, date, Expression::constant(end)));
}

Predicate dateIn(Date start, Date end)
{
    // The comparisons are false for an absent purchase date, so the first
    // arm holds only for dated receipts and the second only for the others.
    const Expression purchaseDate = field("purchaseDate");
    return Expression::either(
        dateBetween(purchaseDate, start, end),
        Expression::both(Expression::isNil(purchaseDate), dateBetween(field("createdAt"), start, end)));
}

Predicate returnOverdue(Date now)
{
    const Expression returnBy = field("returnBy");
    // Compared with the moment itself, not the day: a return due at 09:00 is overdue at 15:00 that
    // day.
    return Expression::both(
        Expression::either(isState(ReturnState::toReturn), isState(ReturnState::deciding)),
        Expression::both(Expression::notNil(returnBy),
                         Expression::compare(Comparison::less, returnBy, Expression::constant(now))));
}

Predicate toPay()
{
    return Expression::both(Expression::notNil(field("payBy")), Expression::isNil(field("paidAt")));
}

Predicate paymentOverdue(const Calendar& calendar, Date now)
{
    const Expression payBy = field("payBy");
    // With `now` at 15:00 on 10 May, a bill due at 09:00 that day is not overdue; one due at 23:59
    // on 9 May is.
    return Expression::both(
        Expression::isNil(field("paidAt")),
        Expression::both(
            Expression::notNil(payBy),
            Expression::compare(Comparison::less, payBy, Expression::constant(calendar.startOfDay(now)))));
}

} // namespace qb::core::ReceiptPredicates
