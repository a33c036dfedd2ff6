#include "LegacyImporter.h"

namespace qb::legacyimport {

LegacyImporter::LegacyImporter(LegacySource source, Mode mode, QString workFolder)
    : source(std::move(source))
    , mode(mode)
    , workFolder(std::move(workFolder))
{}

} // namespace qb::legacyimport
