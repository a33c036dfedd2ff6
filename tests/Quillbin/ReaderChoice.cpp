// The reader process these tests read PDF files with: the one the build
// made. The application looks for it beside its own executable, and this
// test executable is built elsewhere, so run directly it would find none; a
// reader named in the environment is kept.

#include <QtGlobal>

namespace {

const bool readerChosen =
    qEnvironmentVariableIsSet("TALLYWORTH_READER") || qputenv("TALLYWORTH_READER", QB_READER);

} // namespace
