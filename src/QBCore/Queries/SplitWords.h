#pragma once

#include <QStringList>
#include <QStringView>

namespace qb::core {

// The runs of `text` between white-space characters (Unicode White_Space:
// spaces, tabs, line breaks and the other space separators), in order, with
// empty runs dropped: the words of the text. A text of white space alone
// gives no words. Pure; any thread.
QStringList splitWords(QStringView text);

} // namespace qb::core
