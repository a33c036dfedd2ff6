#include "TextReader.h"

#include "ReaderPool.h"
#include "ReaderRequests.h"
#include "RecognitionWarmup.h"

namespace qb::extraction {

namespace {

using Clock = ReaderPool::Clock;
using Failure = TextReader::Failure;
using namespace std::chrono_literals;

// The reader process keeps its own deadline; this margin lets it answer
// "timed out" itself before the pool ends it.
constexpr auto answerMargin = 2s;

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
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

} // namespace

foundation::Result<TextReader::Result, Failure> TextReader::read(const QByteArray& bytes, bool isPDF,
                                                                 std::chrono::milliseconds timeout,
                                                                 const std::atomic_bool* cancel)
{
    ReaderPool& pool = ReaderPool::shared();
    if (isPDF) {
        // One time-out covers the text-layer road whole, enrichment included.
        const Clock::time_point deadline = Clock::now() + timeout;
        auto answer = pool.call(ReaderRequests::textLayer(bytes), deadline, cancel);
        if (!answer.ok() && answer.error().kind != ReaderCallError::Kind::failed)
            return failureOf(answer.error());
        const auto layer = answer.ok() ? ReaderRequests::decodeTextLayer(*answer) : std::nullopt;
        if (layer && *layer) {
            const Result plain{**layer, core::ExtractedReceipt::Source::pdfText, {}};
            if (!RecognitionWarmup::shared().isReady())
                return plain;
            auto enriched = pool.call(ReaderRequests::enrich(bytes, **layer, timeLeft(deadline)),
                                      deadline + answerMargin, cancel);
            if (!enriched.ok()) {
                if (enriched.error().kind == ReaderCallError::Kind::cancelled)
                    return failureOf(enriched.error());
                return plain;
            }
            const auto decoded = ReaderRequests::decodeText(*enriched);
            return decoded && decoded->ok() ? decoded->value() : plain;
        }
    }

    if (!RecognitionWarmup::shared().warmUp(cancel))
        return Failure{Failure::Kind::cancelled, {}};
    // Counted from the end of the warm-up.
    const Clock::time_point deadline = Clock::now() + timeout;
    auto answer =
        pool.call(ReaderRequests::readContents(bytes, isPDF, timeout), deadline + answerMargin, cancel);
    if (!answer.ok())
        return failureOf(answer.error());
    auto decoded = ReaderRequests::decodeText(*answer);
    if (!decoded)
        return Failure{Failure::Kind::unreadable, QStringLiteral("the reader process gave no answer")};
    return *decoded;
}

void TextReader::prewarm()
{
    RecognitionWarmup::shared().warmUp();
}

} // namespace qb::extraction
