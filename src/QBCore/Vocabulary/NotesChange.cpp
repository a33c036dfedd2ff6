/*
 * Computes new notes from old ones without touching a receipt: apply picks the rule by kind_ and
 * returns nothing where no text is left.
 */
#include "NotesChange.h"

#include "Platform/Foundation/Text.h"

namespace qb::core {

using foundation::text::trimmedWhiteSpace;

namespace {

std::optional<QString> unlessEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> NotesChange::apply(const std::optional<QString>& notes) const
{
    switch (kind_) {
    case Kind::append: {
        const QString line = trimmedWhiteSpace(text_);
        // Nothing to add is no edit: the notes keep even their own spacing.
        if (line.isEmpty())
            return notes;
        const QString current = trimmedWhiteSpace(notes.value_or(QString()));
        if (current.isEmpty())
            return line;
        return current + u'\n' + line;
    }
    case Kind::replace:
        return unlessEmpty(trimmedWhiteSpace(text_));
    case Kind::substitute: {
        if (!notes || text_.isEmpty())
            return notes;
        QString result = *notes;
        // The replacement may be empty, which deletes the matches: "Paid cash" with "CASH"
        // replaced by nothing leaves "Paid ", and trimming then gives "Paid".
        result.replace(text_, replacement_, Qt::CaseInsensitive);
        return unlessEmpty(trimmedWhiteSpace(result));
    }
    }
    return notes;
}

} // namespace qb::core
