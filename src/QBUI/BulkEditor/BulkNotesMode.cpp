/*
 * Works out what the notes controls stage and what the notes field shows, with no state of its
 * own. A mode and a text become a pending change, and notesText() goes the other way, from a
 * pending change back to text. changeForMode() chains the two, so that text survives a switch
 * between Add and Replace. A result without a value means that no notes change is pending.
 */
#include "BulkNotesMode.h"

#include "QBCore/Model/Receipt.h"

#include <QCoreApplication>

namespace qb::ui::BulkNotes {

namespace {

// White space and line breaks at both ends, as the notes change trims.
QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

QString title(BulkNotesMode mode)
{
    switch (mode) {
    case BulkNotesMode::add:
        return QCoreApplication::translate("BulkEditor", "Add to Notes");
    case BulkNotesMode::replace:
        return QCoreApplication::translate("BulkEditor", "Replace Notes");
    case BulkNotesMode::substitute:
        return QCoreApplication::translate("BulkEditor", "Change Text in Notes");
    case BulkNotesMode::clear:
        return QCoreApplication::translate("BulkEditor", "Clear Notes");
    }
    return {};
}

std::optional<core::NotesChange> change(BulkNotesMode mode, const QString& text)
{
    const bool blank = trimmed(text).isEmpty();
    switch (mode) {
    case BulkNotesMode::add:
        return blank ? std::nullopt : std::optional(core::NotesChange::append(text));
    case BulkNotesMode::replace:
        return blank ? std::nullopt : std::optional(core::NotesChange::replace(text));
    case BulkNotesMode::clear:
        // A replacement by the empty text is a change of its own, unlike no value, which stages
        // nothing.
        return core::NotesChange::replace(QString());
    case BulkNotesMode::substitute:
        return std::nullopt;
    }
    return std::nullopt;
}

QString commonNotes(const QList<std::shared_ptr<core::Receipt>>& receipts)
{
    std::optional<QString> shared;
    for (const auto& receipt : receipts) {
        // Missing and blank notes both become the empty text and so agree. “Lunch” and “ Lunch ”
        // share “Lunch”; “Lunch” and no notes share nothing.
        const QString notes = trimmed(receipt->notes().value_or(QString()));
        if (!shared)
            shared = notes;
        else if (*shared != notes)
            return {};
    }
    return shared.value_or(QString());
}

QString notesText(const std::optional<core::NotesChange>& pending, BulkNotesMode mode,
                  const QList<std::shared_ptr<core::Receipt>>& receipts)
{
    // A substitution's text isn't the contents of the notes field, so it is passed over here.
    if (pending && pending->kind() != core::NotesChange::Kind::substitute)
        return pending->text();
    return mode == BulkNotesMode::replace ? commonNotes(receipts) : QString();
}

std::optional<core::NotesChange> substituteChange(const QString& findText, const QString& replacement)
{
    if (findText.isEmpty())
        return std::nullopt;
    return core::NotesChange::substitute(findText, replacement);
}

std::optional<core::NotesChange> changeForMode(BulkNotesMode mode,
                                               const std::optional<core::NotesChange>& pending,
                                               const QString& findText, const QString& replacement,
                                               const QList<std::shared_ptr<core::Receipt>>& receipts)
{
    if (mode == BulkNotesMode::substitute)
        return substituteChange(findText, replacement);
    // Clear ignores the text and leaves an empty replacement pending, so going from Clear back to
    // Add finds a blank text and stages nothing.
    return change(mode, notesText(pending, mode, receipts));
}

} // namespace qb::ui::BulkNotes
