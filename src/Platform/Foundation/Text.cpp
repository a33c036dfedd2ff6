#include "Platform/Foundation/Text.h"

#include "Platform/Foundation/Locale.h"

#include <QStringDecoder>

#include <unicode/brkiter.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qb::foundation::text {

namespace {

// --- QString <-> ICU ---------------------------------------------------------
// The only place where text crosses between Qt and ICU. Both sides are UTF-16,
// so the view is aliased read-only (no copy) and results are copied once.

const char16_t* utf16(QStringView text)
{
    return text.utf16();
}

int32_t icuLength(QStringView text)
{
    // ICU lengths are 32-bit; no text the application handles comes near that.
    Q_ASSERT(text.size() <= INT32_MAX);
    return static_cast<int32_t>(qMin<qsizetype>(text.size(), INT32_MAX));
}

icu::UnicodeString aliasForIcu(QStringView text)
{
    return icu::UnicodeString(false, icu::ConstChar16Ptr(utf16(text)), icuLength(text));
}

// --- Folding -----------------------------------------------------------------

struct Normalizers {
    const icu::Normalizer2* nfc = nullptr;
    const icu::Normalizer2* nfd = nullptr;
    const icu::Normalizer2* nfkd = nullptr;
};

// ICU owns these singletons; they are immutable and safe to share.
const Normalizers& normalizers()
{
    static const Normalizers instances = [] {
        UErrorCode status = U_ZERO_ERROR;
        Normalizers n;
        n.nfc = icu::Normalizer2::getNFCInstance(status);
        n.nfd = icu::Normalizer2::getNFDInstance(status);
        n.nfkd = icu::Normalizer2::getNFKDInstance(status);
        // Missing normalization data means a broken ICU installation.
        Q_ASSERT(U_SUCCESS(status));
        return n;
    }();
    return instances;
}

bool isWidthForm(UChar32 c)
{
    // Every character with a <wide> or <narrow> decomposition lies in this
    // range (ideographic space, the halfwidth and fullwidth forms block).
    if (c < 0x3000 || c > 0xFFEE) {
        return false;
    }
    const int32_t type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    return type == U_DT_WIDE || type == U_DT_NARROW;
}

// Replaces <wide> and <narrow> characters by their one-level compatibility
// mapping. A full NFKC would also fold ligatures, superscripts, circled
// letters and the like, which width folding must leave alone.
void mapWidthForms(const icu::UnicodeString& in, icu::UnicodeString& out)
{
    out.remove();
    const Normalizers& n = normalizers();
    icu::UnicodeString mapping;
    for (int32_t i = 0; i < in.length();) {
        const UChar32 c = in.char32At(i);
        if (isWidthForm(c) && n.nfkd->getRawDecomposition(c, mapping)) {
            out.append(mapping);
        } else {
            out.append(c);
        }
        i += U16_LENGTH(c);
    }
}

// Drops general category Mn in place; the text only shrinks.
void removeNonspacingMarks(icu::UnicodeString& text)
{
    const int32_t length = text.length();
    if (length == 0) {
        return;
    }
    char16_t* units = text.getBuffer(length);
    int32_t kept = 0;
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U16_NEXT(units, i, length, c);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            while (start < i) {
                units[kept++] = units[start++];
            }
        }
    }
    text.releaseBuffer(kept);
}

// The complete folding, stage by stage. Decomposing first makes canonically
// equivalent inputs identical before case folding, whose output in turn may
// need decomposing again before marks can be dropped.
icu::UnicodeString foldWithIcu(const icu::UnicodeString& input, FoldOptions options)
{
    const Normalizers& n = normalizers();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString a;
    icu::UnicodeString b;
    const icu::UnicodeString* current = &input;
    if (options.testFlag(FoldOption::widthInsensitive)) {
        mapWidthForms(*current, a);
        current = &a;
    }
    n.nfd->normalize(*current, b, status);
    if (options.testFlag(FoldOption::caseInsensitive)) {
        b.foldCase(U_FOLD_CASE_DEFAULT);
        if (options.testFlag(FoldOption::diacriticInsensitive)) {
            n.nfd->normalize(b, a, status);
            std::swap(a, b);
        }
    }
    if (options.testFlag(FoldOption::diacriticInsensitive)) {
        removeNonspacingMarks(b);
    }
    n.nfc->normalize(b, a, status);
    if (U_FAILURE(status)) {
        // Only a lack of memory gets here; fall back to the text unchanged
        // rather than to a partial result.
        return input;
    }
    return a;
}

// Most characters fold the same way wherever they stand: they start a new
// normalization segment before and after every stage, so folding the text
// run by run, split before such characters, gives exactly the result of
// folding it whole. Their folded forms are looked up in tables built on first
// use, one per option set and block of 256 BMP code points; only the runs
// around the other characters (combining marks, surrogates, conjoining jamo,
// ...) go through ICU.
struct FoldEntry {
    bool independent = false;
    // Folds to nothing, and only to marks dropped later wherever it stands:
    // every stage before the marks are dropped maps it to nonspacing marks.
    bool vanishes = false;
    quint8 length = 0;
    std::array<char16_t, 4> units{};
};

struct FoldBlock {
    // Every character of the block is independent and folds to itself, as
    // in the blocks of ideographs and syllabaries: no entry need be read.
    bool unchanged = false;
    std::array<FoldEntry, 256> entries;
};

constexpr int optionSetCount = 8;

class FoldTables {
public:
    ~FoldTables()
    {
        for (auto& set : blocks_) {
            for (auto& block : set) {
                delete block.load(std::memory_order_acquire);
            }
        }
    }

    // The block holding `unit`. Requires: `unit` is not a surrogate.
    const FoldBlock& block(char16_t unit, int optionSet)
    {
        std::atomic<const FoldBlock*>& slot = blocks_[optionSet][unit >> 8];
        const FoldBlock* block = slot.load(std::memory_order_acquire);
        if (block == nullptr) {
            block = install(slot, unit >> 8, optionSet);
        }
        return *block;
    }

    // Requires: `unit` is not a surrogate.
    const FoldEntry& entry(char16_t unit, int optionSet)
    {
        return block(unit, optionSet).entries[unit & 0xFF];
    }

private:
    static const FoldBlock* install(std::atomic<const FoldBlock*>& slot, int high, int optionSet)
    {
        auto built = std::make_unique<FoldBlock>();
        const auto options = FoldOptions::fromInt(optionSet);
        built->unchanged = true;
        for (int low = 0; low < 256; ++low) {
            const char16_t unit = static_cast<char16_t>(high << 8 | low);
            if (QChar::isSurrogate(unit)) {
                built->unchanged = false;
                continue;
            }
            const FoldEntry entry = buildEntry(unit, options);
            built->entries[low] = entry;
            built->unchanged =
                built->unchanged && entry.independent && entry.length == 1 && entry.units[0] == unit;
        }
        const FoldBlock* expected = nullptr;
        if (slot.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel)) {
            return built.release();
        }
        return expected; // another thread built the same block first
    }

    static bool startsSegment(const icu::UnicodeString& text)
    {
        if (text.isEmpty()) {
            return false;
        }
        const Normalizers& n = normalizers();
        const UChar32 first = text.char32At(0);
        return n.nfd->hasBoundaryBefore(first) && n.nfc->hasBoundaryBefore(first);
    }

    // Follows the stages of foldWithIcu() on one character and accepts it as
    // independent only when every intermediate result starts a segment.
    static FoldEntry buildEntry(char16_t unit, FoldOptions options)
    {
        const Normalizers& n = normalizers();
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString character(static_cast<UChar32>(unit));
        icu::UnicodeString stage = character;
        bool independent = startsSegment(stage);
        if (options.testFlag(FoldOption::widthInsensitive)) {
            icu::UnicodeString mapped;
            mapWidthForms(stage, mapped);
            stage = mapped;
            independent = independent && startsSegment(stage);
        }
        stage = n.nfd->normalize(stage, status);
        independent = independent && startsSegment(stage);
        if (options.testFlag(FoldOption::caseInsensitive)) {
            stage.foldCase(U_FOLD_CASE_DEFAULT);
            stage = n.nfd->normalize(stage, status);
            independent = independent && startsSegment(stage);
        }
        if (options.testFlag(FoldOption::diacriticInsensitive)) {
            removeNonspacingMarks(stage);
            independent = independent && startsSegment(stage);
        }
        const icu::UnicodeString folded = foldWithIcu(character, options);
        independent = independent && startsSegment(folded);

        FoldEntry result;
        // Folding changes each character by itself and the stages only
        // reorder marks, so what becomes nonspacing marks alone does so
        // everywhere, and the marks are dropped.
        result.vanishes = U_SUCCESS(status) && folded.isEmpty();
        if (!independent || U_FAILURE(status) || folded.length() > int32_t(result.units.size())) {
            return result;
        }
        result.independent = true;
        result.length = static_cast<quint8>(folded.length());
        folded.extract(0, folded.length(), result.units.data());
        return result;
    }

    std::array<std::array<std::atomic<const FoldBlock*>, 256>, optionSetCount> blocks_{};
};

FoldTables& foldTables()
{
    static FoldTables tables;
    return tables;
}

// The folded text, written straight into the QString that is returned.
class FoldOutput {
public:
    explicit FoldOutput(qsizetype expected)
        : text_(expected + slack, Qt::Uninitialized)
        , data_(reinterpret_cast<char16_t*>(text_.data()))
        , capacity_(text_.size())
    {}

    // Room for `more` units after the current end; returns where they go.
    char16_t* reserve(qsizetype more)
    {
        if (length_ + more > capacity_) {
            grow(more);
        }
        return data_ + length_;
    }
    void advance(qsizetype count) { length_ += count; }
    // Units that fit after the current end without growing.
    qsizetype room() const { return capacity_ - length_; }
    void chop(qsizetype count) { length_ -= count; }

    QString take()
    {
        text_.truncate(length_);
        return std::move(text_);
    }

    // Table entries are copied whole; only `length` of them counts.
    static constexpr qsizetype slack = std::tuple_size_v<decltype(FoldEntry::units)>;

private:
    void grow(qsizetype more)
    {
        capacity_ = qMax(capacity_ * 2, length_ + more + slack);
        text_.resize(capacity_);
        data_ = reinterpret_cast<char16_t*>(text_.data());
    }

    QString text_;
    char16_t* data_;
    qsizetype capacity_;
    qsizetype length_ = 0;
};

constexpr char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c | 0x20) : c;
}

// Copies, lower-cased if asked, the ASCII characters `source` starts with;
// returns how many there were. Four units at a time in a 64-bit word while
// they are all ASCII.
template <bool lower>
qsizetype foldAsciiPrefix(const char16_t* source, char16_t* dest, qsizetype size)
{
    constexpr quint64 lanes = 0x0001000100010001;
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 word;
        std::memcpy(&word, source + i, sizeof word);
        if (word & (0xFF80 * lanes)) {
            break;
        }
        if (lower) {
            // Per 16-bit lane c < 0x80: bit 7 of c + 0x3F is set from 'A'
            // on, bit 7 of c + 0x25 from '[' on; no lane carries over.
            const quint64 fromA = word + 0x3F * lanes;
            const quint64 fromAfterZ = word + 0x25 * lanes;
            word |= ((fromA & ~fromAfterZ) & (0x80 * lanes)) >> 2;
        }
        std::memcpy(dest + i, &word, sizeof word);
    }
    for (; i < size && source[i] < 0x80; ++i) {
        dest[i] = lower ? asciiLower(source[i]) : source[i];
    }
    return i;
}

} // namespace

QString fold(QStringView text, FoldOptions options)
{
    const char16_t* source = utf16(text);
    const qsizetype size = text.size();
    const bool lower = options.testFlag(FoldOption::caseInsensitive);
    FoldOutput out(size);

    // ASCII has no marks, no width forms and no decompositions: only case
    // changes, and nothing around an ASCII letter changes how it folds.
    qsizetype i = lower ? foldAsciiPrefix<true>(source, out.reserve(size), size)
                        : foldAsciiPrefix<false>(source, out.reserve(size), size);
    out.advance(i);
    if (i == size) {
        return out.take();
    }

    FoldTables& tables = foldTables();
    const int optionSet = options.toInt() & (optionSetCount - 1);
    auto entryFor = [&](char16_t unit) -> const FoldEntry* {
        return QChar::isSurrogate(unit) ? nullptr : &tables.entry(unit, optionSet);
    };

    while (i < size) {
        {
            // The common case, kept to locals so that they stay in registers:
            // ASCII and characters that fold the same way wherever they stand.
            char16_t* dest = out.reserve(FoldOutput::slack);
            qsizetype length = 0;
            const qsizetype room = out.room() - FoldOutput::slack;
            while (i < size && length <= room) {
                const char16_t unit = source[i];
                if (unit < 0x80) {
                    dest[length++] = lower ? asciiLower(unit) : unit;
                    ++i;
                    continue;
                }
                if (QChar::isSurrogate(unit)) {
                    break;
                }
                const FoldBlock& block = tables.block(unit, optionSet);
                if (block.unchanged) {
                    dest[length++] = unit;
                    ++i;
                    continue;
                }
                const FoldEntry& entry = block.entries[unit & 0xFF];
                if (!entry.independent) {
                    break;
                }
                // Typed stores: a memcpy could alias the locals' spill slots.
                dest[length] = entry.units[0];
                dest[length + 1] = entry.units[1];
                dest[length + 2] = entry.units[2];
                dest[length + 3] = entry.units[3];
                length += entry.length;
                ++i;
            }
            out.advance(length);
            if (i == size) {
                break;
            }
            if (length > room) {
                continue; // out of room: reserve more
            }
        }
        const FoldEntry* entry = entryFor(source[i]);
        // A character that depends on its neighbours: the run to fold goes
        // from the independent character before it (the loop only gets here
        // right after one, or at the start) up to the next independent one.
        qsizetype end = i + 1;
        bool vanishes = entry != nullptr && entry->vanishes;
        for (; end < size; ++end) {
            const char16_t next = source[end];
            if (next < 0x80) {
                break;
            }
            const FoldEntry* nextEntry = entryFor(next);
            if (nextEntry != nullptr && nextEntry->independent) {
                break;
            }
            vanishes = vanishes && nextEntry != nullptr && nextEntry->vanishes;
        }
        if (vanishes) {
            // Marks that fold away wherever they stand (an accent after its
            // base letter, most often) leave the base's folded form as it is.
            i = end;
            continue;
        }
        qsizetype start = i;
        if (i > 0) {
            start = i - 1;
            const char16_t before = source[start];
            out.chop(before < 0x80 ? 1 : tables.entry(before, optionSet).length);
        }
        const icu::UnicodeString folded = foldWithIcu(aliasForIcu(text.sliced(start, end - start)), options);
        folded.extract(0, folded.length(), out.reserve(folded.length()));
        out.advance(folded.length());
        i = end;
    }
    return out.take();
}

bool extendsGrapheme(char32_t c)
{
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK:
        return true;
    default:
        return false;
    }
}

bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isNumeric(char32_t c)
{
    return u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE;
}

bool isFormat(char32_t c)
{
    return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString withoutBidiControls(QStringView text)
{
    // All of them are in the Basic Multilingual Plane: code units suffice.
    const auto steers = [](QChar c) { return isBidiControl(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), steers))
        return text.toString();
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!steers(c))
            kept.append(c);
    }
    return kept;
}

QString trimmedWhiteSpace(QStringView text)
{
    // White_Space holds BMP characters only, so code units suffice: a
    // surrogate is never white space.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text[start].unicode())) {
        ++start;
    }
    while (end > start && isWhiteSpace(text[end - 1].unicode())) {
        --end;
    }
    return text.sliced(start, end - start).toString();
}

QString upperCased(QStringView text)
{
    const int32_t length = icuLength(text);
    // The empty locale ID is the root locale; nullptr would mean ICU's default.
    QString result(length + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = u_strToUpper(reinterpret_cast<char16_t*>(result.data()), int32_t(result.size()),
                                  utf16(text), length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(needed);
        status = U_ZERO_ERROR;
        needed = u_strToUpper(reinterpret_cast<char16_t*>(result.data()), int32_t(result.size()), utf16(text),
                              length, "", &status);
    }
    if (U_FAILURE(status)) {
        return text.toString();
    }
    result.truncate(needed);
    return result;
}

namespace {

// Collators are expensive to open and not safe to share while comparing, so
// each thread keeps the few it uses, most recently used first.
class CollatorCache {
public:
    icu::Collator* collator(const QString& localeIdentifier)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->identifier == localeIdentifier) {
                if (it != entries_.begin()) {
                    std::rotate(entries_.begin(), it, it + 1);
                }
                return entries_.front().collator.get();
            }
        }
        std::unique_ptr<icu::Collator> created = open(localeIdentifier);
        if (!created) {
            return nullptr;
        }
        if (entries_.size() >= maxEntries) {
            entries_.pop_back();
        }
        entries_.insert(entries_.begin(), Entry{localeIdentifier, std::move(created)});
        return entries_.front().collator.get();
    }

private:
    static constexpr std::size_t maxEntries = 8;

    static std::unique_ptr<icu::Collator> open(const QString& localeIdentifier)
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(localeIdentifier.toUtf8().constData());
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !collator) {
            return nullptr;
        }
        // Secondary strength: base letters and accents count, case does not.
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        return collator;
    }

    struct Entry {
        QString identifier;
        std::unique_ptr<icu::Collator> collator;
    };
    std::vector<Entry> entries_;
};

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

int localizedStandardCompare(QStringView a, QStringView b)
{
    return localizedStandardCompare(a, b, Locale::current().identifier());
}

int localizedStandardCompare(QStringView a, QStringView b, const QString& localeIdentifier)
{
    thread_local CollatorCache cache;
    icu::Collator* collator = cache.collator(localeIdentifier);
    if (collator != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            collator->compare(utf16(a), icuLength(a), utf16(b), icuLength(b), status);
        if (U_SUCCESS(status)) {
            return sign(result);
        }
    }
    // Without collation data there is no locale order; keep the order total.
    return sign(a.compare(b, Qt::CaseInsensitive));
}

QByteArray localizedStandardSortKey(QStringView text, const QString& localeIdentifier)
{
    thread_local CollatorCache cache;
    if (icu::Collator* collator = cache.collator(localeIdentifier)) {
        QByteArray key(static_cast<qsizetype>(text.size()) * 4 + 16, Qt::Uninitialized);
        int32_t length =
            collator->getSortKey(utf16(text), icuLength(text), reinterpret_cast<uint8_t*>(key.data()),
                                 static_cast<int32_t>(key.size()));
        if (length > key.size()) {
            key.resize(length);
            length =
                collator->getSortKey(utf16(text), icuLength(text), reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
        }
        if (length > 0) {
            key.truncate(length - 1); // without ICU's closing zero; a key has no zero byte inside
            return key;
        }
    }
    // The comparison's own fallback: case-insensitive by UTF-16 unit, which
    // big-endian bytes of the case-folded text order the same way.
    const QString folded = text.toString().toCaseFolded();
    QByteArray key;
    key.reserve(folded.size() * 2);
    for (const QChar c : folded) {
        key.append(static_cast<char>(c.unicode() >> 8));
        key.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return key;
}

QString foldForContains(QStringView text)
{
    return fold(text, FoldOption::caseInsensitive | FoldOption::diacriticInsensitive |
                          FoldOption::widthInsensitive);
}

bool localizedStandardContainsFolded(QStringView haystack, const QString& foldedNeedle)
{
    if (foldedNeedle.isEmpty())
        return false;
    return foldForContains(haystack).contains(foldedNeedle);
}

QString fromUtf8(std::string_view utf8)
{
    if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

namespace {

// The code point of the UTF-8 sequence at `p`, which is moved past it; -1
// for a malformed or overlong sequence.
int decodeUtf8(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char lead = *p++;
    int length;
    int cp;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        cp = lead & 0x07;
    } else {
        return -1;
    }
    if (end - p < length)
        return -1;
    for (int i = 0; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += length;
    static constexpr int smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return -1;
    return cp;
}

// The first byte from `p` on that is not ASCII, or `end`.
const unsigned char* nextNonAscii(const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask = _mm_movemask_epi8(v))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

// Whether ASCII text contains the lower-case ASCII needle, letter case
// ignored. Looks for the needle's first and last letter at the right
// distance sixteen places at a time, and compares only where both are.
bool asciiContains(const unsigned char* p, const unsigned char* end, QStringView needle)
{
    const qsizetype m = needle.size();
    if (end - p < m)
        return false;
    const auto matchesAt = [&](const unsigned char* at) {
        for (qsizetype j = 0; j < m; ++j) {
            if (asciiLower(at[j]) != needle[j].unicode())
                return false;
        }
        return true;
    };
    const unsigned char* last = end - m; // the last place a match can start
    const auto first = static_cast<unsigned char>(needle[0].unicode());
    const auto final = static_cast<unsigned char>(needle[m - 1].unicode());
    const unsigned char* at = p;
#if defined(__SSE2__)
    // A letter compares with its case bit set, anything else as it is.
    const auto isLetter = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
    const __m128i caseFirst = _mm_set1_epi8(isLetter(first) ? 0x20 : 0);
    const __m128i caseFinal = _mm_set1_epi8(isLetter(final) ? 0x20 : 0);
    const __m128i wantFirst = _mm_set1_epi8(static_cast<char>(first));
    const __m128i wantFinal = _mm_set1_epi8(static_cast<char>(final));
    for (; last - at >= 15 && at + m - 1 + 16 <= end; at += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), caseFirst);
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + m - 1)), caseFinal);
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, wantFirst), _mm_cmpeq_epi8(b, wantFinal))));
        while (mask) {
            if (matchesAt(at + __builtin_ctz(mask)))
                return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; at <= last; ++at) {
        if (matchesAt(at))
            return true;
    }
    return false;
}

enum class Match { no, yes, undecided };

// Whether the folded text from `p` on, after the folded units `pending`,
// continues the ASCII needle from `j`: undecided when a character there
// folds differently in context, or is malformed.
Match matchesFrom(const unsigned char* p, const unsigned char* end, const char16_t* pending, int pendingCount,
                  QStringView needle, qsizetype j, FoldTables& tables, int optionSet)
{
    for (int k = 0; k < pendingCount; ++k, ++j) {
        if (j == needle.size())
            return Match::yes;
        if (pending[k] != needle[j].unicode())
            return Match::no;
    }
    while (j < needle.size()) {
        if (p == end)
            return Match::no;
        if (*p < 0x80) {
            if (asciiLower(*p) != needle[j].unicode())
                return Match::no;
            ++p;
            ++j;
            continue;
        }
        const int cp = decodeUtf8(p, end);
        if (cp < 0 || cp > 0xFFFF)
            return Match::undecided;
        const FoldEntry& entry = tables.entry(static_cast<char16_t>(cp), optionSet);
        if (!entry.independent) {
            if (entry.vanishes)
                continue;
            return Match::undecided;
        }
        for (int k = 0; k < entry.length; ++k, ++j) {
            if (j == needle.size())
                return Match::yes;
            if (entry.units[std::size_t(k)] != needle[j].unicode())
                return Match::no;
        }
    }
    return Match::yes;
}

} // namespace

bool localizedStandardContainsFolded(std::string_view utf8Haystack, const QString& foldedNeedle)
{
    if (foldedNeedle.isEmpty())
        return false;
    const auto wholeText = [&] {
        return localizedStandardContainsFolded(fromUtf8(utf8Haystack), foldedNeedle);
    };
    for (const QChar c : foldedNeedle) {
        if (c.unicode() >= 0x80)
            return wholeText();
    }
    // Folding maps each character by itself, save for the few that change
    // in context (those send the search to the whole text's folding): ASCII
    // to its lower case, others through the fold tables. Runs of ASCII are
    // searched as they are; around each other character, only the places
    // where a match through it could start are looked at.
    FoldTables& tables = foldTables();
    const int optionSet = (FoldOptions(FoldOption::caseInsensitive) | FoldOption::diacriticInsensitive |
                           FoldOption::widthInsensitive)
                              .toInt() &
                          (optionSetCount - 1);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8Haystack.data());
    const auto* end = p + utf8Haystack.size();
    const qsizetype m = foldedNeedle.size();
    const auto decide = [&](Match match) -> std::optional<bool> {
        if (match == Match::yes)
            return true;
        if (match == Match::undecided)
            return wholeText();
        return std::nullopt;
    };
    while (p < end) {
        // A run of ASCII text: a match inside it is a plain one.
        const unsigned char* other = nextNonAscii(p, end);
        if (asciiContains(p, other, foldedNeedle))
            return true;
        if (other == end)
            return false;
        // A match that takes in the character at `other` (and nothing
        // before it but ASCII) starts at most m - 1 places before it, or
        // inside its folding.
        for (const unsigned char* start = std::max(p, other - (m - 1)); start < other; ++start) {
            if (asciiLower(*start) != foldedNeedle[0].unicode())
                continue;
            if (const auto found =
                    decide(matchesFrom(start + 1, end, nullptr, 0, foldedNeedle, 1, tables, optionSet)))
                return *found;
        }
        p = other;
        const int cp = decodeUtf8(p, end);
        if (cp < 0 || cp > 0xFFFF)
            return wholeText();
        const FoldEntry& entry = tables.entry(static_cast<char16_t>(cp), optionSet);
        if (!entry.independent && !entry.vanishes)
            return wholeText();
        for (int start = 0; start < entry.length; ++start) {
            if (const auto found =
                    decide(matchesFrom(p, end, entry.units.data() + start, entry.length - start, foldedNeedle,
                                       0, tables, optionSet)))
                return *found;
        }
    }
    return false;
}

bool localizedStandardContains(QStringView haystack, QStringView needle)
{
    return localizedStandardContainsFolded(haystack, foldForContains(needle));
}

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it)
        return text.size();
    const icu::UnicodeString alias = aliasForIcu(text);
    it->setText(alias);
    qsizetype count = 0;
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next())
        ++count;
    return count;
}

} // namespace qb::foundation::text
