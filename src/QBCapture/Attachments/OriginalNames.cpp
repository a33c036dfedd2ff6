#include "QBCapture/Attachments/OriginalNames.h"

#include <atomic>
#include <memory>

namespace qb::capture::OriginalNames {

namespace {

// Read by worker threads while the application installs at start-up.
std::atomic<std::shared_ptr<const Judge>>& current()
{
    static std::atomic<std::shared_ptr<const Judge>> judge;
    return judge;
}

} // namespace

void install(Judge judge)
{
    current().store(judge ? std::make_shared<const Judge>(std::move(judge)) : nullptr);
}

bool isDescriptive(const QString& fileName)
{
    const std::shared_ptr<const Judge> judge = current().load();
    return judge && (*judge)(fileName);
}

} // namespace qb::capture::OriginalNames
