#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/SearchIndex/SearchIndex.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qb::ui {

class ReceiptDesktopSearch;

// Keeps one open library's receipts in the system's search index while the
// setting allows: fills the library's domain afresh when started and when
// the setting is turned on, and after each save of the main context adds or
// replaces the live receipts it named and removes those moved to Recently
// Deleted. Receipts deleted for good keep their items until the next fill.
//
// Against an index that is not available it does nothing at all, so that
// no receipt is read for it. While started it also offers the library to
// the desktop's search, which reads the library itself. GUI thread; the fill runs on `runner`, with
// contexts of its own, 200 receipts at a time.
class ReceiptSpotlightIndexer : public QObject {
    Q_OBJECT

public:
    static constexpr int batchSize = 200;

    // Runs a fill's work, off the GUI thread by default.
    using Runner = std::function<void(std::function<void()> work)>;
    using LibraryName = std::function<std::optional<QString>()>;

    ReceiptSpotlightIndexer(std::shared_ptr<objectstore::ModelContainer> container, QString libraryKey,
                            LibraryName libraryName,
                            searchindex::SearchIndex& index = searchindex::SearchIndex::standard(),
                            foundation::Defaults& defaults = foundation::Defaults::standard(),
                            Runner runner = {}, QObject* parent = nullptr);
    ~ReceiptSpotlightIndexer() override;

    const QString& libraryKey() const { return library_; }

    // The desktop search the library joins at start() and leaves at stop().
    void setDesktopSearch(ReceiptDesktopSearch* search);

    // Watches the main context's saves and the setting, then fills.
    void start();
    // Replaces the library's items with fresh ones, in the background; a
    // fill already running is cancelled first. Nothing while the setting is
    // off (a running fill then goes on).
    void fill();
    // Stops watching and cancels a running fill; items stay in the index.
    void stop();

    bool isFilling() const { return fillCancel_ && !fillCancel_->load(); }

private:
    void updateAfterSave(const objectstore::SaveInfo& info);

    std::shared_ptr<objectstore::ModelContainer> container_;
    QString library_;
    LibraryName libraryName_;
    searchindex::SearchIndex& index_;
    foundation::Defaults& defaults_;
    Runner runner_;
    QPointer<ReceiptDesktopSearch> desktopSearch_;
    std::optional<int> saveToken_;
    QMetaObject::Connection turnedOn_;
    // Set to cancel the running fill; the fill holds it too.
    std::shared_ptr<std::atomic_bool> fillCancel_;
};

} // namespace qb::ui
