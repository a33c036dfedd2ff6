#pragma once

// What the benchmarks of whole libraries share: attachment sizes as a
// library holds them, and flushing a folder's file system outside the time
// taken.

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace qb::bench {

inline void flushFileSystem(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// `count` sizes as a library holds them: mostly scanned pages and e-mailed
// PDFs of a few dozen to a few hundred KB, some phone photos of a few MB, now
// and then a long PDF; scaled to about `totalBytes` in all, each above what
// the store keeps inside a row.
inline std::vector<qsizetype> attachmentSizes(std::mt19937_64& rng, int count, qint64 totalBytes)
{
    constexpr double kSmallest = 40.0 * 1024;
    std::lognormal_distribution<double> spread(std::log(55.0 * 1024), 1.0);
    std::vector<double> raw(static_cast<std::size_t>(count));
    double sum = 0;
    for (double& size : raw) {
        size = std::clamp(spread(rng), kSmallest, 12.0 * 1024 * 1024);
        sum += size;
    }
    std::vector<qsizetype> sizes;
    sizes.reserve(raw.size());
    for (const double size : raw)
        sizes.push_back(static_cast<qsizetype>(std::max(kSmallest, size * double(totalBytes) / sum)));
    return sizes;
}

} // namespace qb::bench
