#pragma once

namespace qb::scanner {

// Programs that load scanner backends define pthread_setcanceltype so that
// threads are cancelled only at their blocking calls (see the source). A
// program linking this layer as a static library calls this once, which
// links that definition in; the launcher compiles the source itself, as the
// backends see only the executable's definition.
void keepCancellationDeferred();

} // namespace qb::scanner
