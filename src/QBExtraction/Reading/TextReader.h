#pragma once

#include "Platform/Foundation/Result.h"
#include "QBCore/Model/ExtractedReceipt.h"

#include "QBCore/Model/RegionProfile.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace qb::extraction {

class ReaderPool;
class RecognitionWarmup;

// The first stage of reading a receipt: the text of a PDF or an image as rows
// from top to bottom, where it came from, and the payloads of its barcodes.
//
// A text PDF is read from its text layer (page 1 also recognised for logo
// text and barcodes once recognition is warm); photos and scans are
// recognised. The parsing happens in reader processes, so bad input costs a
// process, never the application.
class TextReader {
public:
    struct Result {
        QStringList rows;
        core::ExtractedReceipt::Source source = core::ExtractedReceipt::Source::ocr; // pdfText or ocr
        QStringList qrPayloads;

        friend bool operator==(const Result&, const Result&) = default;
    };

    // timedOut and unreadable are the reader's own errors; a failing
    // recognition engine and the caller's cancellation are passed on.
    struct Failure {
        enum class Kind { timedOut, unreadable, recognitionFailed, cancelled };
        Kind kind = Kind::unreadable;
        QString message;

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    static constexpr std::chrono::milliseconds defaultTimeout{60'000};

    // Blocks the calling thread (never the GUI thread). The time-out covers
    // the text-layer road whole, but not the loading of recognition in the
    // process that reads; on the recognition road it is counted from the end
    // of the warm-up and that loading. A reader process that fails on the
    // text layer fails the read (`unreadable`, saying how), logged; it is
    // not left to recognition. `cancel`, when set by another thread, ends
    // the read promptly with `cancelled`.
    // `languages` are the recognition languages (see languagesFor); empty
    // means those of the person's locale.
    static foundation::Result<Result, Failure> read(const QByteArray& bytes, bool isPDF,
                                                    std::chrono::milliseconds timeout = defaultTimeout,
                                                    const std::atomic_bool* cancel = nullptr,
                                                    const QString& languages = {});

    // The same, read by `pool` with `warmup` telling whether recognition is
    // warm; read() uses the application's own two.
    static foundation::Result<Result, Failure>
    read(ReaderPool& pool, RecognitionWarmup& warmup, const QByteArray& bytes, bool isPDF,
         std::chrono::milliseconds timeout, const std::atomic_bool* cancel, const QString& languages = {});

    // English, the language of the library's region and that of `locale`,
    // each where recognition data for it is installed: "eng+ell".
    static QString languagesFor(core::RegionProfile region, const QLocale& locale = QLocale::system());

    // Starts the warm-up of text recognition and waits for it.
    static void prewarm();
};

} // namespace qb::extraction
