/*
 * Turns the receipts an agent's filter selects into one attached file, by two routes. JSON is made
 * from the open library's objects and answered before the command returns. CSV and workbooks are
 * read from the saved library on a worker, so pending edits are saved first and the answer comes
 * later. Bad arguments are thrown to the caller, while the worker's failures travel back as a
 * sentence in its result and become an error reply.
 */
#include "AgentExport.h"

#include "AgentFailure.h"
#include "AgentFilters.h"
#include "AgentReaders.h"
#include "AgentReading.h"
#include "AgentReceiptJSON.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/Records/ExportReader.h"
#include "QBExport/Workbook/ReceiptWorkbook.h"
#include "QBExport/Workbook/XLSXWorkbook.h"

#include "Platform/Foundation/Json.h"

#include <QCoreApplication>

namespace qb::ui::AgentCommands {

using agent::AgentReply;
using foundation::JsonValue;

namespace {

// An agent waits for its export: ahead of background readings.
constexpr int exportPriority = 1;

// What the worker hands back: the file's bytes and the receipts in it, or
// the sentence of its failure.
struct ExportedFile {
    // Meaningful only while `failure` is empty, which is the test the receiving side makes before
    // using them.
    QByteArray bytes;
    qsizetype count = 0;
    QString failure;
};

// Reads (and for workbooks builds) from the saved library, on a worker.
ExportedFile readFile(objectstore::ModelContainer& container, const core::ReceiptFilter& filter,
                      bool includesReview, bool workbook)
{
    ExportedFile result;
    // Both formats write their dates with this one Gregorian calendar, whichever calendar the
    // computer is set to.
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    exporting::ExportReader reader(container);
    auto set = reader.readFilter(filter, includesReview);
    // A failed read ends here with the reader's own description, so the branches below can rely on
    // `set` holding receipts.
    if (!set) {
        result.failure = set.error().description();
    } else if (!workbook) {
        // The CSV text needs the custom fields beside the receipts. Unlike the workbook, this
        // branch has no failure of its own.
        result.bytes = exporting::ReceiptCSV::makeText(set->receipts, set->customFields, calendar, false);
        result.count = set->receipts.size();
    } else {
        auto data = exporting::ReceiptWorkbook::build(*set, {false, calendar}).data();
        if (!data) {
            // The error is a variant. A workbook error is worded as too many rows for a sheet, and
            // the other kind as a file that is too large.
            result.failure =
                std::holds_alternative<exporting::XLSXWorkbook::Error>(data.error())
                    ? QStringLiteral("These receipts don't fit on one sheet of a workbook (at most "
                                     "1,048,576 rows). Ask for fewer at a time.")
                    : QStringLiteral("The workbook is too large for one file.");
        } else {
            result.bytes = std::move(*data);
            // Counts the receipts that were read, not the rows written, so the reply's figure
            // means the same in every format.
            result.count = set->receipts.size();
        }
    }
    return result;
}

} // namespace

void exportReceipts(const JsonValue& arguments, LibraryModel& model, const AgentAnswer& answer)
{
    // A missing format and an empty one both mean csv. The comparison is exact, so "CSV" in
    // capitals is refused.
    const std::optional<QString> formatText = typedString(arguments, u"format");
    const QString format = formatText && !formatText->isEmpty() ? *formatText : QStringLiteral("csv");
    if (format != u"csv" && format != u"json" && format != u"xlsx")
        throw AgentFailure{QStringLiteral("“format” can be: csv, json, xlsx. Not “%1”.").arg(format)};

    AgentReply reply;
    // Answered here and now from the model's own receipts, so no save is needed before it. If the
    // filter selects none, the file is an empty array and `exported` is 0.
    if (format == u"json") {
        JsonValue::Array objects;
        for (const auto& receipt : filteredReceipts(arguments, model))
            objects.push_back(receiptJSON(*receipt));
        // Taken before `objects` is moved into the JSON value below, after which its size could no
        // longer be relied on.
        const auto count = static_cast<long long>(objects.size());
        foundation::json::WriteOptions options;
        options.prettyPrinted = true;
        // Sorted keys give every receipt's fields the same order, so two exports can be compared
        // line by line.
        options.sortedKeys = true;
        options.escapesSlashes = false;
        reply.attachment =
            AgentReply::Attachment{QStringLiteral("Receipts.json"), QStringLiteral("application/json"),
                                   foundation::json::write(JsonValue(std::move(objects)), options)};
        reply.result =
            JsonValue::Object{{QStringLiteral("exported"), count}, {QStringLiteral("format"), format}};
        return answer(std::move(reply));
    }

    // Filters are parsed here, while the model is at hand. The worker gets only the resulting
    // filter and two flags, all copied, and never touches the arguments or the model.
    const core::ReceiptFilter filter = parseFilters(arguments, model);
    // The worker reads the saved library: the person's pending edits go first.
    (void)model.saveNow();
    const bool includesReview = includesNeedsReview(arguments, filter);
    const bool workbook = format == u"xlsx";
    // The read runs off the GUI thread; the answer follows it, whatever
    // happens to the window meanwhile (the reader holds the store itself).
    BackgroundWork::runInBackground(
        QCoreApplication::instance(), exportPriority,
        [container = model.container(), filter, includesReview, workbook] {
            return readFile(*container, filter, includesReview, workbook);
        },
        [answer, workbook, format](ExportedFile file) {
            // The command has long returned by now, so a failure is sent as an error reply instead
            // of being thrown.
            if (!file.failure.isEmpty())
                return answer(AgentReply::withError(file.failure));
            AgentReply reply;
            reply.attachment =
                workbook
                    ? AgentReply::Attachment{QStringLiteral("Receipts.xlsx"),
                                             QStringLiteral("application/"
                                                            "vnd.openxmlformats-officedocument.spreadsheetml."
                                                            "sheet"),
                                             std::move(file.bytes)}
                    : AgentReply::Attachment{QStringLiteral("Receipts.csv"), QStringLiteral("text/csv"),
                                             std::move(file.bytes)};
            // The result names the count and the format beside the attachment, with the same two
            // keys as the JSON route.
            reply.result = JsonValue::Object{{QStringLiteral("exported"), static_cast<long long>(file.count)},
                                             {QStringLiteral("format"), format}};
            answer(std::move(reply));
        });
}

} // namespace qb::ui::AgentCommands
