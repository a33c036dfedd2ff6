#pragma once

#include "QBCore/Vocabulary/NotesChange.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

// How the bulk editor's notes controls change the notes of every chosen
// receipt; the cases in the order of the picker.
enum class BulkNotesMode { add, replace, substitute, clear };

// What the notes controls stage. Pure functions of their arguments; GUI
// thread only for title() (translations).
namespace BulkNotes {

inline constexpr BulkNotesMode modes[] = {BulkNotesMode::add, BulkNotesMode::replace,
                                          BulkNotesMode::substitute, BulkNotesMode::clear};

QString title(BulkNotesMode mode);

// The pending change that `mode` and the typed `text` stand for: nothing for
// a text that is blank in Add or Replace; Clear always replaces with nothing.
// The text is kept as typed.
std::optional<core::NotesChange> change(BulkNotesMode mode, const QString& text);

// The notes all `receipts` share once trimmed (no notes count as empty), or
// the empty text when they differ.
QString commonNotes(const QList<std::shared_ptr<core::Receipt>>& receipts);

// The text the notes field shows: the staged append or replace text, else
// the shared notes in Replace mode, else nothing.
QString notesText(const std::optional<core::NotesChange>& pending, BulkNotesMode mode,
                  const QList<std::shared_ptr<core::Receipt>>& receipts);

// A substitution of `findText` (not trimmed: spaces are a text to find) by
// `replacement`; nothing while there is nothing to find.
std::optional<core::NotesChange> substituteChange(const QString& findText, const QString& replacement);

// Switching to `mode`: the pending notes change it stands for, worked out
// with `mode` already chosen, so that text typed in Add carries over to
// Replace and back.
std::optional<core::NotesChange> changeForMode(BulkNotesMode mode,
                                               const std::optional<core::NotesChange>& pending,
                                               const QString& findText, const QString& replacement,
                                               const QList<std::shared_ptr<core::Receipt>>& receipts);

} // namespace BulkNotes

} // namespace qb::ui
