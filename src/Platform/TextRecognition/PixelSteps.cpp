#include "Platform/TextRecognition/PixelSteps.h"

#include "Platform/Foundation/Worker.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace qb::platform::recognition {

void whitenLongRuns(QImage& picture, int level, int gap, int length, int threads)
{
    Q_ASSERT(picture.format() == QImage::Format_Grayscale8);
    Q_ASSERT(gap >= 1 && length >= 1);
    const int width = picture.width();
    // A brick of width w has its origin at w / 2: a dilation by it reaches
    // (w - 1 - w / 2) pixels to the right of ink and w / 2 to its left, and
    // the erosion after it takes the same back, counting everything outside
    // the picture as no ink.
    const int left = gap / 2;
    const int right = gap - 1 - left;
    // Each row is its own: strips of rows are whitened beside each other.
    // The rows are taken from the picture detached once, before the strips.
    uchar* const bits = picture.bits();
    const qsizetype bytesPerLine = picture.bytesPerLine();
    inStrips(picture.height(), threads, [&](int firstRow, int endRow) {
        std::vector<std::pair<int, int>> dilated; // closed intervals
        for (int y = firstRow; y < endRow; ++y) {
            uchar* row = bits + qsizetype(y) * bytesPerLine;
            dilated.clear();
            for (int x = 0; x < width;) {
                if (row[x] >= level) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < width && row[x] < level)
                    ++x;
                const int from = std::max(0, start - left);
                const int to = std::min(width - 1, x - 1 + right);
                if (!dilated.empty() && from <= dilated.back().second + 1)
                    dilated.back().second = std::max(dilated.back().second, to);
                else
                    dilated.emplace_back(from, to);
            }
            for (const auto& [from, to] : dilated) {
                // The closing's run; the opening keeps it whole when it is long
                // enough and drops it otherwise.
                const int start = from + left;
                const int end = to - right;
                if (end - start + 1 >= length)
                    std::fill(row + start, row + end + 1, uchar(255));
            }
        }
    });
}

int pixelThreads()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

void inStrips(int rows, int threads, const std::function<void(int first, int end)>& step, int leastRows)
{
    if (rows <= 0)
        return;
    // More strips than threads, taken in turn by whichever thread is free:
    // a helper that a busy machine starts late leaves its share to the
    // others rather than holding up the caller.
    const int strips = threads <= 1 ? 1 : std::clamp(rows / std::max(1, leastRows), 1, 4 * threads);
    const auto first = [&](int strip) { return int(qint64(rows) * strip / strips); };
    std::vector<std::exception_ptr> thrown(static_cast<std::size_t>(strips));
    std::atomic_int next{0};
    const auto work = [&] {
        for (int strip = next++; strip < strips; strip = next++) {
            try {
                step(first(strip), first(strip + 1));
            } catch (...) {
                thrown[std::size_t(strip)] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    const int helperCount = std::min(threads, strips) - 1;
    helpers.reserve(std::size_t(std::max(0, helperCount)));
    for (int helper = 0; helper < helperCount; ++helper) {
        try {
            helpers.emplace_back([&work] {
                foundation::lowerCurrentThreadPriority();
                work();
            });
        } catch (const std::system_error&) {
            break; // the threads there are take its strips
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& exception : thrown) {
        if (exception)
            std::rethrow_exception(exception);
    }
}

void bothAtOnce(const std::function<void()>& first, const std::function<void()>& second, int threads)
{
    inStrips(
        2, std::min(threads, 2),
        [&](int from, int end) {
            if (from == 0)
                first();
            if (from <= 1 && end == 2)
                second();
        },
        1);
}

} // namespace qb::platform::recognition
