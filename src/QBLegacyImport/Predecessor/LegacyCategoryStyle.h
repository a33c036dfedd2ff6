#pragma once

#include <QHash>
#include <QString>

// A symbol and a colour for a category the predecessor knew only by name.
namespace qb::legacyimport::LegacyCategoryStyle {

struct Style {
    QString symbol;
    QString color;

    friend bool operator==(const Style&, const Style&) = default;
};

// Folded case-, accent- and width-insensitively, then trimmed.
QString matchKey(const QString& name);
// The style of the known name with the same key; "tag" and grey otherwise.
Style style(const QString& name);
// The table, built once.
const QHash<QString, Style>& styles();

} // namespace qb::legacyimport::LegacyCategoryStyle
