// The rules of pictures and page counts are tested here in this process;
// that they run in reader processes is tested with the application's parser.

#include "InProcessFileParser.h"

#include <memory>

namespace {

const bool installed = [] {
    qb::capture::FileParser::install(std::make_shared<qb::testsupport::InProcessFileParser>());
    return true;
}();

} // namespace
