#pragma once

#include "ReceiptSpotlight.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/SearchIndex/DesktopSearch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qb::ui {

// The receipts of the open libraries, as the desktop's search asks for them:
// found by the library's own search (the words of the search field, in
// every live receipt), newest first, each result named by its search-index
// item identifier. Nothing is found, described or opened while the setting
// "showsReceiptsInSpotlight" is off.
//
// Libraries join while their search-index feeder runs. Searches read in a
// model context of their own, off the GUI thread. GUI thread.
class ReceiptDesktopSearch : public QObject, public searchindex::DesktopSearchSource {
    Q_OBJECT

public:
    // The themed icon of every result.
    static QString iconName() { return QStringLiteral("text-x-generic"); }

    using LibraryName = std::function<std::optional<QString>()>;
    // Brings a library forward for a chosen result (see ReceiptSpotlight).
    using Resolver = ReceiptSpotlight::Resolver;

    ReceiptDesktopSearch(Resolver resolve, foundation::Defaults& defaults = foundation::Defaults::standard(),
                         QObject* parent = nullptr);

    // The library of `key` is searched from now on, replacing one of the
    // same key; its container is held weakly.
    void addLibrary(const QString& key, const std::shared_ptr<objectstore::ModelContainer>& container,
                    LibraryName name);
    // It is not searched any more, if it is still that container's.
    void removeLibrary(const QString& key, const objectstore::ModelContainer* container);
    QStringList libraryKeys() const;
    // How a chosen result is opened; by default at once, through the
    // resolver (ReceiptSpotlight::openItem).
    void setOpenItem(std::function<void(const QString& identifier)> open) { openItem_ = std::move(open); }

    void search(const QStringList& terms, Results done) override;
    void describe(const QStringList& identifiers, Results done) override;
    void activate(const QString& identifier) override;
    void showSearch(const QStringList& terms) override;

private:
    struct Library {
        QString key;
        std::weak_ptr<objectstore::ModelContainer> container;
        LibraryName name;
    };

    Resolver resolve_;
    std::function<void(const QString& identifier)> openItem_;
    foundation::Defaults& defaults_;
    std::vector<Library> libraries_;
};

} // namespace qb::ui
