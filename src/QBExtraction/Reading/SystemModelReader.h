#pragma once

#include "GeneratedReceipt.h"
#include "ModelReading.h"

#include "Platform/LanguageModel/LanguageModel.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qb::extraction {

// The model reader: asks a language model to fill in a GeneratedReceipt
// from a receipt's text rows, and keeps the values of the right form with
// confidence 0.7 and source `model`. It does not judge them against the
// text; the reading pipeline does.
//
// Holds no state of its own: each reading is one stand-alone request.
// Thread-safe.
class SystemModelReader final : public ModelReading {
public:
    // The instructions of every request.
    static const QString readingInstructions;

    // Shares `model` with its other users.
    explicit SystemModelReader(
        std::shared_ptr<languagemodel::LanguageModel> model = languagemodel::LanguageModel::systemDefault());

    bool isAvailable() const override;
    // Nothing, without asking the model, when it is unavailable; nothing
    // when it fails, is cancelled or answers in a form that is not a
    // GeneratedReceipt. An answer with no usable value is an
    // ExtractedReceipt without fields.
    std::optional<core::ExtractedReceipt> read(const QStringList& rows,
                                               const std::atomic_bool& cancel) override;
    // Gets the model ready for a first reading, when it is available.
    void prewarm();

    // The rows that go into the prompt: a text of more than 4000 characters
    // (joined with line feeds) on more than 65 rows keeps its first 25 rows,
    // a row "…" and its last 40 rows; any other is sent whole.
    static QStringList trimmedLines(const QStringList& rows);
    // The values of the right form, each with confidence 0.7 and source
    // `model`; tax ID, document number and currency are never set.
    static core::ExtractedReceipt convert(const GeneratedReceipt& generated);

private:
    std::shared_ptr<languagemodel::LanguageModel> model_;
};

} // namespace qb::extraction
