/*
 * Builds the error for JSON faults, with one sentence made from its kind, path and message.
 */
#include "JsonError.h"

namespace qb::foundation {

// what_ comes last because description() reads the other three, and members are initialised in the
// order the class declares them. Keeping the text lets what() return a pointer without allocating.
JsonError::JsonError(Kind kind, QString codingPath, QString message)
    : kind_(kind)
    , codingPath_(std::move(codingPath))
    , message_(std::move(message))
    , what_(description().toStdString())
{}

const char* JsonError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::typeMismatch:
        return "typeMismatch";
    case Kind::keyNotFound:
        return "keyNotFound";
    case Kind::valueNotFound:
        return "valueNotFound";
    case Kind::dataCorrupted:
        return "dataCorrupted";
    case Kind::invalidValue:
        return "invalidValue";
    }
    return "unknown";
}

QString JsonError::description() const
{
    const QString where = codingPath_.isEmpty() ? QStringLiteral("at the top level")
                                                : QStringLiteral("at \"%1\"").arg(codingPath_);
    // The three-argument arg() replaces in one pass, so a "%1" inside the path or message stays as
    // it is.
    return QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(kindName(kind_)), where, message_);
}

} // namespace qb::foundation
