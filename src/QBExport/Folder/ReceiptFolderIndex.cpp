#include "ReceiptFolderIndex.h"

#include "QBExport/Csv/CSVWriter.h"
#include "QBExport/Csv/ReceiptCSV.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace qb::exporting::ReceiptFolder {

namespace {

// Rows are written by this many threads at once when there are many: each
// row costs a few date conversions in the time zone and the escaping of its
// fields, which for a large library adds up.
constexpr qsizetype writingThreads = 4;
constexpr qsizetype rowsPerThread = 1000;

// The UTF-8 of the lines of rows [first, end).
QByteArray linesOf(const QList<ExportReceipt>& rows, qsizetype first, qsizetype end,
                   const QHash<QUuid, QStringList>& pathsByReceipt, const foundation::Calendar& calendar)
{
    QString text;
    for (qsizetype i = first; i < end; ++i) {
        QStringList line = ReceiptCSV::row(rows[i], {}, calendar, false);
        line.append(pathsByReceipt.value(rows[i].id).join(QStringLiteral("; ")));
        CSVWriter::appendRow(text, line, u',');
    }
    return text.toUtf8();
}

} // namespace

QByteArray indexData(const QList<ExportReceipt>& rows, const QHash<QUuid, QStringList>& pathsByReceipt,
                     const foundation::Calendar& calendar)
{
    QStringList header = ReceiptCSV::header({});
    header.append(QStringLiteral("Files"));
    QByteArray bytes = CSVWriter::data({header}, u',');

    const qsizetype parts = std::clamp<qsizetype>(rows.size() / rowsPerThread, 1, writingThreads);
    const qsizetype step = (rows.size() + parts - 1) / parts;
    std::vector<QByteArray> written(static_cast<std::size_t>(parts));
    std::vector<std::thread> helpers;
    const auto write = [&](qsizetype part) {
        const foundation::Calendar own = calendar;
        const qsizetype first = part * step;
        written[static_cast<std::size_t>(part)] =
            linesOf(rows, first, std::min(rows.size(), first + step), pathsByReceipt, own);
    };
    qsizetype part = 1;
    try {
        for (; part < parts; ++part)
            helpers.emplace_back(write, part);
    } catch (const std::system_error&) {
        // No thread to be had: the rest is written here.
    }
    write(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (qsizetype rest = part; rest < parts; ++rest)
        write(rest);

    qsizetype length = bytes.size();
    for (const QByteArray& piece : written)
        length += piece.size();
    bytes.reserve(length);
    for (const QByteArray& piece : written)
        bytes.append(piece);
    return bytes;
}

} // namespace qb::exporting::ReceiptFolder
