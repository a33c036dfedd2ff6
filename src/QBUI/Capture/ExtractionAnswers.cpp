/*
 * Answers questions that come up while a reading is applied to a receipt by passing them to the
 * extraction library's readers. The file-name policy is fixed at construction, so one object keeps
 * judging by the same policy.
 */
#include "ExtractionAnswers.h"

#include "QBExtraction/Reading/ReceiptExtractor.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

namespace qb::ui {

ExtractionAnswers::ExtractionAnswers(extraction::FileNameReading::Policy policy)
    : policy_(policy)
{}

bool ExtractionAnswers::fileNameWins(const FieldValues& fileNameValues,
                                     const core::ExtractedReceipt::Value& readValue) const
{
    return extraction::FileNameReading::shouldApply(fileNameValues, readValue, policy_);
}

std::optional<QString> ExtractionAnswers::merchantOfFileName(const std::optional<QString>& fileName,
                                                             core::RegionProfile region) const
{
    // The flag is true for regions other than the United States. The reader gets today's date and
    // the Gregorian form of the current calendar, so the result can depend on the day of the call.
    return extraction::FileNameReading::read(fileName, region != core::RegionProfile::unitedStates,
                                             foundation::Date::now(),
                                             foundation::Calendar::current().gregorianEquivalent());
}

QString ExtractionAnswers::currencyCode(const QString& readCode, const QString& presentCode,
                                        QStringView recognizedText) const
{
    return extraction::ReceiptExtractor::currencyCode(readCode, presentCode, recognizedText);
}

} // namespace qb::ui
