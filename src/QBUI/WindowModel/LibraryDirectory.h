#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace qb::ui {

class LibraryModel;

// The libraries a window can move or copy receipts into. The interface does
// not know the application's libraries; it asks three process-wide hooks,
// which the application replaces once its main library is ready. Until then
// they know no library, no model and no id. GUI thread only.
namespace LibraryDirectory {

// The id of the main library; a library file's is its library UUID in
// upper-case text.
inline constexpr QStringView mainID = u"main";

// One library: its id and its name as the person sees it. A plain value.
struct Entry {
    QString id;
    QString name;

    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Hooks {
    // Every library, the main library first.
    std::function<QList<Entry>()> entries;
    // The window model of a library, opening the library and its window
    // when it is not open; none when it cannot be had.
    std::function<LibraryModel*(const QString& id)> model;
    // The id of the library whose window model this is; none when no open
    // library's is.
    std::function<std::optional<QString>(const LibraryModel& model)> libraryID;
};

// Replaces the hooks; an empty hook gives the built-in answer.
void setHooks(Hooks hooks);
// Back to the built-in answers.
void resetHooks();

QList<Entry> entries();
LibraryModel* model(const QString& id);
std::optional<QString> libraryID(const LibraryModel& model);

// Every entry but `model`'s own library (all of them when its id is
// unknown), in directory order.
QList<Entry> otherLibraries(const LibraryModel& model);
// The name of the library of `model`; empty when the directory has none.
QString nameOf(const LibraryModel& model);

// One open library window, as the application knows it.
struct OpenWindow {
    QString id;
    QString name;
    QPointer<LibraryModel> model;
};

// Hooks that answer from the open windows: `windows` lists them in
// directory order (the main library first); a library whose model is gone,
// or that is not listed, is asked of `open` (which may open its window), when
// given. A model answers the id of the window that holds it.
Hooks openWindows(std::function<QList<OpenWindow>()> windows,
                  std::function<LibraryModel*(const QString& id)> open = {});

} // namespace LibraryDirectory

} // namespace qb::ui
