/*
 * Talks to scanners through the SANE C library: lists the devices, opens one, turns its option
 * descriptors into ScanOption values and reads pages into QImages. The library is started when a
 * backend is built, and the start's status is kept so that devices() and open() can report a
 * failure. One handle, set by open() and cleared by close(), is shared by the option and scanning
 * calls, which answer deviceGone without it. scanPage() collects the raw frames of one page and
 * hands them to imageOf(). It leaves the scan session open when it succeeds, so a caller reading
 * several sheets ends with endScan() or close().
 */
#include "ScannerBackend.h"

#include "DeferredCancellation.h"

#include <QLoggingCategory>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace qb::scanner {

Q_LOGGING_CATEGORY(lcSane, "qb.scanner.sane")

QString ScannerDevice::title() const
{
    // Vendor "Acme" with model "S100" gives "Acme S100". With the vendor "Noname" it is "S100"
    // alone, and the device name stands in when the model is empty too. Trimming removes the space
    // that join() leaves beside an empty part.
    const QString named = QStringList{vendor, model}.join(u' ').trimmed();
    return named.isEmpty() || vendor == u"Noname" ? (model.isEmpty() ? name : model) : named;
}

bool ScannerDevice::isScanner() const
{
    // Tells by exclusion, because the type is free text from the driver: an empty or unfamiliar
    // type counts as a scanner. "webcam" needs its own test, as it does not contain "camera".
    return !type.contains(u"camera", Qt::CaseInsensitive) && !type.contains(u"video", Qt::CaseInsensitive) &&
           !type.contains(u"webcam", Qt::CaseInsensitive);
}

// The pointer leads into `options` itself, so it holds only while that list lives unchanged; do
// not pass a temporary. Options the library gives no name carry an empty one here, so an empty
// `name` finds the first of those.
const ScanOption* findOption(const QList<ScanOption>& options, const QByteArray& name)
{
    for (const ScanOption& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

namespace {

// The library's state belongs to the whole process: one backend's sane_exit() would close the
// handles of another. The constructor's assertion checks this flag for that reason.
std::atomic_bool s_alive{false};

// Meant for statuses other than SANE_STATUS_GOOD, which would come out as `other`, as would any
// status not listed. The library's own wording goes along as the detail.
ScanError errorOf(SANE_Status status)
{
    const QString detail = QString::fromUtf8(sane_strstatus(status));
    switch (status) {
    case SANE_STATUS_CANCELLED:
        return {ScanError::Kind::cancelled, detail};
    case SANE_STATUS_DEVICE_BUSY:
        return {ScanError::Kind::deviceBusy, detail};
    case SANE_STATUS_JAMMED:
        return {ScanError::Kind::jammed, detail};
    case SANE_STATUS_NO_DOCS:
        return {ScanError::Kind::noDocuments, detail};
    case SANE_STATUS_COVER_OPEN:
        return {ScanError::Kind::coverOpen, detail};
    case SANE_STATUS_IO_ERROR:
        return {ScanError::Kind::ioError, detail};
    case SANE_STATUS_NO_MEM:
        return {ScanError::Kind::noMemory, detail};
    case SANE_STATUS_ACCESS_DENIED:
        return {ScanError::Kind::accessDenied, detail};
    case SANE_STATUS_UNSUPPORTED:
        return {ScanError::Kind::unsupported, detail};
    case SANE_STATUS_INVAL:
        return {ScanError::Kind::invalid, detail};
    default:
        return {ScanError::Kind::other, detail};
    }
}

// Descriptor fields may be null pointers; those become a null string.
QString text(SANE_String_Const value)
{
    return value ? QString::fromUtf8(value) : QString();
}

ScanOption::Unit unitOf(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return ScanOption::Unit::pixel;
    case SANE_UNIT_BIT:
        return ScanOption::Unit::bit;
    case SANE_UNIT_MM:
        return ScanOption::Unit::millimetre;
    case SANE_UNIT_DPI:
        return ScanOption::Unit::dpi;
    case SANE_UNIT_PERCENT:
        return ScanOption::Unit::percent;
    case SANE_UNIT_MICROSECOND:
        return ScanOption::Unit::microsecond;
    default:
        return ScanOption::Unit::none;
    }
}

// Fixed-point words carry 16 fraction bits: 98304 is 98304 / 65536 = 1.5. Words of other types are
// taken as whole numbers.
double numberOf(SANE_Value_Type type, SANE_Word word)
{
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// The rows of one frame as they came, and how to read them.
struct Frame {
    // Kept for each frame, since the passes of a three-pass scanner differ in their format and may
    // differ in their size.
    SANE_Parameters parameters{};
    QByteArray bytes;
};

// Packs the frames of one page into an image: gray or colour, 1, 8 or 16
// bits a sample, one frame or three (one per colour).
QImage imageOf(const std::vector<Frame>& frames)
{
    // A null image comes back when there is no frame, no width, not one whole row, or no memory
    // for the picture.
    if (frames.empty())
        return {};
    const SANE_Parameters& first = frames.front().parameters;
    const int width = first.pixels_per_line;
    const int stride = first.bytes_per_line;
    if (width <= 0 || stride <= 0)
        return {};
    // Counted from the bytes that arrived, not from parameters.lines, which is -1 when the scanner
    // cannot tell the length beforehand. With 310 bytes a row, 1,088,100 bytes make 3510 rows; an
    // incomplete last row falls away in the division.
    const int height = int(frames.front().bytes.size() / stride);
    if (height <= 0)
        return {};
    const int depth = first.depth;
    // Brings one sample to the range 0 to 255. `index` counts samples, not bytes. At 1 bit the
    // leftmost sample is the highest bit: index 10 is bit 5 of byte 1. At 16 bits the samples are
    // in the machine's byte order, are copied out because the row may not be aligned for them, and
    // keep their upper byte: 0xABCD becomes 0xAB.
    auto sample = [depth](const uchar* row, int index) -> int {
        if (depth == 1)
            return (row[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
        if (depth == 16) {
            quint16 value;
            std::memcpy(&value, row + 2 * index, 2);
            return value >> 8;
        }
        return row[index];
    };
    if (frames.size() == 1 && first.format == SANE_FRAME_GRAY) {
        QImage image(width, height, QImage::Format_Grayscale8);
        if (image.isNull())
            return image;
        for (int y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const uchar*>(frames.front().bytes.constData()) + qsizetype(y) * stride;
            // Each row is fetched by scanLine() because QImage pads its rows to four bytes, so its
            // row length differs from the scanner's stride in general.
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const int value = sample(row, x);
                // In line art a set bit is black.
                out[x] = uchar(depth == 1 ? 255 - value : value);
            }
        }
        return image;
    }
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    if (frames.size() == 1 && first.format == SANE_FRAME_RGB) {
        for (int y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const uchar*>(frames.front().bytes.constData()) + qsizetype(y) * stride;
            uchar* out = image.scanLine(y);
            // The samples already alternate red, green, blue as Format_RGB888 wants them, so the
            // row is run through as width * 3 single samples.
            for (int x = 0; x < width * 3; ++x)
                out[x] = uchar(sample(row, x));
        }
        return image;
    }
    // One frame per colour (a three-pass scanner).
    image.fill(Qt::black);
    // Each pass fills one byte of every pixel. The black ground matters: a colour whose pass is
    // absent, skipped or short stays 0 there instead of holding uninitialised memory.
    for (const Frame& frame : frames) {
        const int channel = frame.parameters.format == SANE_FRAME_RED     ? 0
                            : frame.parameters.format == SANE_FRAME_GREEN ? 1
                            : frame.parameters.format == SANE_FRAME_BLUE  ? 2
                                                                          : -1;
        // Rows are addressed with the first frame's stride, so a pass with another row length
        // would be read askew; it is left out.
        if (channel < 0 || frame.parameters.bytes_per_line != stride)
            continue;
        // The first pass sets the picture's height. Rows a later pass has beyond it are dropped,
        // and a shorter pass ends early.
        const int rows = std::min(height, int(frame.bytes.size() / stride));
        for (int y = 0; y < rows; ++y) {
            const auto* row = reinterpret_cast<const uchar*>(frame.bytes.constData()) + qsizetype(y) * stride;
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[3 * x + channel] = uchar(sample(row, x));
        }
    }
    return image;
}

// Holds at most one open device. When the library did not start, the object still exists and
// reports noScannerLibrary from devices() and open(), and no handle can come into being.
class SaneBackend final : public ScannerBackend {
public:
    SaneBackend()
    {
        Q_ASSERT(!s_alive.exchange(true));
        keepCancellationDeferred();
        SANE_Int version = 0;
        initStatus_ = sane_init(&version, nullptr);
        if (initStatus_ != SANE_STATUS_GOOD)
            qCWarning(lcSane) << "the scanner library did not start:" << sane_strstatus(initStatus_);
    }
    ~SaneBackend() override
    {
        // The handle has to go before sane_exit(), after which the library accepts no further
        // calls on it. sane_exit() pairs with a successful sane_init() and is left out otherwise.
        close();
        if (initStatus_ == SANE_STATUS_GOOD)
            sane_exit();
        s_alive = false;
    }

    foundation::Result<QList<ScannerDevice>, ScanError> devices() override
    {
        if (initStatus_ != SANE_STATUS_GOOD)
            return ScanError{ScanError::Kind::noScannerLibrary, text(sane_strstatus(initStatus_))};
        const SANE_Device** list = nullptr;
        // SANE_FALSE asks for devices reached over the network as well as local ones. The array
        // ends with a null pointer and belongs to the library, which may reuse it at the next
        // query, so the strings are copied out.
        const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
        if (status != SANE_STATUS_GOOD)
            return errorOf(status);
        QList<ScannerDevice> found;
        for (int i = 0; list && list[i]; ++i)
            found.append(
                {text(list[i]->name), text(list[i]->vendor), text(list[i]->model), text(list[i]->type)});
        return found;
    }

    foundation::Result<QList<ScanOption>, ScanError> open(const QString& device) override
    {
        // The device open so far is given up first, even if opening the new one then fails.
        close();
        if (initStatus_ != SANE_STATUS_GOOD)
            return ScanError{ScanError::Kind::noScannerLibrary, text(sane_strstatus(initStatus_))};
        SANE_Handle handle = nullptr;
        const SANE_Status status = sane_open(device.toUtf8().constData(), &handle);
        if (status != SANE_STATUS_GOOD) {
            ScanError error = errorOf(status);
            // A name the library no longer knows: the scanner went away.
            if (status == SANE_STATUS_INVAL || status == SANE_STATUS_IO_ERROR)
                error.kind = ScanError::Kind::deviceGone;
            return error;
        }
        handle_ = handle;
        // The handle is already stored, so if reading the options fails, the caller gets the error
        // while isOpen() is true.
        return options();
    }

    void close() override
    {
        // May be called repeatedly, and with nothing open. Cancelling comes first to end a scan
        // still under way on the handle.
        if (!handle_)
            return;
        sane_cancel(handle_);
        sane_close(handle_);
        handle_ = nullptr;
    }

    bool isOpen() const override { return handle_ != nullptr; }

    foundation::Result<QList<ScanOption>, ScanError> options() override
    {
        if (!handle_)
            return ScanError{ScanError::Kind::deviceGone, {}};
        // Option 0 is the number of options, itself included, so the real ones run from 1 to count
        // - 1.
        SANE_Int count = 0;
        const SANE_Status status = sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
        if (status != SANE_STATUS_GOOD)
            return errorOf(status);
        QList<ScanOption> options;
        for (SANE_Int index = 1; index < count; ++index) {
            const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle_, index);
            if (!descriptor)
                continue;
            options.append(describe(index, *descriptor));
        }
        return options;
    }

    // Answers with the whole option list read anew, since setting one option can change the
    // values, limits or activity of others, and the device may settle on a value near the one
    // asked for.
    foundation::Result<QList<ScanOption>, ScanError> setOption(const QByteArray& name,
                                                               const QVariant& value) override
    {
        if (!handle_)
            return ScanError{ScanError::Kind::deviceGone, {}};
        const auto found = indexOf(name);
        if (!found)
            return ScanError{ScanError::Kind::unsupported, QString::fromLatin1(name)};
        const SANE_Option_Descriptor& descriptor = *found->second;
        if (!SANE_OPTION_IS_ACTIVE(descriptor.cap) || !SANE_OPTION_IS_SETTABLE(descriptor.cap))
            return ScanError{ScanError::Kind::invalid, QString::fromLatin1(name)};
        // At least one word long whatever size the descriptor states, so that word[0] exists, and
        // zeroed so that a shorter string is terminated.
        std::vector<char> buffer(size_t(std::max<SANE_Int>(descriptor.size, sizeof(SANE_Word))), 0);
        const int words = std::max<int>(1, descriptor.size / int(sizeof(SANE_Word)));
        auto* word = reinterpret_cast<SANE_Word*>(buffer.data());
        switch (descriptor.type) {
        case SANE_TYPE_BOOL:
            word[0] = value.toBool() ? SANE_TRUE : SANE_FALSE;
            break;
        case SANE_TYPE_INT:
            // An option holding several words gets the same number in each: a size of 1024 bytes
            // means 256 four-byte words, all set alike.
            for (int i = 0; i < words; ++i)
                word[i] = SANE_Word(qRound(value.toDouble()));
            break;
        case SANE_TYPE_FIXED:
            for (int i = 0; i < words; ++i)
                word[i] = SANE_FIX(value.toDouble());
            break;
        case SANE_TYPE_STRING: {
            const QByteArray bytes = value.toString().toUtf8();
            // One byte must remain for the terminating zero: a string option of size 8 takes up to
            // 7 bytes. Bytes are counted in UTF-8, so an accented letter takes more than one.
            if (bytes.size() >= qsizetype(buffer.size()))
                return ScanError{ScanError::Kind::invalid, QString::fromLatin1(name)};
            std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
            break;
        }
        default:
            return ScanError{ScanError::Kind::unsupported, QString::fromLatin1(name)};
        }
        SANE_Int info = 0;
        const SANE_Status status =
            sane_control_option(handle_, found->first, SANE_ACTION_SET_VALUE, buffer.data(), &info);
        if (status != SANE_STATUS_GOOD)
            return errorOf(status);
        return options();
    }

    // Reads one page: one frame as a rule, or one for each colour, every frame opened by its own
    // sane_start(). Blocks until the page is in, calling `progress` on the same thread. `cancel`
    // is looked at on entry and before each read, so a read that waits for the device delays the
    // answer. After success the session stays open, which lets a document feeder go on with the
    // next sheet at the next call.
    foundation::Result<ScannedPage, ScanError> scanPage(const std::function<void(double)>& progress,
                                                        const std::atomic_bool& cancel) override
    {
        if (!handle_)
            return ScanError{ScanError::Kind::deviceGone, {}};
        if (cancel)
            return ScanError{ScanError::Kind::cancelled, {}};
        const double dpi = resolution();
        std::vector<Frame> frames;
        std::vector<char> chunk(64 * 1024);
        for (;;) {
            SANE_Status status = sane_start(handle_);
            if (status != SANE_STATUS_GOOD)
                return errorOf(status);
            Frame frame;
            // Asked for after sane_start(), when the parameters describe the frame under way;
            // before that they are an estimate.
            status = sane_get_parameters(handle_, &frame.parameters);
            if (status != SANE_STATUS_GOOD)
                return errorOf(status);
            // 0 stands for a length not known beforehand, which turns off both the reservation and
            // the progress reports. Multiplied in 64 bits, as 60,000 rows of 45,000 bytes already
            // exceed a 32-bit integer.
            const qint64 expected = frame.parameters.lines > 0
                                        ? qint64(frame.parameters.lines) * frame.parameters.bytes_per_line
                                        : 0;
            if (expected > 0 && expected < std::numeric_limits<qsizetype>::max() / 2)
                frame.bytes.reserve(qsizetype(expected));
            // Gray and colour frames hold the whole page; any other format is taken as one pass of
            // three. Halfway through the second pass the progress is (1 + 0.5) / 3 = 0.5.
            const int passes =
                frame.parameters.format == SANE_FRAME_GRAY || frame.parameters.format == SANE_FRAME_RGB ? 1
                                                                                                        : 3;
            for (;;) {
                if (cancel) {
                    sane_cancel(handle_);
                    return ScanError{ScanError::Kind::cancelled, {}};
                }
                SANE_Int length = 0;
                status = sane_read(handle_, reinterpret_cast<SANE_Byte*>(chunk.data()),
                                   SANE_Int(chunk.size()), &length);
                // The regular end of a frame, tested before the errors because it is a status
                // other than good.
                if (status == SANE_STATUS_EOF)
                    break;
                if (status != SANE_STATUS_GOOD) {
                    sane_cancel(handle_);
                    return errorOf(status);
                }
                // A read may bring less than the chunk holds and stop in mid-row; rows are told
                // apart only once the frame is complete, in imageOf().
                frame.bytes.append(chunk.data(), length);
                if (expected > 0 && progress)
                    progress((double(frames.size()) +
                              std::min(1.0, double(frame.bytes.size()) / double(expected))) /
                             passes);
            }
            const bool last = frame.parameters.last_frame;
            frames.push_back(std::move(frame));
            // Ends after three frames even if the device never marks its last one, as there are no
            // more colours to come. Otherwise the next sane_start() begins the next pass of the
            // same page.
            if (last || frames.size() >= 3)
                break;
        }
        ScannedPage page;
        page.image = imageOf(frames);
        page.dpi = dpi;
        if (page.image.isNull())
            return ScanError{ScanError::Kind::noMemory, {}};
        if (dpi > 0) {
            // Dots per inch to dots per metre: 300 / 0.0254 rounds to 11811. With an unknown
            // resolution the image keeps Qt's default.
            page.image.setDotsPerMeterX(qRound(dpi / 0.0254));
            page.image.setDotsPerMeterY(qRound(dpi / 0.0254));
        }
        return page;
    }

    // Ends the session that scanPage() leaves open, and keeps the device open for further scans.
    void endScan() override
    {
        if (handle_)
            sane_cancel(handle_);
    }

private:
    // Finds an option's number and descriptor by name; needs an open handle. The descriptor
    // belongs to the library and must not be used after close(). Options without a name are passed
    // over.
    std::optional<std::pair<SANE_Int, const SANE_Option_Descriptor*>> indexOf(const QByteArray& name) const
    {
        SANE_Int count = 0;
        if (sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        for (SANE_Int index = 1; index < count; ++index) {
            const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle_, index);
            if (descriptor && descriptor->name && name == descriptor->name)
                return std::make_pair(index, descriptor);
        }
        return std::nullopt;
    }

    // The first of the two options that is active and readable decides, and its value serves for
    // both directions of the picture. 0 when neither can be read.
    double resolution() const
    {
        for (const char* name : {SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_Y_RESOLUTION}) {
            const auto found = indexOf(name);
            if (!found || !SANE_OPTION_IS_ACTIVE(found->second->cap))
                continue;
            SANE_Word word = 0;
            if (found->second->size < SANE_Int(sizeof(SANE_Word)))
                continue;
            // The library writes as many bytes as the option's size, so the buffer has that size
            // although only the first word is used.
            std::vector<char> buffer(size_t(found->second->size));
            if (sane_control_option(handle_, found->first, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) !=
                SANE_STATUS_GOOD)
                continue;
            std::memcpy(&word, buffer.data(), sizeof word);
            return numberOf(found->second->type, word);
        }
        return 0;
    }

    // Copies everything out of the descriptor, so the result does not depend on the library's
    // memory. A current value that cannot be read is simply not filled in; the option is still
    // listed.
    ScanOption describe(SANE_Int index, const SANE_Option_Descriptor& descriptor) const
    {
        ScanOption option;
        option.name = QByteArray(descriptor.name ? descriptor.name : "");
        option.title = text(descriptor.title);
        option.description = text(descriptor.desc);
        option.unit = unitOf(descriptor.unit);
        option.active = SANE_OPTION_IS_ACTIVE(descriptor.cap);
        option.settable = SANE_OPTION_IS_SETTABLE(descriptor.cap);
        switch (descriptor.type) {
        case SANE_TYPE_BOOL:
            option.type = ScanOption::Type::boolean;
            break;
        case SANE_TYPE_INT:
            option.type = ScanOption::Type::integer;
            break;
        case SANE_TYPE_FIXED:
            option.type = ScanOption::Type::fixed;
            break;
        case SANE_TYPE_STRING:
            option.type = ScanOption::Type::text;
            break;
        case SANE_TYPE_BUTTON:
            option.type = ScanOption::Type::button;
            break;
        default:
            option.type = ScanOption::Type::group;
            break;
        }
        if (descriptor.constraint_type == SANE_CONSTRAINT_STRING_LIST && descriptor.constraint.string_list) {
            // A string list ends with a null pointer, whereas a word list starts with its length:
            // {3, 100, 200, 300} gives the values 100, 200 and 300.
            for (int i = 0; descriptor.constraint.string_list[i]; ++i)
                option.choices.append(text(descriptor.constraint.string_list[i]));
        } else if (descriptor.constraint_type == SANE_CONSTRAINT_WORD_LIST &&
                   descriptor.constraint.word_list) {
            const SANE_Word count = descriptor.constraint.word_list[0];
            for (SANE_Word i = 1; i <= count; ++i)
                option.values.append(numberOf(descriptor.type, descriptor.constraint.word_list[i]));
        } else if (descriptor.constraint_type == SANE_CONSTRAINT_RANGE && descriptor.constraint.range) {
            const SANE_Range& range = *descriptor.constraint.range;
            // The limits are in the option's own type, so they are converted like its values. A
            // step of 0 means that any value between the limits will do.
            option.range =
                ScanOption::Range{numberOf(descriptor.type, range.min), numberOf(descriptor.type, range.max),
                                  numberOf(descriptor.type, range.quant)};
        }
        // Buttons and groups have no value, and the library refuses to read an option that is
        // inactive or not detectable by software.
        const bool readable = option.active && (descriptor.cap & SANE_CAP_SOFT_DETECT) &&
                              descriptor.size > 0 && option.type != ScanOption::Type::button &&
                              option.type != ScanOption::Type::group;
        if (readable) {
            // The extra zero byte ends a text value even if the device fills the whole size
            // without a terminator.
            std::vector<char> buffer(size_t(descriptor.size) + 1, 0);
            if (sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) ==
                SANE_STATUS_GOOD) {
                // Of an option with several words, the first alone becomes the value.
                SANE_Word word = 0;
                if (descriptor.size >= SANE_Int(sizeof(SANE_Word)))
                    std::memcpy(&word, buffer.data(), sizeof word);
                switch (option.type) {
                case ScanOption::Type::boolean:
                    option.value = word == SANE_TRUE;
                    break;
                case ScanOption::Type::integer:
                    option.value = int(word);
                    break;
                case ScanOption::Type::fixed:
                    option.value = SANE_UNFIX(word);
                    break;
                case ScanOption::Type::text:
                    option.value = QString::fromUtf8(buffer.data());
                    break;
                default:
                    break;
                }
            }
        }
        return option;
    }

    // Decides whether sane_exit() is due, so it must keep the result of sane_init() and not that
    // of later calls.
    SANE_Status initStatus_ = SANE_STATUS_GOOD;
    SANE_Handle handle_ = nullptr;
};

} // namespace

// Gives a backend even when the library fails to start; the failure shows at the first devices()
// or open().
std::unique_ptr<ScannerBackend> makeSaneBackend()
{
    return std::make_unique<SaneBackend>();
}

} // namespace qb::scanner
