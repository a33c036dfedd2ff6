#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace qb::core {

// How a bulk change rewrites the notes of every receipt it touches: add a
// line at the end, put a text in place of the notes, or replace every
// occurrence of a text. Trimming below removes white space and line breaks
// (Unicode White_Space) at both ends.
//
// A plain value, copyable on purpose; compared by case and payload. Safe to
// use from any thread.
class NotesChange {
public:
    enum class Kind {
        append,     // text(): added as a new last line
        replace,    // text(): the new notes
        substitute, // text() is searched for and replaced by replacement()
    };

    static NotesChange append(const QString& text) { return NotesChange(Kind::append, text, QString()); }
    static NotesChange replace(const QString& text) { return NotesChange(Kind::replace, text, QString()); }
    static NotesChange substitute(const QString& search, const QString& replacement)
    {
        return NotesChange(Kind::substitute, search, replacement);
    }

    Kind kind() const { return kind_; }
    // The text to add or to put in place, or the text searched for.
    const QString& text() const { return text_; }
    // What a substitution puts in place of each occurrence; empty otherwise.
    const QString& replacement() const { return replacement_; }

    // The notes that `notes` become (nothing: the receipt has no notes).
    //   append      the trimmed text as a new line after the trimmed notes,
    //               or alone when the trimmed notes are empty; a text that
    //               trims to nothing leaves the notes exactly as they were.
    //   replace     the trimmed text; nothing when it trims to nothing.
    //   substitute  every occurrence of the search text, letter case
    //               ignored (accents and width still count), replaced, and
    //               the result trimmed; nothing when it trims to nothing.
    //               Absent notes and an empty search text leave the notes
    //               exactly as they were.
    std::optional<QString> apply(const std::optional<QString>& notes) const;

    friend bool operator==(const NotesChange&, const NotesChange&) = default;

private:
    NotesChange(Kind kind, QString text, QString replacement)
        : kind_(kind)
        , text_(std::move(text))
        , replacement_(std::move(replacement))
    {}

    Kind kind_;
    QString text_;
    QString replacement_;
};

} // namespace qb::core
