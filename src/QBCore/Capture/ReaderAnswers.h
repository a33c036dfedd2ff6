#pragma once

#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"

#include <QString>
#include <QStringView>

#include <map>
#include <optional>

namespace qb::core {

// What applying a reading asks of the readers of file names and receipts,
// which live in a module above this one: the application answers through the
// readers themselves (ui::ExtractionAnswers), tests with answers of their own.
//
// Implementations hold no state that a call changes; the rules call them on
// the thread they run on.
class ReaderAnswers {
public:
    using FieldValues = std::map<ExtractedReceipt::Field, ExtractedReceipt::Value>;

    virtual ~ReaderAnswers() = default;

    // Whether a value read from the file's name replaces the reader's value
    // of the same field, as the person's file-name policy says, given all the
    // values the name gave.
    virtual bool fileNameWins(const FieldValues& fileNameValues,
                              const ExtractedReceipt::Value& readValue) const = 0;
    // The merchant words of a file name as written, read in the library's
    // region at the present moment; nothing when it holds none.
    virtual std::optional<QString> merchantOfFileName(const std::optional<QString>& fileName,
                                                      RegionProfile region) const = 0;
    // The currency code to store for a read code, given the receipt's
    // present code and the recognised text.
    virtual QString currencyCode(const QString& readCode, const QString& presentCode,
                                 QStringView recognizedText) const = 0;
};

} // namespace qb::core
