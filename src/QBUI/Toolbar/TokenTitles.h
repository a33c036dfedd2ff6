#pragma once

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/SmartCondition.h"

#include <QString>

namespace qb::ui {

class LibraryModel;

// The words shown for a search token: in the search field, its suggestions,
// the period menu and smart-folder rules. GUI thread (translations, and the
// model's name cache).
namespace TokenTitles {

// Tokens naming a category, book, tag, document type or card show that
// object's current name from `model`'s name cache; without a model, or when
// the object is gone, "Deleted" stands in for the name.
QString title(const core::ReceiptFilter::Token& token, LibraryModel* model = nullptr);

// The `month` title: the month's wide name and the year in the current
// locale, or "year-month" digits when the calendar cannot form the date.
QString monthTitle(qint64 year, qint64 month);

// An amount in the locale's plain number form (grouped, no currency).
QString plainAmount(const foundation::Decimal& amount);

// The names of smart-folder rule fields and the words of their operators.
QString conditionField(core::SmartCondition::Field field);
QString conditionOperator(core::SmartCondition::Operator op);

} // namespace TokenTitles

} // namespace qb::ui
