#include "ReaderRequests.h"

#include "TextReaderContents.h"

#include <QDataStream>
#include <QIODevice>

namespace qb::extraction::ReaderRequests {

namespace {

enum class Op : quint8 { textLayer = 1, enrich = 2, readContents = 3, warmUp = 4 };

constexpr quint32 magic = 0x51425244; // "QBRD"

QDataStream& begin(QDataStream& out, Op op)
{
    out.setVersion(QDataStream::Qt_6_4);
    out << magic << quint8(op);
    return out;
}

TextReaderContents::Deadline deadlineIn(qint64 milliseconds)
{
    return {TextReaderContents::Clock::now() + std::chrono::milliseconds(std::max<qint64>(0, milliseconds)),
            nullptr};
}

QByteArray encodeText(const TextResult& result)
{
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << magic;
    if (result.ok()) {
        out << quint8(0) << result->rows << quint8(result->source) << result->qrPayloads;
    } else {
        out << quint8(1) << quint8(result.error().kind) << result.error().message;
    }
    return answer;
}

} // namespace

QByteArray textLayer(const QByteArray& bytes)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::textLayer) << bytes;
    return request;
}

QByteArray enrich(const QByteArray& bytes, const QStringList& rows, std::chrono::milliseconds timeLeft)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::enrich) << bytes << rows << qint64(timeLeft.count());
    return request;
}

QByteArray readContents(const QByteArray& bytes, bool isPDF, std::chrono::milliseconds timeLeft)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::readContents) << bytes << isPDF << qint64(timeLeft.count());
    return request;
}

QByteArray warmUp(std::chrono::milliseconds timeLeft)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::warmUp) << qint64(timeLeft.count());
    return request;
}

std::optional<std::optional<QStringList>> decodeTextLayer(const QByteArray& answer)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    quint8 found = 0;
    QStringList rows;
    in >> mark >> found;
    if (found)
        in >> rows;
    if (in.status() != QDataStream::Ok || mark != magic)
        return std::nullopt;
    if (!found)
        return std::optional<QStringList>();
    return std::optional<QStringList>(std::move(rows));
}

std::optional<TextResult> decodeText(const QByteArray& answer)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    quint8 failed = 0;
    in >> mark >> failed;
    if (in.status() != QDataStream::Ok || mark != magic)
        return std::nullopt;
    if (failed) {
        quint8 kind = 0;
        QString message;
        in >> kind >> message;
        if (in.status() != QDataStream::Ok || kind > quint8(TextReader::Failure::Kind::cancelled))
            return std::nullopt;
        return TextResult(TextReader::Failure{TextReader::Failure::Kind(kind), message});
    }
    TextReader::Result result;
    quint8 source = 0;
    in >> result.rows >> source >> result.qrPayloads;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    using S = core::ExtractedReceipt::Source;
    if (source != quint8(S::pdfText) && source != quint8(S::ocr))
        return std::nullopt;
    result.source = S(source);
    return TextResult(std::move(result));
}

QByteArray handle(const QByteArray& request)
{
    QDataStream in(request);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    quint8 op = 0;
    in >> mark >> op;
    if (in.status() != QDataStream::Ok || mark != magic)
        return {};
    QByteArray bytes;
    switch (Op(op)) {
    case Op::textLayer: {
        in >> bytes;
        if (in.status() != QDataStream::Ok)
            return {};
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        const auto rows = TextReaderContents::textLayerTest(bytes);
        out << magic << quint8(rows ? 1 : 0);
        if (rows)
            out << *rows;
        return answer;
    }
    case Op::enrich: {
        QStringList rows;
        qint64 timeLeft = 0;
        in >> bytes >> rows >> timeLeft;
        if (in.status() != QDataStream::Ok)
            return {};
        return encodeText(TextReaderContents::enrichTextLayer(bytes, rows, deadlineIn(timeLeft)));
    }
    case Op::readContents: {
        bool isPDF = false;
        qint64 timeLeft = 0;
        in >> bytes >> isPDF >> timeLeft;
        if (in.status() != QDataStream::Ok)
            return {};
        return encodeText(TextReaderContents::readContents(bytes, isPDF, false, deadlineIn(timeLeft)));
    }
    case Op::warmUp: {
        qint64 timeLeft = 0;
        in >> timeLeft;
        if (in.status() != QDataStream::Ok)
            return {};
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << magic << quint8(TextReaderContents::recognizeSample(deadlineIn(timeLeft)) ? 1 : 0);
        return answer;
    }
    }
    return {};
}

} // namespace qb::extraction::ReaderRequests
