#include "Platform/Pdf/PdfComposer.h"

// Use qpdf's standard smart pointers, without its legacy holder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QHash>
#include <QImageWriter>

#include <map>
#include <string>
#include <vector>

namespace qb::platform::pdf {

namespace {

// "1.4" before "1.7" before "2.0".
bool versionBefore(const std::string& a, const std::string& b)
{
    return QByteArray::fromStdString(a).toDouble() < QByteArray::fromStdString(b).toDouble();
}

double width(const QPDFObjectHandle::Rectangle& box)
{
    return box.urx - box.llx;
}

double height(const QPDFObjectHandle::Rectangle& box)
{
    return box.ury - box.lly;
}

// The quarter turns a page is shown with: 0, 90, 180 or 270; any other
// setting is no turn.
int quarterTurn(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (!rotate.isInteger())
        return 0;
    const long long degrees = ((rotate.getIntValue() % 360) + 360) % 360;
    return degrees % 90 == 0 ? static_cast<int>(degrees) : 0;
}

// From the form's space (the crop box `box`) to the page: turned clockwise
// by `turn`, scaled by `s`, its lower left corner at (x0, y0).
QPDFMatrix placing(const QPDFObjectHandle::Rectangle& box, int turn, double s, double x0, double y0)
{
    const double w = width(box);
    const double h = height(box);
    switch (turn) {
    case 90:
        return QPDFMatrix(0, -s, s, 0, x0 - s * box.lly, y0 + s * (w + box.llx));
    case 180:
        return QPDFMatrix(-s, 0, 0, -s, x0 + s * (w + box.llx), y0 + s * (h + box.lly));
    case 270:
        return QPDFMatrix(0, s, -s, 0, x0 + s * (h + box.lly), y0 - s * box.llx);
    default:
        return QPDFMatrix(s, 0, 0, s, x0 - s * box.llx, y0 - s * box.lly);
    }
}

} // namespace

struct PdfComposer::Impl {
    // The document's bytes: the document reads its objects from them as
    // they are needed, so they live as long as it does.
    QByteArray bytes;
    QPDF document;
    std::vector<QPDFPageObjectHelper> pages;
    std::string version;
    int names = 0;

    // What a page gets: its own resources with the placed objects, and the
    // drawing that places them, added after its own.
    struct Additions {
        QPDFObjectHandle xobjects;
        std::string content;
    };
    std::map<int, Additions> additions;

    // The page's own table of objects, made on first use: pages may share
    // one, and what one page places is its own.
    Additions& additionsFor(int target)
    {
        auto found = additions.find(target);
        if (found != additions.end())
            return found->second;
        QPDFPageObjectHelper& page = pages[static_cast<size_t>(target)];
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        page.getObjectHandle().replaceKey("/Resources", resources);
        return additions.emplace(target, Additions{xobjects, std::string()}).first->second;
    }

    // Adds `object` under a new name and draws it through `matrix`.
    void draw(int target, const QPDFObjectHandle& object, const QPDFMatrix& matrix)
    {
        Additions& added = additionsFor(target);
        std::string name;
        do {
            name = "/TwPlaced" + std::to_string(++names);
        } while (added.xobjects.hasKey(name));
        added.xobjects.replaceKey(name, object);
        added.content += "q\n" + matrix.unparse() + " cm\n" + name + " Do\nQ\n";
    }

    // The page's height and the lower left of its media box: frames are
    // measured from its top left corner.
    QPDFObjectHandle::Rectangle mediaBox(int target)
    {
        return pages[static_cast<size_t>(target)].getMediaBox(false).getArrayAsRectangle();
    }

    bool hasPage(int index) const { return index >= 0 && static_cast<size_t>(index) < pages.size(); }

    void noteVersion(const std::string& other)
    {
        if (versionBefore(version, other))
            version = other;
    }
};

PdfComposer::PdfComposer()
    : d_(std::make_unique<Impl>())
{}

PdfComposer::~PdfComposer() = default;

std::unique_ptr<PdfComposer> PdfComposer::open(const QByteArray& document)
{
    if (document.isEmpty())
        return nullptr;
    std::unique_ptr<PdfComposer> composer(new PdfComposer());
    try {
        QPDF& pdf = composer->d_->document;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        composer->d_->bytes = document;
        const QByteArray& bytes = composer->d_->bytes;
        pdf.processMemoryFile("report", bytes.constData(), static_cast<size_t>(bytes.size()));
        composer->d_->pages = QPDFPageDocumentHelper(pdf).getAllPages();
        composer->d_->version = pdf.getPDFVersion();
    } catch (...) {
        return nullptr;
    }
    return composer;
}

int PdfComposer::pageCount() const
{
    return static_cast<int>(d_->pages.size());
}

QList<bool> PdfComposer::placePages(const QByteArray& source, const QList<Placement>& placements)
{
    QList<bool> drawn(placements.size(), false);
    if (source.isEmpty())
        return drawn;
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> sourcePages;
    try {
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        pdf.processMemoryFile("attachment", source.constData(), static_cast<size_t>(source.size()));
        // What is copied is copied whole now, so `source` may go.
        pdf.setImmediateCopyFrom(true);
        QPDFPageDocumentHelper helper(pdf);
        // Stamps, notes and filled-in fields are part of what a page shows.
        try {
            helper.flattenAnnotations();
        } catch (...) {
        }
        sourcePages = helper.getAllPages();
    } catch (...) {
        return drawn;
    }
    // A page placed twice is copied once.
    QHash<int, QPDFObjectHandle> forms;
    for (qsizetype i = 0; i < placements.size(); ++i) {
        const Placement& placement = placements[i];
        if (!d_->hasPage(placement.targetPage) || placement.sourcePage < 0 ||
            static_cast<size_t>(placement.sourcePage) >= sourcePages.size())
            continue;
        try {
            QPDFPageObjectHelper& page = sourcePages[static_cast<size_t>(placement.sourcePage)];
            const QPDFObjectHandle::Rectangle box = page.getCropBox(false).getArrayAsRectangle();
            const int turn = quarterTurn(page);
            const bool sideways = turn == 90 || turn == 270;
            const double shownWidth = sideways ? height(box) : width(box);
            const double shownHeight = sideways ? width(box) : height(box);
            if (!(shownWidth > 0) || !(shownHeight > 0))
                continue;
            auto form = forms.constFind(placement.sourcePage);
            if (form == forms.constEnd()) {
                QPDFObjectHandle made = page.getFormXObjectForPage(false);
                // The crop box is what a reader shows of the page.
                made.getDict().replaceKey("/BBox", QPDFObjectHandle::newArray(box));
                made.getDict().removeKey("/Matrix");
                form = forms.insert(placement.sourcePage, d_->document.copyForeignObject(made));
            }
            const QRectF& frame = placement.frame;
            const double scale = std::min(frame.width() / shownWidth, frame.height() / shownHeight);
            const QPDFObjectHandle::Rectangle media = d_->mediaBox(placement.targetPage);
            const double left = media.llx + frame.left();
            const double bottom = media.ury - frame.bottom();
            d_->draw(placement.targetPage, *form, placing(box, turn, scale, left, bottom));
            drawn[i] = true;
        } catch (...) {
        }
    }
    if (drawn.contains(true))
        d_->noteVersion(pdf.getPDFVersion());
    return drawn;
}

bool PdfComposer::placeImage(int targetPage, const QRectF& frame, const QImage& image)
{
    if (!d_->hasPage(targetPage) || image.isNull() || frame.isEmpty())
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(rgb))
        return false;
    try {
        QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
        dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(rgb.width()));
        dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(rgb.height()));
        dictionary.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        dictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle picture = QPDFObjectHandle::newStream(&d_->document);
        picture.replaceDict(dictionary);
        picture.replaceStreamData(jpeg.toStdString(), QPDFObjectHandle::newName("/DCTDecode"),
                                  QPDFObjectHandle::newNull());
        const QPDFObjectHandle::Rectangle media = d_->mediaBox(targetPage);
        d_->draw(targetPage, picture,
                 QPDFMatrix(frame.width(), 0, 0, frame.height(), media.llx + frame.left(),
                            media.ury - frame.bottom()));
    } catch (...) {
        return false;
    }
    return true;
}

QByteArray PdfComposer::write()
{
    try {
        for (auto& [target, added] : d_->additions) {
            if (added.content.empty())
                continue;
            // The page's own drawing is closed off first, so whatever state
            // it leaves does not reach what is placed.
            QPDFPageObjectHelper& page = d_->pages[static_cast<size_t>(target)];
            page.addPageContents(QPDFObjectHandle::newStream(&d_->document, "q\n"), true);
            page.addPageContents(QPDFObjectHandle::newStream(&d_->document, "\nQ\n" + added.content), false);
            added.content.clear();
        }
        QPDFWriter writer(d_->document);
        writer.setOutputMemory();
        // The placed pages' streams go out as they came in, not unpacked
        // and packed again.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setMinimumPDFVersion(d_->version);
        writer.write();
        const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(written->getBuffer()),
                          static_cast<qsizetype>(written->getSize()));
    } catch (...) {
        return QByteArray();
    }
}

} // namespace qb::platform::pdf
