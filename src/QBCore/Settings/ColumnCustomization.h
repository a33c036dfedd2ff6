#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace qb::core {

// Which columns of the receipt table are shown, in which order and how wide,
// as kept in the settings. An ordered list of entries, one per column
// identifier; no entries means every column as the table declares it, and a
// column the entries do not name is shown as the table declares it.
//
// Stored form (jsonEncoded(), fromJson()), compact JSON:
//   {"columns":[{"identifier":"merchant","visible":true,"width":240}, ...]}
// "identifier" and "visible" are required, "width" (a whole number of
// points, 1 to maxWidth) is optional, and no other member is allowed;
// identifiers are non-empty, at most maxIdentifierLength UTF-16 units long,
// unique, and there are at most maxEntries entries.
//
// A plain value, copyable on purpose.
class ColumnCustomization {
public:
    struct Entry {
        QString identifier;
        bool visible = true;
        // The width the person gave the column; none: the table's own.
        std::optional<int> width;

        Entry() = default;
        Entry(QString identifier, bool visible, std::optional<int> width = std::nullopt)
            : identifier(std::move(identifier))
            , visible(visible)
            , width(width)
        {}
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Bounds of the stored form; a table has a few dozen columns at most.
    static constexpr qsizetype maxEntries = 1000;
    static constexpr qsizetype maxIdentifierLength = 256;
    static constexpr qsizetype maxEncodedBytes = 1024 * 1024;
    static constexpr int maxWidth = 100'000;

    ColumnCustomization() = default;
    // The entries as given, in order; one that breaks the rules of the stored
    // form (see above) makes jsonEncoded() give nothing.
    explicit ColumnCustomization(QList<Entry> entries)
        : entries_(std::move(entries))
    {}

    const QList<Entry>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }

    // The visibility recorded for a column; nothing when no entry names it.
    std::optional<bool> visibility(QStringView identifier) const;
    // Sets the visibility of the column's entry, adding an entry at the end
    // when none names it.
    void setVisibility(const QString& identifier, bool visible);
    // The width recorded for a column; nothing when no entry names it or
    // its entry records none.
    std::optional<int> width(QStringView identifier) const;

    // The stored form; nothing when the entries break its rules, so that
    // whatever is written reads back.
    std::optional<QByteArray> jsonEncoded() const;
    // Reads the stored form; nothing for bytes that are not exactly that
    // (malformed JSON, other types, a missing or unknown member, a repeated
    // or empty identifier, sizes over the bounds).
    static std::optional<ColumnCustomization> fromJson(const QByteArray& bytes);

    friend bool operator==(const ColumnCustomization&, const ColumnCustomization&) = default;

private:
    QList<Entry> entries_;
};

} // namespace qb::core
