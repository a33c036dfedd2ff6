#include "Platform/Foundation/Worker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace qb::foundation {
namespace {

int ownNice()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// Background threads give way to the GUI thread; the others keep their share,
// and a thread already lower than that stays where it is.
TEST(BackgroundThreads, aLoweredThreadTakesASmallerShareAndNoOtherThreadChanges)
{
    const int before = ownNice();
    int lowered = before;
    int lowerStill = before;
    std::thread([&] {
        lowerCurrentThreadPriority();
        lowered = ownNice();
    }).join();
    std::thread([&] {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 15);
        lowerCurrentThreadPriority();
        lowerStill = ownNice();
    }).join();
    EXPECT_EQ(lowered, std::max(before, 10));
    EXPECT_EQ(lowerStill, std::max(before, 15));
    EXPECT_EQ(ownNice(), before) << "the calling thread alone is lowered";
}

} // namespace
} // namespace qb::foundation
