#include "DeferredCancellation.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

// The scanner library's backends read in threads of their own, which they
// ask to be cancelled asynchronously and cancel when a scan stops. A thread
// cancelled that way inside malloc or the loader leaves their locks held, and
// the next allocation or the library's unloading hangs. Threads of this
// process are cancelled only at their blocking calls instead.
extern "C" int pthread_setcanceltype(int type, int* oldtype)
{
    using Setter = int (*)(int, int*);
    static const auto next = reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!next)
        return ENOSYS;
    return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldtype);
}

namespace qb::scanner {

void keepCancellationDeferred()
{
    // Nothing to do: calling it links this file's definition in.
}

} // namespace qb::scanner
