/*
 * Fills a temporary home on disk in the constructor: receipts go into the library in batches, the
 * search indexes catch up, then the settings and the runtime folder follow. The first call of
 * shared() does all that work, so it belongs before a clock starts. environment() only names the
 * folders for a child process. A library that can't be opened or saved aborts the process.
 */
#include "ReadyHome.h"

#include "LibraryFixture.h"
#include "ReceiptTexts.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <random>

namespace qb::bench {

namespace {
// Must divide the receipt total evenly, as the inner loop runs whole batches: 100,000 gives 20
// saves, but batches of 30,000 would insert 120,000.
constexpr int kPerSave = 5'000;
}

ReadyHome::ReadyHome()
{
    ensureApplication();
    auto container = core::LibraryStore::openContainer(library(), std::nullopt);
    if (!container)
        std::abort();
    std::mt19937_64 rng(23);
    tillTexts();
    for (int saved = 0; saved < receipts; saved += kPerSave) {
        objectstore::ModelContext context(**container);
        for (int i = saved; i < saved + kPerSave; ++i) {
            auto receipt = tillReceipt(rng, i, QStringLiteral("Merchant %1").arg(i % 300));
            if (i % 10 == 0)
                receipt->setReviewState(core::ReviewState::needsReview);
            context.insert(receipt);
        }
        if (!context.save().ok())
            std::abort();
    }
    // A library in use has its search index caught up.
    (*container)->waitForSearchIndexes();
    QDir().mkpath(config() + QStringLiteral("/Quillbin3"));
    foundation::Defaults settings(this->settings());
    settings.setValue(QStringLiteral("onboardingCompleted"), true);
    settings.setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.3"));
    // The sidebar counts its books and folders, as the window is measured with them.
    settings.setValue(QStringLiteral("showsSidebarCounts"), true);
    QDir().mkpath(runtime());
    // The XDG base directory specification wants the runtime folder open to its owner alone
    // (0700).
    QFile::setPermissions(runtime(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

const ReadyHome& ReadyHome::shared()
{
    // Destroyed at normal exit, when QTemporaryDir removes the folders, so executables started on
    // them must have ended.
    static ReadyHome made;
    return made;
}

QProcessEnvironment ReadyHome::environment() const
{
    // Inherited variables stay, except those replaced below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    return env;
}

} // namespace qb::bench
