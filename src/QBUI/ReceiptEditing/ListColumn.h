#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {
class CustomField;
} // namespace qb::core

namespace qb::ui {

// The kind of a receipt table column as in-cell editing sees it: which field
// of a receipt the column shows, recognised by the column's header title
// (the table knows its columns by title only). A plain value, copyable on
// purpose; equal when the kinds are, and for `custom` the field ids too.
// GUI thread for the titles (translations); the date functions any thread.
class ListColumn {
public:
    enum class Kind {
        custom,
        merchant,
        category,
        book,
        paidWith,
        tax,
        notes,
        tags,
        documentType,
        total,
        date,
        payBy,
        warrantyUntil,
        returnBy,
        other,
    };

    ListColumn(Kind kind = Kind::other)
        : kind_(kind)
    {}
    static ListColumn custom(const QUuid& fieldID);

    Kind kind() const { return kind_; }
    // The custom field's id for `custom`; null otherwise.
    const QUuid& customField() const { return field_; }

    // The header title of a built-in column in the current language, the
    // same text the table shows; empty for `custom` and `other`.
    static QString builtInTitle(Kind kind);

    // The kind of the column titled `title`: a built-in title matched
    // exactly (case counts) gives its kind unless a custom field bears the
    // same name; otherwise the one custom field of that name. Ambiguous and
    // unknown titles give `other`, which is never edited.
    static ListColumn forTitle(const QString& title,
                               const QList<std::shared_ptr<core::CustomField>>& customFields);

    // A typed date, read in the locale's numeric, abbreviated and full forms,
    // its short, medium and long styles, and "yyyy-MM-dd" or "yyyy/MM/dd" in
    // every locale; a two-digit year below 100 is taken in the 2000s; a month
    // and day alone fall in the year of `reference`. The start of that day in
    // the person's calendar; nothing for text none of them reads whole.
    static std::optional<foundation::Date> parseDate(const QString& text, const foundation::Locale& locale,
                                                     foundation::Date reference);

    friend bool operator==(const ListColumn&, const ListColumn&) = default;

private:
    Kind kind_ = Kind::other;
    QUuid field_;
};

} // namespace qb::ui
