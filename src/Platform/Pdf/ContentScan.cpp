#include "Platform/Pdf/ContentScan.h"

// Use qpdf's standard smart pointers, without its legacy holder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cctype>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qb::platform::pdf {

namespace {

// Watches the operators of one content stream for "Tr" whose last operand is
// the integer 3. Operands are collected until the operator that consumes them.
class InvisibleTextWatcher final : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle object, size_t, size_t) override
    {
        if (!object.isOperator()) {
            lastOperand_ = object;
            hasOperand_ = true;
            return;
        }
        if (object.getOperatorValue() == "Tr" && hasOperand_ && lastOperand_.isInteger() &&
            lastOperand_.getIntValue() == 3) {
            found_ = true;
        }
        hasOperand_ = false;
    }

    void handleEOF() override {}

    bool found() const { return found_; }

private:
    QPDFObjectHandle lastOperand_;
    bool hasOperand_ = false;
    bool found_ = false;
};

// The bytes of the strings in one content stream: literal strings with
// their nesting and escapes, hexadecimal strings at two digits a byte;
// comments and dictionaries are passed over.
qint64 stringBytes(const unsigned char* data, size_t size)
{
    qint64 count = 0;
    size_t i = 0;
    while (i < size) {
        const unsigned char c = data[i];
        if (c == '%') {
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
        } else if (c == '(') {
            int depth = 1;
            ++i;
            while (i < size && depth > 0) {
                if (data[i] == '\\') {
                    i += 2;
                    ++count;
                    continue;
                }
                if (data[i] == '(')
                    ++depth;
                else if (data[i] == ')' && --depth == 0)
                    break;
                ++count;
                ++i;
            }
            ++i;
        } else if (c == '<' && i + 1 < size && data[i + 1] == '<') {
            i += 2;
        } else if (c == '<') {
            qint64 digits = 0;
            ++i;
            while (i < size && data[i] != '>') {
                if (std::isxdigit(data[i]))
                    ++digits;
                ++i;
            }
            count += (digits + 1) / 2;
            ++i;
        } else {
            ++i;
        }
    }
    return count;
}

// The string bytes of `stream`, once per page: `counted` holds the streams
// already seen.
qint64 streamTextSize(QPDFObjectHandle stream, std::set<QPDFObjGen>& counted)
{
    if (!stream.isStream() || !counted.insert(stream.getObjGen()).second)
        return 0;
    try {
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        return data ? stringBytes(data->getBuffer(), data->getSize()) : 0;
    } catch (...) {
        return 0;
    }
}

qint64 pageTextSize(QPDFPageObjectHelper& page)
{
    std::set<QPDFObjGen> counted;
    qint64 size = 0;
    try {
        for (QPDFObjectHandle& content : page.getPageContents())
            size += streamTextSize(content, counted);
        page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, const std::string&) {
            size += streamTextSize(form, counted);
        });
        for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
            QPDFObjectHandle appearances = annotation.getAppearanceDictionary();
            if (!appearances.isDictionary())
                continue;
            QPDFObjectHandle appearance = appearances.getKey("/N");
            if (appearance.isDictionary()) {
                for (auto& [state, stream] : appearance.ditems())
                    size += streamTextSize(stream, counted);
            } else {
                size += streamTextSize(appearance, counted);
            }
        }
    } catch (...) {
        // What was counted before the damage stands.
    }
    return size;
}

// Finds where page content may be cut once its strings pass a number of
// bytes: after the text-showing operator that passes it, with what must
// follow to close the text objects and saved states still open there.
class TextCutFinder final : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit TextCutFinder(qint64 limit)
        : limit_(limit)
    {}

    void handleObject(QPDFObjectHandle object, size_t offset, size_t length) override
    {
        if (object.isString()) {
            bytes_ += qint64(object.getStringValue().size());
            return;
        }
        if (!object.isOperator())
            return;
        const std::string op = object.getOperatorValue();
        if (op == "BT")
            inText_ = true;
        else if (op == "ET")
            inText_ = false;
        else if (op == "q")
            ++saved_;
        else if (op == "Q" && saved_ > 0)
            --saved_;
        else if (bytes_ > limit_ && (op == "Tj" || op == "TJ" || op == "'" || op == "\""))
            found(offset + length);
    }

    void handleEOF() override {}

    std::optional<size_t> cut;
    std::string closing;

private:
    void found(size_t at)
    {
        cut = at;
        closing = inText_ ? "\nET" : "";
        for (int i = 0; i < saved_; ++i)
            closing += "\nQ";
        closing += "\n";
        terminateParsing();
    }

    qint64 limit_;
    qint64 bytes_ = 0;
    bool inText_ = false;
    int saved_ = 0;
};

// Opens `data` in `pdf`, reading it in place (not copied), and gives its
// pages; nothing for bytes that are no PDF, are damaged beyond repair or
// locked by a password.
std::optional<std::vector<QPDFPageObjectHelper>> openPages(QPDF& pdf, const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    try {
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        pdf.processMemoryFile("attachment", data.constData(), static_cast<size_t>(data.size()));
        return QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QList<qint64>> pageTextSizes(const QByteArray& data)
{
    QPDF pdf;
    std::optional<std::vector<QPDFPageObjectHelper>> pages = openPages(pdf, data);
    if (!pages)
        return std::nullopt;
    QList<qint64> sizes;
    sizes.reserve(static_cast<qsizetype>(pages->size()));
    for (QPDFPageObjectHelper& page : *pages)
        sizes.append(pageTextSize(page));
    return sizes;
}

bool pageOneSetsInvisibleText(const QByteArray& data)
{
    QPDF pdf;
    std::optional<std::vector<QPDFPageObjectHelper>> pages = openPages(pdf, data);
    if (!pages || pages->empty())
        return false;
    InvisibleTextWatcher watcher;
    try {
        pages->front().parseContents(&watcher);
    } catch (...) {
        // A stream that breaks off part way keeps what was read before the
        // break, as a scanner stopping at the damage would.
    }
    return watcher.found();
}

std::optional<QByteArray> withPageOneCut(const QByteArray& data, qint64 textBytes)
{
    QPDF pdf;
    std::optional<std::vector<QPDFPageObjectHelper>> pages = openPages(pdf, data);
    if (!pages || pages->empty())
        return std::nullopt;
    try {
        std::string content;
        for (QPDFObjectHandle& stream : pages->front().getPageContents()) {
            if (!stream.isStream())
                continue;
            const std::shared_ptr<Buffer> part = stream.getStreamData(qpdf_dl_generalized);
            if (part)
                content.append(reinterpret_cast<const char*>(part->getBuffer()), part->getSize());
            content += '\n';
        }
        TextCutFinder finder(textBytes);
        QPDFObjectHandle::parseContentStream(QPDFObjectHandle::newStream(&pdf, content), &finder);
        if (!finder.cut)
            return data;
        QPDFObjectHandle cutContent =
            QPDFObjectHandle::newStream(&pdf, content.substr(0, *finder.cut) + finder.closing);
        pages->front().getObjectHandle().replaceKey("/Contents", cutContent);
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(written->getBuffer()), qsizetype(written->getSize()));
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qb::platform::pdf
