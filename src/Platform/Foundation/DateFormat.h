#pragma once

#include "Locale.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

namespace qb::foundation {

// A date written in a locale's own order and punctuation for the fields an
// ICU skeleton asks for ("yMMMd": year, abbreviated month, day). An empty
// text when the skeleton or the instant cannot be formatted. Any thread.
QString formatDate(const QDateTime& instant, QStringView skeleton, const Locale& locale = Locale::current(),
                   const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace qb::foundation
