#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace qb::foundation::uuid {

// The text form every stored or exchanged identifier uses: 36 characters,
// upper-case hexadecimal, hyphens at 8-4-4-4-12, no braces.
QString toString(const QUuid& value);

// Reads exactly the 8-4-4-4-12 form, hexadecimal digits in either case;
// anything else (braces, spaces, other lengths) gives nothing.
std::optional<QUuid> fromString(QStringView text);

// A new random (version 4) identifier.
QUuid make();

} // namespace qb::foundation::uuid
