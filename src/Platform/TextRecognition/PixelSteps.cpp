#include "Platform/TextRecognition/PixelSteps.h"

#include <algorithm>
#include <vector>

namespace qb::platform::recognition {

void whitenLongRuns(QImage& picture, int level, int gap, int length)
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
    std::vector<std::pair<int, int>> dilated; // closed intervals
    for (int y = 0; y < picture.height(); ++y) {
        uchar* row = picture.scanLine(y);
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
}

} // namespace qb::platform::recognition
