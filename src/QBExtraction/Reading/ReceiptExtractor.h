#pragma once

#include "ModelReading.h"
#include "TextReader.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Result.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace qb::extraction {

// The reading pipeline of one attachment: the text reader, the rule-based
// reader and, within a time limit, the language model, whose answer is kept
// only where the text bears it out.
//
// A value made for one reading; `read` and `extract` do not change it, so
// one value may serve several threads at once.
class ReceiptExtractor {
public:
    static constexpr std::chrono::milliseconds defaultModelTimeout{30'000};

    // How racing the model against its limit ended.
    struct ModelOutcome {
        enum class Kind { answered, gaveNoAnswer, timedOut };
        Kind kind = Kind::timedOut;
        core::ExtractedReceipt answer; // meaningful only when answered
    };

    core::RegionProfile region = core::RegionProfile::unitedStates;
    // Null: no model is asked and no note about it is written.
    std::shared_ptr<ModelReading> model;
    std::chrono::milliseconds modelTimeout = defaultModelTimeout;

    ReceiptExtractor(core::RegionProfile region, std::shared_ptr<ModelReading> model);

    // The reading of one file, judged against the present moment. Blocks the
    // calling thread (never the GUI thread). Fails only as the text reader
    // fails; `cancel` reaches the text reader, not the model, which is
    // bounded by `modelTimeout` alone.
    foundation::Result<core::ExtractedReceipt, TextReader::Failure>
    read(const QByteArray& bytes, bool isPDF, const std::atomic_bool* cancel = nullptr) const;
    // read() in its two stages. The first, the slow one, turns the file into
    // text rows and barcodes in the reader processes; it depends on the
    // file's bytes and the region's languages alone, so it may run well
    // before the second. The second reads the fields from that text, judged
    // against the present moment.
    foundation::Result<TextReader::Result, TextReader::Failure>
    readText(const QByteArray& bytes, bool isPDF, const std::atomic_bool* cancel = nullptr) const;
    core::ExtractedReceipt readFields(const TextReader::Result& text) const;

    // The rules and the model on given rows; never fails.
    core::ExtractedReceipt extract(const QStringList& rows, foundation::Date referenceDate) const;

    // Runs the model's read on a thread of its own and waits at most
    // `limit`; at the limit the model is told to stop and its later answer
    // is dropped.
    static ModelOutcome first(std::chrono::milliseconds limit, std::shared_ptr<ModelReading> model,
                              const QStringList& rows);

    // The rule-based result with the model's answer merged in.
    static core::ExtractedReceipt merge(const core::ExtractedReceipt& base, core::ExtractedReceipt answer,
                                        const QStringList& rows, foundation::Date referenceDate);
    // The share of Greek letters among all letters of the rows, 0 without
    // letters.
    static double greekShare(const QStringList& rows);
    // "yyyy-MM-dd" that falls between 5490 days before and 2 days after
    // `referenceDate`.
    static bool isPlausibleModelDate(QStringView text, foundation::Date referenceDate);
    // `second` is `first` with day and month exchanged (and they differ).
    static bool isSwappedDate(QStringView first, QStringView second);
    // Whether the year, month and day of a date text (its integer parts, as
    // isPlausibleModelDate takes them) name a real day: the calendar's date
    // of them reads back the same. "2025-02-30" and "2025-00-10" do not.
    static bool isCalendarDay(QStringView text);

    // The currency to store for a read code: a read "USD" in a library whose
    // base currency is another dollar stays "USD" only when the text says
    // "USD" or "US$".
    static QString currencyCode(const QString& readCode, const QString& baseCurrency,
                                QStringView recognizedText);
};

} // namespace qb::extraction
