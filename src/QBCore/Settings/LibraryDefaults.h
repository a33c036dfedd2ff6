#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>

// Settings kept per library: a base key followed by the library's suffix.
namespace qb::core {

namespace LibraryDefaults {

// The main library's suffix is empty; a library file's is "." and its
// identifier as upper-case hyphenated text (37 characters in all).
QString suffixForLibrary(const QUuid& libraryID);
// The base key immediately followed by the suffix.
QString key(QStringView base, QStringView suffix);

// Per-library texts.
inline constexpr QStringView newReceiptTypeIDKey = u"newReceiptTypeID";
inline constexpr QStringView fieldLayoutOrderKey = u"fieldLayout.order";
inline constexpr QStringView fieldLayoutHiddenKey = u"fieldLayout.hidden";
inline constexpr QStringView fieldLayoutNamesKey = u"fieldLayout.names";
inline constexpr QStringView sidebarOpenFoldersKey = u"sidebarOpenFolders";
// Per-library flags, on while nothing usable is stored.
inline constexpr std::array<QStringView, 5> sidebarSectionKeys{
    u"sidebarLibraryExpanded", u"sidebarBooksExpanded", u"sidebarFoldersExpanded",
    u"sidebarCategoriesExpanded", u"sidebarTagsExpanded"};

} // namespace LibraryDefaults

// One per-library text. Reads the stored text (or a stored number as its
// text), else the empty text; writing stores the text as given, the empty
// text included (nothing is removed). Read anew at every call.
class LibraryDefault {
public:
    LibraryDefault(QString key, QString suffix,
                   foundation::Defaults& defaults = foundation::Defaults::standard());

    QString value() const;
    void setValue(const QString& text);
    // The key read and written: base key plus suffix.
    const QString& storedKey() const { return storedKey_; }

private:
    QString storedKey_;
    foundation::Defaults* defaults_;
};

// One per-library on/off value: the stored boolean, else `defaultValue`
// (a text or number stored there reads as the default too).
class LibraryFlag {
public:
    LibraryFlag(QString key, bool defaultValue, QString suffix,
                foundation::Defaults& defaults = foundation::Defaults::standard());

    bool value() const;
    void setValue(bool on);
    const QString& storedKey() const { return storedKey_; }
    bool defaultValue() const { return defaultValue_; }

private:
    QString storedKey_;
    bool defaultValue_;
    foundation::Defaults* defaults_;
};

// Counts changes of any setting, so that what shows settings reads them
// again. Lives on the thread that makes it; a change made on another thread
// is counted there through the event loop, a change on its own thread at
// once. Stops counting when destroyed.
class DefaultsChanges : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit DefaultsChanges(foundation::Defaults& defaults = foundation::Defaults::standard(),
                             QObject* parent = nullptr);

    int count() const { return count_; }

Q_SIGNALS:
    void countChanged(int count);

private:
    int count_ = 0;
};

} // namespace qb::core
