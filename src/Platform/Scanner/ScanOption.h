#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace qb::scanner {

// One setting of an open scanner as its driver describes it (the SANE
// option model): its well-known name ("source", "mode", "resolution",
// "preview", ...), its type and unit, what it allows and its value now.
// Copyable value.
struct ScanOption {
    enum class Type { boolean, integer, fixed, text, button, group };
    enum class Unit { none, pixel, bit, millimetre, dpi, percent, microsecond };
    struct Range {
        double minimum = 0;
        double maximum = 0;
        double step = 0; // 0: any value
        bool operator==(const Range&) const = default;
    };

    QByteArray name;
    QString title;
    QString description;
    Type type = Type::integer;
    Unit unit = Unit::none;
    // Whether it applies now, and whether the program may change it.
    bool active = false;
    bool settable = false;
    // The values it allows: a list of texts, a list of numbers or a range;
    // none of them for an option without a constraint.
    QStringList choices;
    QList<double> values;
    std::optional<Range> range;
    // Its value: bool, int, double or QString (the first element of an
    // array); invalid when it cannot be read.
    QVariant value;

    bool operator==(const ScanOption&) const = default;
};

// The option of `name` in `options`, if there is one.
const ScanOption* findOption(const QList<ScanOption>& options, const QByteArray& name);

} // namespace qb::scanner
