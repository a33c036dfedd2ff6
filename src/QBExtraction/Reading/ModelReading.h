#pragma once

#include "QBCore/Model/ExtractedReceipt.h"

#include <QStringList>

#include <atomic>
#include <optional>

namespace qb::extraction {

// A language-model reader of a receipt's text rows. The reading pipeline
// depends on this interface only.
class ModelReading {
public:
    virtual ~ModelReading() = default;

    // True when the model can answer now.
    virtual bool isAvailable() const = 0;
    // The model's values (confidence 0.7, source `model`), or nothing when
    // it gave no usable answer; errors are nothing, never thrown. Blocks the
    // calling thread; returns soon after `cancel` becomes true. Called from
    // any thread; must be thread-safe.
    virtual std::optional<core::ExtractedReceipt> read(const QStringList& rows, const std::atomic_bool& cancel) = 0;
};

} // namespace qb::extraction
