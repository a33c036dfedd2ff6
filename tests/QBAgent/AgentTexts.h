#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

// Texts in the agent tests are written as UTF-8 literals.
namespace qb::agent::testing {

inline QString q(const char* text)
{
    return QString::fromUtf8(text);
}

inline QStringList qs(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

} // namespace qb::agent::testing
