#include "QBCapture/Attachments/FileParser.h"

#include <atomic>

namespace qb::capture {

namespace {

// Read by worker threads while the application installs at start-up.
std::atomic<std::shared_ptr<FileParser>>& current()
{
    static std::atomic<std::shared_ptr<FileParser>> parser;
    return parser;
}

} // namespace

void FileParser::install(std::shared_ptr<FileParser> parser)
{
    current().store(std::move(parser));
}

std::shared_ptr<FileParser> FileParser::installed()
{
    return current().load();
}

} // namespace qb::capture
