#pragma once

#include "QBCore/Capture/ReaderAnswers.h"
#include "QBExtraction/Reading/FileNameReading.h"

namespace qb::ui {

// The answers the application gives the rules of applying a reading: those
// of its readers of file names and receipts, under the file-name policy the
// reading began with. A value, copyable on purpose; any thread may use it.
class ExtractionAnswers final : public core::ReaderAnswers {
public:
    explicit ExtractionAnswers(extraction::FileNameReading::Policy policy);

    bool fileNameWins(const FieldValues& fileNameValues,
                      const core::ExtractedReceipt::Value& readValue) const override;
    std::optional<QString> merchantOfFileName(const std::optional<QString>& fileName,
                                              core::RegionProfile region) const override;
    QString currencyCode(const QString& readCode, const QString& presentCode,
                         QStringView recognizedText) const override;

private:
    extraction::FileNameReading::Policy policy_;
};

} // namespace qb::ui
