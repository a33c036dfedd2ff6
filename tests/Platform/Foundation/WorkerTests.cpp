#include "Platform/Foundation/Worker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// In a process lowered as a whole (a reader doing background work), a
// background thread still goes below the process's main thread; asked again
// it stays where it is. Run in a child so that this process keeps its
// priority.
TEST(BackgroundThreads, aLoweredProcessKeepsItsBackgroundThreadsBelowItsMainThread)
{
    const struct {
        int mainNice;
        int expected;
    } cases[] = {{10, 15}, {15, 19}, {19, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "main thread at " << c.mainNice);
        if (c.mainNice < ownNice())
            continue; // only a privileged process may raise its priority
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's only thread is its main thread.
            if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()), c.mainNice) != 0)
                ::_exit(100);
            int lowered = -1;
            int again = -1;
            std::thread([&] {
                lowerCurrentThreadPriority();
                lowered = ownNice();
                lowerCurrentThreadPriority();
                again = ownNice();
            }).join();
            ::_exit(lowered == again && ownNice() == c.mainNice ? lowered : 101);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.expected);
    }
}

} // namespace
} // namespace qb::foundation
