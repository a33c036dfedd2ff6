#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <map>
#include <optional>

// The receipt details that the Paperless application writes into the
// keywords of the PDF files it exports: "key=value" pairs separated by commas
// ("vendor=Hardware Store, amount=1,234.56, date=2024/03/07"). The vendor,
// amount, date and tax become field values with the source `documentDetails`;
// category and notes are kept as written.
//
// Functions without state; any thread may call them, and nothing here throws. Texts
// are read with their control characters removed (line breaks and tabs
// become spaces), so no value carries one.
namespace qb::extraction::PaperlessKeywords {

// The confidence of every value read from keywords.
inline constexpr double confidence = 0.97;

// What the keywords of one document say. A value, copyable on purpose.
struct Details {
    // At most merchant, date, total and tax.
    std::map<core::ExtractedReceipt::Field, core::ExtractedReceipt::Value> fields;
    // The values of the keys "category" and "notes".
    std::optional<QString> category;
    std::optional<QString> notes;

    bool isEmpty() const { return fields.empty() && !category && !notes; }
    friend bool operator==(const Details&, const Details&) = default;
};

// The details of the keywords entry of a PDF's document information. Empty
// details when the bytes are no PDF (or one that cannot be opened) or have no
// keywords. `referenceDate` is the present moment and `calendar` the
// person's Gregorian calendar; dates are read month first for the United
// States and day first elsewhere.
//
// The document is opened in a reader process of the application's pool
// (ReaderPool::shared()); one that fails, crashes or passes `timeout` gives
// empty details. Blocks for up to `timeout`: call it off the GUI thread.
Details details(const QByteArray& pdfBytes, core::RegionProfile region, foundation::Date referenceDate,
                const foundation::Calendar& calendar,
                std::chrono::milliseconds timeout = std::chrono::seconds(15));

// The details of keyword texts, each a list of "key=value" pairs; a document
// whose keywords entry is one text gives a list of that one text. Keys are
// compared lower-cased and the first occurrence of a key wins across all
// texts. Empty details unless one of "vendor", "amount" and "date" is
// present; a value that is no date or amount gives no field, and a tax of
// zero is not recorded.
Details parse(const QStringList& keywords, core::RegionProfile region, foundation::Date referenceDate,
              const foundation::Calendar& calendar);

// An amount as Paperless writes it: what FileNameReading::amount reads
// (spaces removed), else a whole number with optional comma thousands and an
// optional minus or currency sign around it ("42", "-1,200", "$42").
std::optional<foundation::Decimal> amount(QStringView text);

} // namespace qb::extraction::PaperlessKeywords
