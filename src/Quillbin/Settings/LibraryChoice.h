#pragma once

#include "Quillbin/Libraries/LibraryRef.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <utility>

class QComboBox;

namespace qb::app {

class LibraryRegistry;

// The picker of the library the settings window's panes apply to, labelled
// "Library": the main library first, then every open library file (opened
// in a window or for agents only), by name in the localized standard order
// (case ignored, numbers by value). Names are shown as they stand. GUI
// thread only.
class LibraryChoice : public QWidget {
    Q_OBJECT

public:
    struct Item {
        LibraryRef library;
        QString name;

        friend bool operator==(const Item&, const Item&) = default;
    };

    // The items for the main library's name and the open library files'
    // ids and names. Pure.
    static QList<Item> items(const QString& mainName, const QList<std::pair<QUuid, QString>>& open);
    // The items of what `registry` holds open now.
    static QList<Item> items(const LibraryRegistry& registry);

    explicit LibraryChoice(QWidget* parent = nullptr);

    QComboBox* picker() const { return picker_; }
    const QList<Item>& shownItems() const { return items_; }
    void setItems(const QList<Item>& items, const LibraryRef& chosen);
    // Shows `chosen`; a library not among the items shows none.
    void setChosen(const LibraryRef& chosen);

Q_SIGNALS:
    // The person chose another library.
    void chosen(const qb::app::LibraryRef& library);

private:
    QComboBox* picker_;
    QList<Item> items_;
};

} // namespace qb::app
