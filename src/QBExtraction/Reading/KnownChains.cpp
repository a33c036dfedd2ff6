/*
 * Recognises chain stores and services in a text, either as the whole text or as the earliest
 * mention inside it. Both lookups put the text and the table's names through the same
 * normalisation, so differences in punctuation fall away before anything is compared. The names
 * are prepared once, in a list parallel to the table, and an index into one serves for the other.
 * The whole-text lookup compares lower-cased strings. The mention search runs on a folded copy
 * that maps each match back to the normalised text, where word boundaries and capitals are
 * checked.
 */
#include "KnownChains.h"

#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"

namespace qb::extraction {

namespace {

using foundation::RegularExpression;

// Each entry's variants (name, then aliases) prepared once for the lookups.
struct Prepared {
    // The three lists run in parallel: index v means the same variant in each, the name at 0 and
    // the aliases after it.
    QStringList lowered;      // normalised, lower-cased: for canonicalName
    QStringList folded;       // normalised, folded: for firstMention
    QList<qsizetype> lengths; // normalised length, the tie-break between mentions
};

// Has one entry per chain in the order of all(), so an index here is also an index there; both
// lookups rely on that. As a function-local static it is built by the first caller while other
// threads wait. Building it calls all(), so all() must not come to depend on this table.
const QList<Prepared>& preparedTable()
{
    static const QList<Prepared> table = [] {
        QList<Prepared> result;
        result.reserve(KnownChains::all().size());
        for (const KnownChain& chain : KnownChains::all()) {
            Prepared prepared;
            QStringList variants{chain.name};
            variants.append(chain.aliases);
            for (const QString& variant : variants) {
                // Variants are normalised exactly as the searched text is; otherwise "Wal-Mart"
                // would keep its hyphen and never equal the "Wal Mart" that a text is turned into.
                const QString normal = KnownChains::normalized(variant);
                prepared.lowered.append(normal.toLower());
                prepared.folded.append(FoldedText::fold(normal));
                // Measured before folding, which can change the length, so that mentions are
                // ranked by the form as written.
                prepared.lengths.append(normal.size());
            }
            result.append(std::move(prepared));
        }
        return result;
    }();
    return table;
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Gives the whole code point that ends just before `index`. Half of a surrogate pair is no letter
// by itself, so without the joining a letter outside the basic plane would pass for a word
// boundary. At the start of the text a space is returned, which lets a mention at position 0 count
// as the start of a word.
char32_t codePointBefore(QStringView text, qsizetype index)
{
    if (index <= 0)
        return U' ';
    const QChar low = text.at(index - 1);
    if (low.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(index - 2), low);
    return low.unicode();
}

// The counterpart for the character that begins at `index`. Past the end it returns a space, so a
// mention that closes the text still ends a word; an unpaired surrogate comes back as its own
// value.
char32_t codePointAt(QStringView text, qsizetype index)
{
    if (index >= text.size())
        return U' ';
    const QChar high = text.at(index);
    if (high.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(high, text.at(index + 1));
    return high.unicode();
}

// The length of the character starting at `index`: two for a surrogate pair.
qsizetype characterLength(QStringView text, qsizetype index)
{
    // There is no bounds check for `index` itself, so the caller must keep it inside the text. An
    // unpaired surrogate counts as one unit, so a loop stepping by this length still moves on.
    return text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()
               ? 2
               : 1;
}

} // namespace

namespace KnownChains {

const QList<KnownChain>& all()
{
    // An alias is needed where normalising leaves a different word split: "Lowe's" becomes "Lowe
    // s", which a receipt's "Lowes" does not equal. The position of an entry matters, because
    // canonicalName returns the first entry that fits and firstMention settles full ties by it.
    static const QList<KnownChain> table{
        {QStringLiteral("Walmart"), {QStringLiteral("Wal-Mart"), QStringLiteral("Walmart Supercenter")}},
        {QStringLiteral("Target"), {}},
        {QStringLiteral("Costco"), {QStringLiteral("Costco Wholesale")}},
        {QStringLiteral("Sam's Club"), {QStringLiteral("Sams Club")}},
        {QStringLiteral("Kroger"), {}},
        {QStringLiteral("Safeway"), {}},
        {QStringLiteral("Albertsons"), {}},
        {QStringLiteral("Vons"), {}},
        {QStringLiteral("Ralphs"), {}},
        {QStringLiteral("Publix"), {}},
        {QStringLiteral("Whole Foods Market"), {QStringLiteral("Whole Foods")}},
        {QStringLiteral("Trader Joe's"), {QStringLiteral("Trader Joes")}},
        {QStringLiteral("Aldi"), {}},
        {QStringLiteral("Lidl"), {}},
        {QStringLiteral("H-E-B"), {QStringLiteral("HEB")}},
        {QStringLiteral("Meijer"), {}},
        {QStringLiteral("Wegmans"), {}},
        {QStringLiteral("Food Lion"), {}},
        {QStringLiteral("Stop & Shop"), {}},
        {QStringLiteral("Sprouts Farmers Market"), {QStringLiteral("Sprouts")}},
        {QStringLiteral("Smart & Final"), {}},
        {QStringLiteral("WinCo Foods"), {QStringLiteral("WinCo")}},
        {QStringLiteral("Raley's"), {QStringLiteral("Raleys")}},
        {QStringLiteral("Save Mart"), {}},
        {QStringLiteral("Hy-Vee"), {}},
        {QStringLiteral("ShopRite"), {}},
        {QStringLiteral("Harris Teeter"), {}},
        {QStringLiteral("Fred Meyer"), {}},
        {QStringLiteral("King Soopers"), {}},
        {QStringLiteral("Grocery Outlet"), {}},
        {QStringLiteral("Winn-Dixie"), {}},
        {QStringLiteral("Nugget Markets"), {QStringLiteral("Nugget Market")}},
        {QStringLiteral("Nob Hill Foods"), {QStringLiteral("Nob Hill")}},
        {QStringLiteral("CVS Pharmacy"), {QStringLiteral("CVS")}},
        {QStringLiteral("Walgreens"), {}},
        {QStringLiteral("Rite Aid"), {}},
        {QStringLiteral("Duane Reade"), {}},
        {QStringLiteral("The Home Depot"), {QStringLiteral("Home Depot")}},
        {QStringLiteral("Lowe's"), {QStringLiteral("Lowes")}},
        {QStringLiteral("Ace Hardware"), {}},
        {QStringLiteral("Menards"), {}},
        {QStringLiteral("True Value"), {}},
        {QStringLiteral("IKEA"), {}},
        {QStringLiteral("Bed Bath & Beyond"), {QStringLiteral("Bed Bath and Beyond")}},
        {QStringLiteral("World Market"),
         {QStringLiteral("Cost Plus World Market"), QStringLiteral("Cost Plus")}},
        {QStringLiteral("Pottery Barn"), {}},
        {QStringLiteral("Williams Sonoma"), {QStringLiteral("Williams-Sonoma")}},
        {QStringLiteral("Crate & Barrel"), {}},
        {QStringLiteral("HomeGoods"), {}},
        {QStringLiteral("The Container Store"), {QStringLiteral("Container Store")}},
        {QStringLiteral("Wayfair"), {}},
        {QStringLiteral("Harbor Freight"), {QStringLiteral("Harbor Freight Tools")}},
        {QStringLiteral("Staples"), {}},
        {QStringLiteral("Office Depot"), {}},
        {QStringLiteral("OfficeMax"), {}},
        {QStringLiteral("Michaels"), {}},
        {QStringLiteral("Hobby Lobby"), {}},
        {QStringLiteral("JOANN"), {QStringLiteral("Jo-Ann")}},
        {QStringLiteral("Tractor Supply"), {QStringLiteral("Tractor Supply Co")}},
        {QStringLiteral("Best Buy"), {}},
        {QStringLiteral("Micro Center"), {}},
        {QStringLiteral("GameStop"), {}},
        {QStringLiteral("Kohl's"), {QStringLiteral("Kohls")}},
        {QStringLiteral("Macy's"), {QStringLiteral("Macys")}},
        {QStringLiteral("Nordstrom Rack"), {}},
        {QStringLiteral("Nordstrom"), {}},
        {QStringLiteral("JCPenney"), {QStringLiteral("JC Penney")}},
        {QStringLiteral("T.J. Maxx"), {QStringLiteral("TJ Maxx"), QStringLiteral("TJMaxx")}},
        {QStringLiteral("Marshalls"), {}},
        {QStringLiteral("Old Navy"), {}},
        {QStringLiteral("Banana Republic"), {}},
        {QStringLiteral("Dillard's"), {QStringLiteral("Dillards")}},
        {QStringLiteral("Chico's"), {QStringLiteral("Chicos")}},
        {QStringLiteral("J.Jill"), {QStringLiteral("J. Jill")}},
        {QStringLiteral("Talbots"), {}},
        {QStringLiteral("REI"), {}},
        {QStringLiteral("Dick's Sporting Goods"), {}},
        {QStringLiteral("Ulta Beauty"), {QStringLiteral("Ulta")}},
        {QStringLiteral("Sephora"), {}},
        {QStringLiteral("Bath & Body Works"), {}},
        {QStringLiteral("PetSmart"), {}},
        {QStringLiteral("Petco"), {}},
        {QStringLiteral("Dollar Tree"), {}},
        {QStringLiteral("Dollar General"), {}},
        {QStringLiteral("Family Dollar"), {}},
        {QStringLiteral("Five Below"), {}},
        {QStringLiteral("Big Lots"), {}},
        {QStringLiteral("Chevron"), {}},
        {QStringLiteral("Shell"), {}},
        {QStringLiteral("ExxonMobil"), {QStringLiteral("Exxon"), QStringLiteral("Mobil")}},
        {QStringLiteral("ARCO"), {QStringLiteral("ampm")}},
        {QStringLiteral("Valero"), {}},
        {QStringLiteral("Texaco"), {}},
        {QStringLiteral("Sunoco"), {}},
        {QStringLiteral("Circle K"), {}},
        {QStringLiteral("7-Eleven"), {QStringLiteral("7 Eleven")}},
        {QStringLiteral("Wawa"), {}},
        {QStringLiteral("Sheetz"), {}},
        {QStringLiteral("QuikTrip"), {}},
        {QStringLiteral("Murphy USA"), {}},
        {QStringLiteral("AutoZone"), {QStringLiteral("Auto Zone")}},
        {QStringLiteral("O'Reilly Auto Parts"), {QStringLiteral("O'Reilly"), QStringLiteral("OReilly")}},
        {QStringLiteral("Advance Auto Parts"), {}},
        {QStringLiteral("Pep Boys"), {}},
        {QStringLiteral("Jiffy Lube"), {}},
        {QStringLiteral("Discount Tire"), {}},
        {QStringLiteral("Starbucks"), {}},
        {QStringLiteral("McDonald's"), {QStringLiteral("McDonalds")}},
        {QStringLiteral("Chipotle"), {}},
        {QStringLiteral("Panera Bread"), {QStringLiteral("Panera")}},
        {QStringLiteral("Chick-fil-A"), {}},
        {QStringLiteral("Taco Bell"), {}},
        {QStringLiteral("Burger King"), {}},
        {QStringLiteral("Wendy's"), {}},
        {QStringLiteral("Dunkin'"), {QStringLiteral("Dunkin")}},
        {QStringLiteral("Domino's"), {QStringLiteral("Dominos")}},
        {QStringLiteral("Pizza Hut"), {}},
        {QStringLiteral("In-N-Out Burger"), {QStringLiteral("In-N-Out")}},
        {QStringLiteral("Peet's Coffee"), {QStringLiteral("Peets Coffee"), QStringLiteral("Peet's")}},
        {QStringLiteral("Amazon"), {QStringLiteral("Amazon.com")}},
        {QStringLiteral("eBay"), {}},
        {QStringLiteral("Etsy"), {}},
        {QStringLiteral("Chewy"), {QStringLiteral("Chewy.com")}},
        {QStringLiteral("Uber"), {}},
        {QStringLiteral("Lyft"), {}},
        {QStringLiteral("DoorDash"), {}},
        {QStringLiteral("Instacart"), {}},
        {QStringLiteral("Grubhub"), {}},
        {QStringLiteral("Airbnb"), {}},
        {QStringLiteral("Netflix"), {}},
        {QStringLiteral("Spotify"), {}},
        {QStringLiteral("FedEx"), {QStringLiteral("Fed Ex")}},
        {QStringLiteral("The UPS Store"), {QStringLiteral("UPS Store")}},
        {QStringLiteral("Verizon"), {}},
        {QStringLiteral("AT&T"), {}},
        {QStringLiteral("T-Mobile"), {}},
        {QStringLiteral("Xfinity"), {}},
        {QStringLiteral("DIRECTV"), {QStringLiteral("DirecTV")}},
    };
    return table;
}

QString normalized(QStringView text)
{
    // "&" is kept as part of a name, so "AT&T" stays one word and "Stop & Shop" keeps its sign.
    static const RegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}&]+"));
    QString replaced;
    replaced.reserve(text.size());
    qsizetype from = 0;
    // Copies the stretch before each separator run and puts one space for the run itself. It
    // relies on the matches coming in text order, since `from` only moves forward. "#42 Lowe's!"
    // becomes " 42 Lowe s " here and "42 Lowe s" after the trimming.
    for (const auto& match : separators.allMatches(text)) {
        replaced.append(text.mid(from, match.range.start - from));
        replaced.append(u' ');
        from = match.range.start + match.range.length;
    }
    replaced.append(text.mid(from));

    qsizetype end = replaced.size();
    while (end > 0 && isSpaceOrTab(replaced.at(end - 1)))
        --end;
    // Bounded by the already trimmed end, so a text made only of separators, reduced to a single
    // space above, gives an empty string.
    qsizetype start = 0;
    while (start < end && isSpaceOrTab(replaced.at(start)))
        ++start;
    return replaced.mid(start, end - start);
}

std::optional<QString> canonicalName(QStringView text)
{
    const QString key = normalized(text).toLower();
    // A text with no letter, digit or "&" names nothing, so the scan is skipped.
    if (key.isEmpty())
        return std::nullopt;
    const QList<KnownChain>& chains = all();
    const QList<Prepared>& prepared = preparedTable();
    for (qsizetype i = 0; i < chains.size(); ++i) {
        // Compares whole strings, not parts of them. The name returned comes from the table with
        // its punctuation, so "sams club" gives "Sam's Club".
        if (prepared.at(i).lowered.contains(key))
            return chains.at(i).name;
    }
    return std::nullopt;
}

// Searches for every variant of every chain and keeps the best accepted mention, comparing by
// start, then by length, then by table order. All positions are in the normalised text `t`, not in
// the text passed in, which is why only the name is returned.
std::optional<QString> firstMention(QStringView text, bool requireCapital)
{
    const QString t = normalized(text);
    if (t.isEmpty())
        return std::nullopt;
    const FoldedText folded(t);

    struct Best {
        qsizetype entry = 0;
        qsizetype start = 0;
        qsizetype length = 0;
    };
    std::optional<Best> best;

    const QList<Prepared>& prepared = preparedTable();
    for (qsizetype entry = 0; entry < prepared.size(); ++entry) {
        const Prepared& variants = prepared.at(entry);
        for (qsizetype v = 0; v < variants.folded.size(); ++v) {
            qsizetype from = 0;
            while (const auto range = folded.find(variants.folded.at(v), from)) {
                // The neighbours are read from `t` at the mapped positions. In "Targeted" the find
                // for "target" gives 0 to 6, the character at 6 is "e", and the mention is
                // refused.
                const bool wholeWords = !QChar::isLetterOrNumber(codePointBefore(t, range->start)) &&
                                        !QChar::isLetterOrNumber(codePointAt(t, range->end));
                // Case has to be read from `t`, as the folded copy has lost it. A digit is not
                // upper-case, so "7 Eleven" does not pass when a capital is required.
                const bool capitalOk = !requireCapital || QChar::isUpper(codePointAt(t, range->start));
                if (wholeWords && capitalOk) {
                    const qsizetype length = variants.lengths.at(v);
                    // The comparisons are strict, so on equal start and length the entry found
                    // first stays. For "The Home Depot" the name starts at 0 and the alias "Home
                    // Depot" at 4, so the earlier start decides before length is looked at.
                    if (!best || range->start < best->start ||
                        (range->start == best->start && length > best->length))
                        best = Best{entry, range->start, length};
                    // Later mentions of the same variant start further right and could not beat
                    // this one.
                    break;
                }
                // A refused mention does not end the search for this variant: in "Shellfish Shell"
                // the first find is refused and the search goes on from 5 to the real word.
                from = range->end;
            }
        }
    }
    if (!best)
        return std::nullopt;
    return all().at(best->entry).name;
}

} // namespace KnownChains

// Walks the text one character at a time and records, for each folded code unit, the range it came
// from. Folding character by character is what makes this mapping possible; folding the whole text
// at once would give no way to tell which output belongs to which input.
FoldedText::FoldedText(QStringView text)
{
    folded_.reserve(text.size());
    origins_.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = characterLength(text, i);
        const QChar c = text.at(i);
        if (length == 1 && c.unicode() < 0x80) {
            // ASCII folds to itself lower-cased; the common case, kept off ICU.
            const QChar lower = c.toLower();
            append(QStringView(&lower, 1), i, i + 1);
        } else {
            append(foundation::text::fold(text.mid(i, length),
                                          foundation::text::FoldOption::caseInsensitive |
                                              foundation::text::FoldOption::diacriticInsensitive),
                   i, i + length);
        }
        i += length;
    }
}

// Keeps folded_ and origins_ the same length, which find() needs to use one index for both. A
// character that folds to two units adds its range twice; one that folds to nothing adds no entry.
void FoldedText::append(QStringView folded, qsizetype start, qsizetype end)
{
    folded_.append(folded);
    for (qsizetype k = 0; k < folded.size(); ++k)
        origins_.append(Range{start, end});
}

QString FoldedText::fold(QStringView text)
{
    return FoldedText(text).folded_;
}

// Works in folded positions and converts at both ends: `from` is turned into a folded position
// first, and the match is turned back into a range of the original.
std::optional<FoldedText::Range> FoldedText::find(QStringView foldedNeedle, qsizetype from) const
{
    if (foldedNeedle.isEmpty())
        return std::nullopt;
    qsizetype position = 0;
    // The starts in origins_ never decrease, so the first one that reaches `from` is the place to
    // begin. When none does, position ends at the size and the search below finds nothing.
    while (position < origins_.size() && origins_.at(position).start < from)
        ++position;
    const qsizetype size = folded_.size();
    // After a refused match the search resumes one unit further on, not past the match, so an
    // overlapping occurrence is still found.
    for (position = folded_.indexOf(foldedNeedle, position); position >= 0;
         position = folded_.indexOf(foldedNeedle, position + 1)) {
        const qsizetype last = position + foldedNeedle.size() - 1;
        // Neighbouring units with equal ranges come from one character, so a match may not begin
        // or end between them. "Straße" folds to "strasse" with both units of "ss" mapped to 4 to
        // 5: the needle "stras" would end between them and is refused, while "strasse" gives the
        // range 0 to 6.
        const bool startsCharacter = position == 0 || origins_.at(position - 1) != origins_.at(position);
        const bool endsCharacter = last + 1 == size || origins_.at(last + 1) != origins_.at(last);
        if (startsCharacter && endsCharacter)
            return Range{origins_.at(position).start, origins_.at(last).end};
    }
    return std::nullopt;
}

} // namespace qb::extraction
