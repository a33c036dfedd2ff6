/*
 * Sends a document to reader processes through a ReaderPool and turns their replies into rows, a
 * source and barcode payloads. A PDF is first asked for its text layer; if it has one, those rows
 * are the answer, enriched by recognition only when that is already warm. An image, or a PDF
 * without a text layer, waits for the warm-up and is then recognised. Nothing is kept between
 * calls: the public read() hands the shared pool and warm-up to the overload that does the work.
 */
#include "TextReader.h"

#include "ReaderPool.h"
#include "ReaderRequests.h"
#include "RecognitionWarmup.h"

#include "Platform/TextRecognition/TextRecognizer.h"

namespace qb::extraction {

namespace {

using Clock = ReaderPool::Clock;
using Failure = TextReader::Failure;
using namespace std::chrono_literals;

// The reader process keeps its own deadline; this margin lets it answer
// "timed out" itself before the pool ends it.
constexpr auto answerMargin = 2s;

// Only the failed kind carries its message on; a time-out or a cancellation is told by its kind
// alone.
Failure failureOf(const ReaderCallError& error)
{
    switch (error.kind) {
    case ReaderCallError::Kind::timedOut:
        return {Failure::Kind::timedOut, {}};
    case ReaderCallError::Kind::cancelled:
        return {Failure::Kind::cancelled, {}};
    case ReaderCallError::Kind::failed:
        break;
    }
    // A reader that crashed or could not start read nothing from the file.
    return {Failure::Kind::unreadable, error.message};
}

std::chrono::milliseconds timeLeft(Clock::time_point deadline)
{
    // Clamped at zero, so a deadline passed 300 ms ago gives 0 ms and not a negative time-out.
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

} // namespace

foundation::Result<TextReader::Result, Failure> TextReader::read(const QByteArray& bytes, bool isPDF,
                                                                 std::chrono::milliseconds timeout,
                                                                 const std::atomic_bool* cancel,
                                                                 const QString& languages)
{
    return read(ReaderPool::shared(), RecognitionWarmup::shared(), bytes, isPDF, timeout, cancel, languages);
}

QString TextReader::languagesFor(core::RegionProfile region, const QLocale& locale)
{
    // The region's language goes before the locale's: Greece with a Spanish locale gives "el",
    // "es". The other two regions add none of their own.
    QStringList codes;
    switch (region) {
    case core::RegionProfile::greece:
        codes.append(QStringLiteral("el"));
        break;
    case core::RegionProfile::spain:
        codes.append(QStringLiteral("es"));
        break;
    case core::RegionProfile::unitedStates:
    case core::RegionProfile::generic:
        break;
    }
    // The C locale and AnyLanguage name no real language, so they add no code.
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        codes.append(QLocale::languageToCode(locale.language(), QLocale::ISO639Part1));
    return platform::recognition::TextRecognizer::languagesFor(codes);
}

foundation::Result<TextReader::Result, Failure> TextReader::read(ReaderPool& pool, RecognitionWarmup& warmup,
                                                                 const QByteArray& bytes, bool isPDF,
                                                                 std::chrono::milliseconds timeout,
                                                                 const std::atomic_bool* cancel,
                                                                 const QString& requestedLanguages)
{
    // The generic region adds no language, which leaves the choice to the system locale.
    const QString languages =
        requestedLanguages.isEmpty() ? languagesFor(core::RegionProfile::generic) : requestedLanguages;
    if (isPDF) {
        // One time-out covers the text-layer road whole, enrichment included.
        const Clock::time_point deadline = Clock::now() + timeout;
        auto answer = pool.call(ReaderRequests::textLayer(bytes), deadline, cancel);
        if (!answer.ok() && answer.error().kind != ReaderCallError::Kind::failed)
            return failureOf(answer.error());
        // A reader that crashed on the text layer says something about the
        // file; recognition would open it with the same parser.
        const auto layer = answer.ok() ? ReaderRequests::decodeTextLayer(*answer) : std::nullopt;
        // `layer` is an optional within an optional. The outer one is empty when the call failed
        // or its answer could not be decoded, and both end the read here.
        if (!layer) {
            const QString why =
                answer.ok() ? QStringLiteral("the reader process gave no answer") : answer.error().message;
            qCWarning(lcTextRecognition, "reading a PDF's text layer failed: %s", qUtf8Printable(why));
            return Failure{Failure::Kind::unreadable,
                           QStringLiteral("reading the text layer failed: ") + why};
        }
        // The inner optional is empty when the PDF has no text layer; control then falls through
        // to recognition below.
        if (*layer) {
            const Result plain{**layer, core::ExtractedReceipt::Source::pdfText, {}};
            // Does not wait for the warm-up: the rows are already in hand, and only the extras
            // would be gained.
            if (!warmup.isReady())
                return plain;
            // The process gets what the text layer left over. Of 60 s with 5 s used, it has about
            // 55 s, and the pool waits about 57 s.
            auto enriched =
                pool.callWarm(ReaderRequests::enrich(bytes, **layer, timeLeft(deadline), languages),
                              timeLeft(deadline) + answerMargin, cancel);
            // Once the text layer is read, only cancellation can still fail the call; a time-out
            // or a crash falls back to `plain`.
            if (!enriched.ok()) {
                if (enriched.error().kind == ReaderCallError::Kind::cancelled)
                    return failureOf(enriched.error());
                // The text layer stands without it; a crash is still worth knowing of.
                if (enriched.error().kind == ReaderCallError::Kind::failed)
                    qCWarning(lcTextRecognition, "recognising a text PDF's first page failed: %s",
                              qUtf8Printable(enriched.error().message));
                return plain;
            }
            const auto decoded = ReaderRequests::decodeText(*enriched);
            // An undecodable reply and a reply that reports an error both fall back to the text
            // layer.
            return decoded && decoded->ok() ? decoded->value() : plain;
        }
    }

    // The deadline of the text-layer road plays no part from here on: a PDF that spent 5 s finding
    // no text layer still gets the full `timeout` for recognition.
    if (!warmup.warmUp(cancel))
        return Failure{Failure::Kind::cancelled, {}};
    // Counted from the moment the process that reads is warm.
    auto answer = pool.callWarm(ReaderRequests::readContents(bytes, isPDF, timeout, languages),
                                timeout + answerMargin, cancel);
    if (!answer.ok())
        return failureOf(answer.error());
    auto decoded = ReaderRequests::decodeText(*answer);
    if (!decoded)
        return Failure{Failure::Kind::unreadable, QStringLiteral("the reader process gave no answer")};
    // The decoded reply may itself be a failure reported by the reader process; it is passed on
    // unchanged.
    return *decoded;
}

void TextReader::prewarm()
{
    // The same shared warm-up that the public read() consults, started here without a cancel flag.
    RecognitionWarmup::shared().warmUp();
}

} // namespace qb::extraction
