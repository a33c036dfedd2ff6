#include "LibraryDefaults.h"

#include "Platform/Foundation/Uuid.h"

namespace qb::core {

QString LibraryDefaults::suffixForLibrary(const QUuid& libraryID)
{
    return u'.' + foundation::uuid::toString(libraryID);
}

QString LibraryDefaults::key(QStringView base, QStringView suffix)
{
    return base.toString().append(suffix);
}

LibraryDefault::LibraryDefault(QString key, QString suffix, foundation::Defaults& defaults)
    : storedKey_(LibraryDefaults::key(key, suffix))
    , defaults_(&defaults)
{}

QString LibraryDefault::value() const
{
    return defaults_->textReading(storedKey_).value_or(QString());
}

void LibraryDefault::setValue(const QString& text)
{
    // A null QString would read as "no text"; the empty text is stored as one.
    defaults_->setValue(storedKey_, text.isNull() ? QStringLiteral("") : text);
}

LibraryFlag::LibraryFlag(QString key, bool defaultValue, QString suffix, foundation::Defaults& defaults)
    : storedKey_(LibraryDefaults::key(key, suffix))
    , defaultValue_(defaultValue)
    , defaults_(&defaults)
{}

bool LibraryFlag::value() const
{
    return defaults_->boolean(storedKey_).value_or(defaultValue_);
}

void LibraryFlag::setValue(bool on)
{
    defaults_->setValue(storedKey_, on);
}

DefaultsChanges::DefaultsChanges(foundation::Defaults& defaults, QObject* parent)
    : QObject(parent)
{
    // `this` as context: the connection ends with this object, and a change
    // announced on another thread is delivered on this object's thread.
    connect(&defaults, &foundation::Defaults::changed, this, [this] { Q_EMIT countChanged(++count_); });
}

} // namespace qb::core
