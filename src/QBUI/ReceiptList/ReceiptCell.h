#pragma once

#include <QString>

namespace qb::ui {

// What one cell of the receipt table shows for one receipt, before it is
// drawn: the text in one line, its tone, a tooltip, and for some columns a
// symbol beside the text. Texts from the library are plain text here;
// whoever draws them keeps them plain.
//
// A plain value, copyable on purpose; any thread.
struct ReceiptCell {
    enum class Tone {
        primary,
        secondary,
        orange,
    };
    // What stands before the merchant's name.
    enum class Mark {
        none,
        reading,     // a small busy indicator, "Reading the receipt"
        needsReview, // the tinted dot "circle.fill", "Needs review"
    };
    enum class Elide {
        end,
        middle, // file names keep their ending
    };

    QString text;
    Tone tone = Tone::primary;
    // Plain text; empty for none.
    QString toolTip;
    Mark mark = Mark::none;
    // The paperclip after the merchant's name ("Has attachment").
    bool paperclip = false;
    // A word after the text in the same tone ("Paid", "Overdue"), already
    // part of `text`; `badgeIsMedium` draws it in medium weight.
    QString badge;
    bool badgeIsMedium = false;
    // A label's icon: a category's badge or a document type's symbol, with
    // its colour text ("#RRGGBB", empty for the type's default).
    QString symbolName;
    QString symbolColorHex;
    Elide elide = Elide::end;

    bool isEmpty() const { return text.isEmpty() && mark == Mark::none && !paperclip; }
};

} // namespace qb::ui
