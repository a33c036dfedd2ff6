#include "Platform/Pdf/ContentScan.h"

// Use qpdf's standard smart pointers, without its legacy holder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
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

} // namespace

bool pageOneSetsInvisibleText(const QByteArray& data)
{
    if (data.isEmpty()) {
        return false;
    }
    std::vector<QPDFPageObjectHelper> pages;
    QPDF pdf;
    try {
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        // The document reads from `data` in place; it is not copied.
        pdf.processMemoryFile("attachment", data.constData(), static_cast<size_t>(data.size()));
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (...) {
        // Not a PDF, damaged beyond repair, or locked by a password.
        return false;
    }
    if (pages.empty()) {
        return false;
    }
    InvisibleTextWatcher watcher;
    try {
        pages.front().parseContents(&watcher);
    } catch (...) {
        // A stream that breaks off part way keeps what was read before the
        // break, as a scanner stopping at the damage would.
    }
    return watcher.found();
}

} // namespace qb::platform::pdf
