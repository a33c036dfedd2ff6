// Text recognition with tesseract (LSTM engine) and barcodes with
// ZXing.
//
// The settings were chosen on 128 rendered receipt photos: 2000 x 3000 grey,
// receipt on a darker table, letters 13 to 73 pixels high in three faces,
// in four sets of 32: level; level with light noise and JPEG compression;
// tilted 3 to 10 degrees with slight blur; tilted with blur, heavy noise and
// strong compression. Figures are the share of the receipt's words read
// exactly, of its amounts, and of its rows read exactly after row grouping,
// per set in that order. Stock tesseract (automatic layout, global
// threshold, grey input) reads words 87% 83% 51% 27%, amounts 66% 55% 46% 18%.
// With the settings below: words 95% 95% 94% 87%, amounts 99.6% 99.4% 98% 85%,
// rows 95% 94% 93% 76%.
//
// Scans of shop receipts then showed what rendered photos do not: thermal
// print 8 to 12 pixels high, faded to light grey, under uneven light, with
// creases and JPEG noise. The choices marked "scans" below were made on
// the receipts of tests/Support/make-receipt-scans.py (English, Greek,
// Spanish and French; good scans 800 to 1,000 pixels wide, poor ones 440
// to 650 and strongly faded, and photos), where stock settings lost most
// of a small faded receipt: on 25 scans per class, words read 91% 51% of
// English good and poor scans against 81% 33% for the `tesseract` command,
// and 85% 25% before these choices.
//
// - Page segmentation: one uniform block (PSM 6). A receipt is one column
//   whose label and amount sit far apart on a row. The layout modes cut such
//   rows into columns and misread the lone amounts (amounts with PSM 3: 84%
//   82% 86% 79%; PSM 4: 90% 89% 90% 85%), the sparse mode reads an amount as
//   two numbers at its decimal point (PSM 11: 63% 63% 61% 51%).
// - Thresholding: Sauvola, locally. The global threshold puts the table on
//   the text's side, finds no text at all on most tilted photos, and on one
//   noisy photo ran for 13 minutes.
// - Straightening: the skew is measured on the Sauvola binarisation
//   (leptonica's sweep and search over +-20 degrees) and the picture turned
//   level before recognition; tesseract reads little from lines tilted 8
//   degrees or more (without it, tilted sets: words 83% 73%, rows 67% 47%).
//   The boxes are turned back afterwards, so they come out slanted in the
//   caller's picture, as the row grouping expects.
// - Paper (scans): the grey picture is first divided by the brightness of
//   its paper, the brightest level around each pixel, so that faded print,
//   shadows and creases stand on an even white page. Without it Sauvola's
//   threshold lies below faint print and finds no letters at all (poor
//   scans: words 32% -> 38%; one receipt of 34 rows gave none).
// - Dot-matrix print (real scans): letters printed as grids of dots, often
//   faint, fall apart under the page's threshold into pieces, and the page's
//   letters are measured as the pieces: five of the 126 scans (three in purple
//   ink) measure 6 to 8 pixels, their letters 13 to 17, so that the body is
//   enlarged, and judged by the steps that go by the letters' height (rows of
//   large print, printed rules), as if its letters were a third to a half as
//   tall. The faintest of them, its measure set by hand to its letters' height,
//   read most of its rows ("TAHAN BERKELEY", "Total Sales {inclusive GST) RN
//   41.50" where it read noise) but no field more. Tried and left, as none
//   raised a field: the ink grown by a pixel all round (the darkest of 3 x 3)
//   before thresholding, on pages whose marks then measure 1.5 times as tall or
//   more, less the pixels grown (three of the five; the marks of other print
//   grow by those pixels and little more, and the faintest page's pieces stay
//   apart), read from the grown picture at the grown measure: rows read exactly
//   3095 -> 3104 of 3696, words 50.5% both, time unchanged (median 1.58 s
//   both), but merchants and dates 67 118 -> 66 117 (a letter and a digit of
//   two such pages misread), totals 87 both; those pages read at the grown
//   measure from the picture as it was: rows 3110, words 50.6%, merchants and
//   dates unchanged, but totals 87 -> 86 (a total row lost its amount), and
//   enlarged as at the old measure, a total misread; read from the grown
//   picture at the old measure, from a picture halfway between grown and not,
//   or grown by two pixels: each lost a date or a total of those three pages; a
//   3 x 3 mean once to three times in place of growing the ink: the dots of
//   faint print fade into the paper, and the faintest page read worse still
//   (its measure 6 -> 8 to 10). The date row lost on another dot-matrix page
//   has a hyphen printed as one light dot, which no joining brings back; that
//   page's ink grown by hand read its total ("141.50", read "141.5¢") but lost
//   its shop's name.
// - Recognition input: the grey picture smoothed over 3 x 3 pixels and then
//   pushed towards black and white around its Sauvola threshold (window 51
//   pixels, k 0.2, lowered from 0.35 for faint print: poor scans 38% -> 50%
//   of words, good ones unchanged; a soft threshold, 60 grey levels wide). From raw grey,
//   the dark table at the end of a line reaches the line's picture and
//   spoils the amount next to it (amounts 99% 84% 94% 67%); a hard
//   black-and-white picture loses blurred small print (words 94% 93% 90%
//   67%).
// - Text size: letters over 40 pixels high are scaled down to 30, which
//   saves time and reads slightly better. Letters under 20 pixels are
//   scaled up to 26, at most three times (scans: good scans 86% -> 91% of
//   words), but a grainy picture at most twice, as its grain grows into
//   letters of its own (poor scans 47% at three times, 51% at two). Marks
//   from 4 pixels up count as letters when measuring, so that print 8
//   pixels high is measured at all.
// - Text area (scans): the table or scanner bed around the receipt is cut
//   off before scaling; it only costs time (0.72 -> 0.61 s a good scan).
// - Large print: one uniform block is read at one text size; the rest is
//   left out (a shop's name twice the body's height or more was missed on 20
//   of 32 photos, and a large name over a few small lines kept the name and
//   dropped the lines). Rows of letters 1.6 times the body's height or more
//   are therefore painted out of the body's picture and read on their own,
//   scaled to 30-pixel letters (40 since the real scans below): all 40 of
//   40 names at 1.5 to 4 times found.
//   Such a row is widened over the ink beside it (scans: bold letters run
//   together into marks too wide to count as letters, and "MARKETPLACE
//   FOODS" was read as "PLACE FOODS") and read with a global threshold, the
//   row's picture being already near black and white.
//   The torn edge of the paper or the table beyond it, a dark blot on the
//   picture's side next to a name, was read as a last "4" of it: marks on
//   the picture's side edges count towards a row but are left out of its
//   box, and the widening stops before ink that runs on to the side edge
//   (keeping the white before it: cut at the last print, the box of a
//   large "71.00" read it "11.00"). Merchants 72 -> 73, rows read exactly
//   3099 -> 3104, the rest unchanged (words 50.9%, median 1.30 s). Tried
//   and left: a row judged large by the upper quarter of its marks'
//   heights rather than the median, its box's height taken without marks
//   over 1.6 of it (letters joined to the line below), so that a name in
//   small letters above a line it touches is read alone: merchants 71,
//   dates 121 -> 120, totals 92 -> 90; likewise with rows of 1.5 times the
//   body's height (71 120 90). That name then read "Solaris" alone, its
//   first words of confidence 0.
//   The number lines' rereadings never see these rows, and the prepared
//   picture breaks large digits: an amount payable printed large beside a
//   large label was read "$9.54" below the least confidence and dropped. A
//   large row holding digits and no amount, or nothing at all, is read again
//   from the scan as it came, at the letter height the large rows are read
//   at, a row with no letters together with the large rows beside it on its
//   printed line (alone, the command reads "§9,54"); a reading with an amount
//   takes the row's place, a row with no letters keeping its one amount.
//   Totals 91 -> 92, merchants 71 and dates 120 unchanged, words read
//   exactly 50.8% either way, median 1.32 and 1.29 -> 1.34 and 1.31 s (two
//   runs each, alternately). Tried and left: the row alone, enlarged twice
//   (no field changed, though "27.4" was read "27.44"); with the rows beside
//   it at 2 or 3 times ("$9.54", "59,54": no field changed).
//   "Grand Total RM8.35" (small "RM", large "8.35"), read "Grand Total" "35",
//   gives no amount read again at any of these sizes; "NET TOTAL RM367.10"
//   read "Kel leta!" is body print. At the large letters' size the small
//   print beside them is specks that take the amount's first digit with them
//   ("Grand Total ano 35" in a piece of that scan): where no reading gives an
//   amount, the part from the first mark of three quarters of the large
//   letters' height to the last is read alone at that size, and the parts
//   beside it at the body's: "Grand Total RM" "8.35". Totals 92 -> 93, the
//   one row changed in the set, merchants 71, dates 121 and words read
//   exactly 50.8% unchanged, no time more (median 1.30 s both; one reading
//   or two more on such a row only).
// - Second reading (real scans): the two recognisers misread different
//   letters of a shop's name ("SANYO" where the Latin script's data reads
//   "SANYU", "BIGI" where it reads "DIGI"): when that data is installed and
//   the page's languages are written in Latin letters, the top lines read
//   again are read with it too, and so is every row of large print, and each
//   of its words more confident than the word kept takes its place, paired by
//   likeness (half the characters or more) in order. Only its words of
//   letters that the page's languages know are taken: a word with others
//   ("ÜNE" for "ONE") lost a merchant, and its amounts, though they gained a
//   date and a total here (63 116 88, words 50.2%), turned the "5.31" of a
//   generated scan into "5:31". Merchants 59 -> 63, dates and totals
//   unchanged, words read exactly 49.7% -> 49.9%, 0.2 s more a scan (median
//   1.02 -> 1.22 s). Tried and left, with words of digits taken too: the
//   Latin reading of a whole line in place of a less confident one (merchants
//   57); each word from the three readings without first choosing between the
//   two English ones (60, top lines only), by the sum of confidences of each
//   text (59), or by two readings of three (62); the Latin words taken with a
//   lead of 3 or 6 (61 61) or ahead by 4 or 8 (62 61); the Latin reading at 3
//   times rather than 2 (64, dates 115), at 1.5 times (62, dates 114), or
//   from the prepared picture (62, dates 115); a third reading at 3 times,
//   Latin or English, or at 1.5 times (63 61 63, 0.2 s more); nine top lines
//   rather than six (63, 0.2 s more); rows of large print read a third time
//   from the scan as it came (63), or read by the Latin data from it rather
//   than from the prepared picture (63, words of letters only).
//   The recogniser is as sure of a misread letter in one picture of a top
//   line as of the right one in the two others ("TANJONGHAS" at 91 where
//   both rereadings read "TANJONGMAS" at 65 and 56): a word of letters that
//   two of the three readings give alike, with as many characters as the
//   word kept, takes their reading (unlike the vote tried above, after the
//   most confident word is chosen). Merchants 69 -> 70, words read exactly
//   50.6% either way (17 words changed for the better, 9 for the worse), the
//   rest unchanged, no time more. With words of other lengths too, merchants
//   70 but words 50.5%: a word joined to its neighbour ("Alam,Selangor")
//   lost half of itself.
//   The English recogniser runs a date's digits together ("2804/2017")
//   where the Latin reading of the same top line keeps its separators
//   ("25/04/2017", characters at 95 to 99): a word of the top lines that
//   holds no real date takes the Latin word paired with it that holds one,
//   and nothing else of its digits. Dates 119 -> 120 (one row changed in
//   the whole set), merchants 71 and totals 87 unchanged, words read
//   exactly 50.8% either way, no time more (medians 1.45 -> 1.41 s and
//   1.45 -> 1.44 s, before and after run in turn).
//   A letter printed lighter than the rest of a shop's name ("HREE
//   STOOGES") is lost to the page's threshold, and every reading of the line
//   takes only the line's box. Where the scan holds faint ink within a
//   letter height beside a top line (darker than its paper by 0.08 of the
//   way to its print, in columns over a third of the line's height; 71 top
//   lines of the set), the line is read once more from the scan, widened by
//   its height on both sides, enlarged twice and black wherever darker than
//   0.95 of the way from its print to its paper, and its words of letters
//   whose signs are those of the words they pair with (specks come out as
//   quotes: "“INGAH") join the choice of the most confident word. Merchants
//   71 -> 72, words read exactly 50.8% -> 50.9%, dates and totals unchanged,
//   three rows changed, median 1.30 -> 1.28 s (run in turn). Tried and left:
//   every top line read so, with words of other signs too (merchants 72, 12
//   rows changed, "JIAWE!" for "JIAWEI", "US," for "U13,"; with the signs
//   kept, 72 and 50.9%, but 0.1 s more a scan); every top line read as well
//   black below 0.35 of the way (merchants 72 with both, 0.2 s more; alone,
//   71, rows read exactly 3099 -> 3096). Left as they are: "LIAN" read "UAN"
//   and "WAN" (the L's foot touches the I) at any threshold from 0.5 to 0.7
//   of the grey scale, at 1 to 4 times, and with the ink thinned or grown;
//   the monospaced M of "MR." read "HR." and "WR." (73 to 81), though the M
//   is the next reading of both (78, 79) and the strict reading above reads
//   "MR." (64), too little to win by confidence or by votes; "CARE" for
//   "CAKE" (a word, K the R's next reading at 43), "CONFECTIUNERY" (no
//   reading gives the U an O) and "MEL" for "MEI" (three letters, the L's
//   other readings at 0).
//   Letters whose strokes meet in print read as one: a capital L's foot
//   touching the I beside it as "U" ("UAN" for "LIAN", in every reading),
//   "rn" as "m", "cl" as "d". A word of letters of the top lines that the
//   dictionary does not know takes the spelling with the two letters in
//   place of the one where that is the one such spelling it knows: of the
//   360 such words of the set, one changed, to the true text; merchants
//   72 -> 73, the rest unchanged, no time more ("WAN", read for the same
//   name on another scan, is a word the dictionary knows and stays).
// - Letters and signs (real scans): the recogniser reads a printed X, Y or
//   V as "¥" and is sure of it (confidence 83 to 95: "U13/¥", "FG-¥00226",
//   "1.00 ¥ 15.90"), and the rules then take a receipt in ringgit for one
//   in yen. A yen sign is kept only where it stands for an amount, and
//   elsewhere takes the recogniser's next reading of it that is no currency
//   sign: yen signs in our rows 7 -> 0 (the true text has none), 3 of the 7
//   now read right, the fields unchanged.
//   A shop's name printed twice is misread once ("SANYO" above "SANYU
//   SUPPLY"): a word of five letters and more of the top lines takes the
//   spelling one letter apart that the page holds more often. Merchants
//   63 -> 65, three words changed, all to the true text, the rest unchanged.
//   Tried and left: the Latin data loaded without its word lists, as shop
//   names are no dictionary words ("SON" for "SDN"): no row changed.
//   A word of four letters and more that the dictionary does not know
//   ("BODKS", "Heauty", "Tatal") takes one letter's other reading that makes
//   a word it knows, of confidence 35 or more: merchants 65 -> 66, words
//   read exactly 50.1% (77.6% -> 77.8% of them nearly), the rest unchanged.
//   The letters' own confidence tells nothing here (78 to 97 for right and
//   wrong changes alike); with other readings from 20, the dictionary's
//   "SANYO" took the place of the printed "SANYU" (merchants 64); for words
//   of three letters as well, "TEO" became "TED" (merchants 66).
//   A 1 or a 0 among capital initials ("D.1.Y.") is an I or an O:
//   merchants 66 -> 67, words read exactly 50.1% -> 50.2%, the rest
//   unchanged.
//   The legal form ending a company's name is misread by a letter ("SON
//   BHD", "SDN BHO", "SON 3HD"), and the word beside it tells which form it
//   is: a word one letter from its place in a two-word form (of several
//   countries) next to the form's other word takes the form's spelling, and
//   at the line's end both words may be one letter off. Merchants 67 -> 69,
//   words read exactly 50.5% -> 50.6%, the rest unchanged.
//   A faded last word of a form leaves a mark or two read as a digit and
//   dots ("SDN 1..."): at the line's end (before the company's number at
//   most), a mark of no letters, two digits at most and at most one
//   character longer than the word, after a form's first word that begins
//   one form only and is no form's last word (not "PTY", "CO", "LTD"),
//   takes the form's last word. Merchants 71 -> 72, words read exactly
//   50.8% -> 50.9%, the rest unchanged.
//   A number written by hand above a shop's name, a figure's tail reaching
//   down into the name, was taken for a row of large print, and its box,
//   painted out of the body, took the end of the name with it ("WARAKUYA
//   PERMAS Cl"). Its marks stand over more than twice their median height,
//   the other large rows of these scans over 1.0 to 1.9 times: such a row
//   is left in the body. Merchants 70 -> 71, words read exactly 50.6%
//   -> 50.7%, the rest unchanged; the same at 2.25 and 2.5 times, but at
//   2.5 a half-size copy of that scan still lost the name (2.2 and 2.3
//   times there).
// - Barcodes: their areas are painted out before recognition, as their
//   modules read as strings of letters.
// - Grey scale: recognition works on luminance; transparent parts are laid on
//   white first so that they do not turn black. Real scans are printed in
//   coloured ink too (blue thermal print, purple dot-matrix print on pink
//   paper), and carry pens and stamps of other colours. Where the print is
//   coloured, the grey is each pixel's place on the line from the paper's
//   colour (the mean of the brighter half of the pixels) to the print's (of
//   the darkest 3%), less its distance from that line, paper and print
//   keeping their luminance: a red pen over blue print turns towards the
//   paper. Print is coloured when its difference from the paper lies 0.1 of
//   its length off grey, and so does that of the darkest 0.5% of the pixels:
//   in a photo, sparse black print on a receipt lying on coloured cloth
//   leaves the cloth among the darkest 3%, and without that check the print
//   came out grey 72 to 116 where its luminance is 25, lighter than the
//   cloth. 4 of the 126 real scans pass; grey scans, and black print on
//   tinted paper, keep their luminance exactly. Dates 117 -> 118, merchants,
//   totals and words read exactly (50.5%) unchanged, time unchanged.
//   Luminance already weighs the channels where blue and purple print differ
//   most from the paper, so no channel and no such line gives these inks more
//   contrast; and where a blue print's letters come out with their tops
//   missing ("buardian", "TUIAL"), the print itself lacks them. Tried and
//   left: every page of some colour (23 scans of mean chroma 0.0125 and more,
//   black print on tinted paper among them) taken this way: of those 23,
//   merchants 11 -> 9, dates 21 -> 20, totals 17 -> 15; with the 0.1 gate, on
//   the same 23, the channel of most contrast (merchants 11 -> 10, dates 21
//   -> 22), the line without the distance from it (no field changed), the
//   distance counted half or twice (merchants 10; merchants 10, dates 22,
//   totals 16), the print stretched to black (merchants 10), a gate of 0.05
//   that takes in the faint purple print too (dates 22, totals 16; the
//   darkest pixels of that print are nearly grey against pink paper); and the
//   ends set to the grey levels of the image library's luminance, which
//   weighs the channels after gamma, rather than to linear weights of their
//   colours (merchants 66, dates 117 on the whole set: specks above one
//   shop's name came out as a line), or for the photo's sake, rather than the
//   check of the darkest pixels, each pixel darker than the print kept at its
//   luminance where that is darker (dates 117, totals 86): on these few scans
//   the change is close to the noise.
// - No character whitelist: receipts carry "@", "%", "*", "#", "/" and
//   currency signs, and a whitelist only turns misreadings into others.
// - Word filter: specks, paper edges and the table around a receipt come out
//   as words of punctuation ("|", ";", "}") or single letters with low
//   confidence; dropping those keeps 99.7% of the right words and removes
//   70% of the wrong ones (rows of the rough set 54% -> 77%). Words of four
//   letters or digits and more are kept whatever their confidence: the
//   recogniser gives some clearly printed words a confidence of 0.
//   Above the page's first line holding a word of confidence 85, a line
//   with no such word and no word of more than four letters or digits is a
//   logo, a stamp or a note in pen ("Lisp  Gd pan" for "405095" written
//   over a shop's name, "Po  J", "Ww", "i,"), unless its second reading
//   (doubtful or top lines) holds a longer word: the line box of a name in
//   faint print read "Po 2" in the block and right alone. On the real scans
//   this drops 21 rows, none of them print (of 3526; rows read exactly stay
//   3099 of 3696, words read exactly 50.8%), and the rules take the shop's
//   name rather than such a row on three receipts, though its name is
//   misread on all three (merchants, dates, totals 71 121 92 unchanged).
//   Above that first sure word a line needs a word of confidence 65, not
//   50, unless its second reading holds a longer word: the rest of a logo
//   in coloured ink ("Quod FREED" for "EXPrint'") and three rows of a
//   faint page go (one a misreading of a row of print, "LOT  TM ON"), the
//   fields, rows read exactly (3099) and words (50.8%) unchanged. A
//   number written by hand above the name stays when read again whole
//   ("31803057": a second reading is kept for its longer word whatever its
//   confidence). Tried and left: the first sure word counted only when of
//   three letters or digits, as a number written by hand reads as sure
//   short words ("1 3 ol 0" for "31801017"): that row and ten of two faint
//   pages go, the rest unchanged, but so would a short row of print above
//   the name that the recogniser is sure of ("No 12").
// - Real scans: 126 scanned shop receipts (a sample of them, with their
//   licence, is in tests/QBExtraction/data) showed what the generated ones
//   did not; figures are the receipts whose merchant, date and total the
//   rules read right from our rows, before 38 98 74, against 78 126 95
//   from the true text. Letters of light thermal print fall apart into
//   pieces stacked one above another: letters are measured with small
//   vertical gaps closed, as on a tenth of the scans they were measured at
//   half their height and the whole body went the large-print road.
//   Logos, stamps and handwriting come out as lines of low-confidence words
//   ("Rozo9x", "Anz 7") that the rules take for the shop's name: a line
//   with no word of confidence 50 is dropped, and so is every word of a
//   large-print row below it (merchants 38 -> 51). Monospaced print leaves
//   the decimal point a cell of its own, read as a space ("65. 20"): a
//   number cut at its point by a gap under 0.6 line heights is joined
//   (totals 77 -> 81). Words mostly of digits are kept whatever their
//   confidence (dates 100 -> 102). Lines whose mean confidence is below 70
//   are read again on their own with a global threshold, as the page's
//   local one breaks up print bolder than the rest (a date in bold), and
//   the more confident reading stays, lines covering at most 0.3 of the
//   page (dot-matrix print is doubtful all over): 51 102 81 -> 53 104 83.
//   Zeros and fives of receipt print are read as other digits ("13:62:42",
//   "14-02-2618"), with the right one the recogniser's next choice: a date
//   or time that is not real takes the next readings of a digit or two that
//   make it real (dates 104 -> 110, the rest unchanged). A doubtful line
//   of digits is read a third time from the scan as it came, enlarged
//   twice: the preparation fills in or breaks up some faint digits that
//   the scan's grey still holds apart. That reading stays when it holds a
//   real date and the line's other readings hold none (dates 110 -> 111)
//   or are less confident (111 -> 112), the rest unchanged; and it stays
//   when it gives the same numbers as the reading passed over and other
//   ones than the reading kept: two readings of three outvote the third
//   (totals 83 -> 84, the rest unchanged). A word of too little
//   confidence that is shaped like one (three letters or digits and more,
//   "LiM’") stays in a line with two words of confidence 85 or more: such
//   a line is print, and the word is part of it (merchants 53 -> 54).
//   A yen sign next to a Y in a word of letters is that Y reported
//   twice ("D.I.Y¥." for "D.I.Y."): merchants 54 -> 56. Pen strokes
//   (totals circled, ticks, lines under a date) are marks taller and
//   wider than two letters, at most eight tall, with ink over less than
//   0.15 of their box: made white before recognition, totals 84 -> 85
//   (two gained, one lost to the rules taking a tax summary's "Total:"
//   that a stroke had hidden), the rest unchanged. A line of large print
//   of a few letters without digits ("aso", "Aos|": hand-written notes
//   over the shop's name) is dropped below a mean confidence of 65:
//   merchants 56 -> 57. Rows of large print are read at 40-pixel letters
//   rather than 30: tall, narrow digits of a total ("7.40") came apart
//   into pieces at 30 ("14)"); totals 85 -> 86, merchants 57 (two gained,
//   two lost), dates unchanged. A single misread letter loses a shop's
//   name ("KATSON" for "KAISON") with the recogniser sure of it: the first
//   six lines of letters are read again from the scan as it came, enlarged
//   twice, and a more confident reading of as many words takes their
//   place (merchants 57 -> 59, the rest unchanged, 0.17 s more a scan).
//   Printed rules next to a row (the dashed separators, a line under a
//   date) reach into the row's picture: digits beside them are misread
//   ("28/03" as "26/03"). Horizontal runs of ink 10 letter heights long
//   and more, gaps under 0.35 of a letter closed, are made white before
//   recognition: dates 112 -> 115 and totals 86 -> 87, merchants
//   unchanged, at 8 and 12 letter heights alike (113 87, 114 87), though
//   words read exactly fall from 51.0% to 49.7% (the command reads 47.7%):
//   table headings between rules read worse.
//   Digits of lines the recogniser is sure of are misread as well ("110.60"
//   for "110.00", "7,15"): read in the page's block under the recogniser's
//   own local threshold, some come out otherwise than in the line read alone
//   with a global one. A line of numbers of mean confidence 70 and more is
//   read alone from its own box (with the doubtful lines' margin the rows
//   beside it reach in: "TOTAL 210.00"), and where its numbers differ, from
//   the scan as it came at its size; a number these two give alike takes the
//   block's place. This changed the numbers of 42 such lines, 25 for the
//   better and 6 for the worse against the true text; totals stay 87 (110.00
//   and 7.15 gained, 137.15 lost to 137.45, and one lost as the rules take a
//   tax line's "1.07", read "1,07" before, for the total), words read exactly
//   49.7% -> 49.8%, the rest unchanged, 0.1 to 0.2 s more a scan. A doubtful
//   line of numbers is read alone without the margin too: dates 115 -> 116
//   ("20-06-2018" no longer read "20-08-2018"), words 49.9%, the rest
//   unchanged; without the margin for every doubtful line, totals 88 but
//   merchants 57; for its reading from the scan as it came as well, dates 115
//   and totals 86. As the third reading, the scan as it came at its size does
//   as well as the other pictures tried, with the fewest changes for the
//   worse: at 1.25 to 2 times, or the prepared picture at 0.75 to 2 times,
//   the changes for the better less those for the worse came to 8 to 21
//   against 19 (8 to 10 for the worse against 6), and the fields moved by a
//   receipt or two either way (dates 114 to 116, totals 87 to 89). Tried and
//   left out, on these scans: taking the line read alone when the scan as it
//   came, enlarged twice, agrees on its numbers (dates 115 -> 114, totals 87
//   -> 84 with the margin; 115 and 83 without), or when its mean or its
//   words' confidence is higher (113 and 86 both: the recogniser is as sure
//   of its misreadings); a global threshold for the whole page (words 50.4%,
//   but merchants 55, dates 112, totals 80); the recogniser's local threshold
//   with k 0.2 or 0.5 rather than 0.34 (merchants, dates, totals 52 111 85
//   and 55 109 80); lines with no word of confidence 50 keeping their dates
//   and amounts (a date over a dashed rule, read "S0/09/2018": no field
//   changed); lines holding a broken date ("2804/2017") read again as
//   doubtful ones (no change: no reading gets it right); rules found below
//   grey 192 rather than 128, for faint dashed rules (words 50.3%, totals 88,
//   but merchants 58, dates 111; at 160: 59 112 86) or with gaps up to 0.45
//   letters closed (totals 88, words 49.4%); pen strokes inked up to 0.2 of
//   their box, for a circle joined to a rule (merchants 58, a logo let
//   through).
// - Amounts (real scans): thermal print leaves 0 and 6, 1 and 4, 3 and 8
//   alike, and an amount misread so keeps its two decimals ("9.60" for the
//   "9.00" printed twice above it, "404.00" for "104.00"). A receipt prints
//   its amounts more than once (a total again as the amount paid): an
//   amount takes the next reading of a digit or two, of confidence 40 and
//   more, that stands on two other lines and more, and on more of them than
//   the amount as read. This changed 12 amounts, 10 to the true text (two
//   "0.00" became the "1.00" of a column of quantities); totals 87 -> 89,
//   the rest unchanged, words read exactly 50.5%, no time more. With other
//   readings from confidence 30, three amounts more changed, all to the
//   true text, the fields unchanged.
//   An amount read with one decimal lost its last digit ("71.0" for the
//   "71.00" paid): it takes the one digit that makes an amount standing on
//   two other lines and more. Totals 89 -> 90, the rest unchanged, two
//   amounts changed, both to the true digits. Dot-matrix print breaks an
//   amount's last digit into a sign ("141.5¢"): a line of numbers read
//   alone with other numbers than in the page's block, whose two other
//   readings do not outvote the block, takes the last digit of a number of
//   one decimal from its reading alone where that reads the same number
//   with one more digit (numbers with a point paired in order): totals
//   90 -> 91, one line changed, the rest unchanged.
//   Tried and left: other readings from confidence 20 (no line changed); an
//   amount confirmed by one other line (fields unchanged, 12 amounts changed,
//   some to the true text, but a right "30.30" took the "38.38" misread below
//   it); other readings kept from the lines read again as well as from the
//   page (totals 88: "7.15" became "7.16", "1.00" quantities took "7.00"
//   prices); an amount with a sign stuck to it ("“37.00") read alone from the
//   scan, enlarged 3 times, a bare amount read so taking its place (words
//   read exactly 50.5% -> 50.6%, fields unchanged: "“37.00" became "37.00",
//   not the printed "31.00", which no scale from 1 to 4 reads); pen strokes
//   measured without the straight runs of a rule they touch (2 letter heights
//   long and more; a circled total joined to the rule above it has ink over
//   0.176 of its box, 0.156 without runs of 3 letter heights): the circle
//   then goes, but the amount inside is read "TAZ" and the "0.00" over the
//   rule is lost, fields unchanged. A number of a line the recogniser is sure
//   of that the page prints elsewhere kept against two other readings that
//   outvote it with one it prints nowhere: two rows changed, both to the
//   true text ("000" back to "0.00"), fields unchanged.
//   Receipt printers strike their zeros through, and the recogniser reads
//   such a zero as an eight ("TOTAL: 38.38" printed large, the "30.30" above
//   it in body print read right). Both have two counters, but an eight's
//   stand apart across its waist while the slanting stroke leaves a zero's
//   sharing rows: a digit read 8 whose two counters (each a quarter of its
//   height or more) share two rows and a sixth of the smaller one's, and
//   half the narrower one's columns, in a box at most 0.7 as wide as tall,
//   is read 0. Totals 93 -> 94, merchants 71 and dates 121 unchanged, words
//   read exactly 50.8% -> 50.9%, two rows changed, one to the true text
//   (the body's slashed zeros of that scan, "12.50" read "12.58", go to
//   "12.56" by the line's other readings), no time more (median 1.31 s, the
//   command 0.63 s, against 1.30 and 0.62 the run before). Tried and left:
//   any digit so shaped (4, 6, 9 and 2 of body print went to 0 too: dates
//   121 -> 120, 27 rows for the worse against 15 for the better); eights in
//   boxes of any width and counters side by side (four real eights lost:
//   two glyphs in one box, "7806" read "7006"); the loss of the two readings
//   of a mutual pair as the judge between them ("38.38" to "30.30" 33 and
//   the reverse 34: no evidence either way). Left: "137.15" of a sure line,
//   read "137.45" alone and from the scan, with the block's own other
//   reading of its "1" a "4" of loss 1: the three readings are as sure of
//   either; "37.00" for "31.00", read right only alone at confidence 43
//   against 67 and 71; a circled "7.42" that no picture of it reads ("TA2"
//   from the command cropped tight).
// - Missed rows (real scans): a line of which the recogniser is sure of no
//   word is dropped, and a date row standing on a grey dashed rule is read
//   with the rule as one such line ("8005/2018" at no confidence), the
//   number beside it lost too. The rule is too light for the rules removed
//   before reading. Dropped lines at most three letter heights tall are read
//   again alone with a global threshold, until they cover a tenth of the
//   page, with the rules in lighter ink cleared from their picture (below
//   grey 192, gaps under 0.35 letters closed, 10 letter heights long and at
//   most 0.4 thick, with 2 pixels of their ragged edges), and a reading that
//   holds an amount, a date or a time goes into its place in reading order:
//   dates 116 -> 117, words read exactly 50.1% -> 50.3%, merchants and
//   totals unchanged, time unchanged (median 1.47 and 1.44 s a scan, run
//   one after the other). Tried and left: those rules cleared from the
//   whole page before it is read (words 51.2%, but merchants, dates, totals
//   61 114 86: a torn paper edge cleared of its line left its teeth to be
//   read as "eee", and digits of other rows came out otherwise), or only
//   from the picture that doubtful lines are read again from, or from every
//   line read alone (words 50.8%, dates 116 both: a dashed rule half
//   cleared spoiled the row over it, "002" read "wooo"), with the rule's
//   dashes followed beyond the run found across gaps up to a letter wide
//   (that row still spoiled); gaps up to 0.6 letters closed for them (the
//   tops of a row of bold capitals ran together into a rule, and the row
//   was cleared away); dropped lines read again with a margin of a quarter
//   of their height (totals 86, words 50.2%), up to six letter heights tall
//   and a quarter of the page (no change), taking readings of letters too
//   (words 50.6%, fields unchanged, but a logo came out as the top row, "gk
//   Fo."), or a third time from the scan as it came, enlarged twice, when
//   read alone they hold no number (words 50.4%, fields unchanged, 0.1 s
//   more a scan). The rows lost since are all found, so that rows looked
//   for in the ink between the lines read would add none: a date row and a
//   total row of blue print with the tops of the letters cut off, found and
//   misread ("TUIAL <b! INUL) 2.4") or dropped with no word at all; a total
//   row misread ("Kel lata! RH367.10" for "NET TOTAL RM367.10"); a faint
//   dot-matrix page read as noise all over; and the end of a shop's name
//   under a hand-written note, taken with the note as a row of large print
//   and dropped ("ep").
// - Dates (real scans): a year of four digits counts as real from 15 years
//   before the present on, as the reader's rules take none older: a year read
//   "2007" on a receipt of 2017 stood, being real from 1900 on, and the rules
//   then read no date at all; now the year takes the recogniser's next reading
//   of its digit ("13/07/2017"). Dates 117 -> 118, the rest unchanged
//   (merchants 67, totals 87, words read exactly 50.5%). Tried and left: a
//   date with one separator lost in faint print, where the other separator and
//   a year of four digits fix the form ("3007/2017" -> "30/07/2017",
//   "2018-0214"), the separator put back when that makes a real date: three
//   dates of rows read right more (rows read exactly 3095 -> 3096 of 3696),
//   but the fields unchanged (118), and a date misread rather than lost
//   ("2804/2017" for 25/04/2017 became 28/04/2017); with doubtful lines of
//   numbers read from the scan enlarged without the line's margin as well,
//   dates 117 and totals 86; two-digit years held to the same years (no row
//   changed). The other dates lost are found but misread in
//   every reading: a faint hyphen read as a space ("05 02-18"), the line read
//   alone more confidently and worse ("85 92-18"); a date on a faint dashed
//   rule read with it in the block ("-.-2103/2018" for 27/03/2018), alone as
//   "21092018", and from the scan enlarged with the line's margin as the rule
//   alone; blue print read "1/05/18" for 18/05/18 at no confidence (the
//   command reads no better); "2804/2017" in every English reading, where the
//   Latin data's reading of the top lines holds "25/04/2017" but only its
//   words of letters are taken.
//   A receipt prints its date more than once (on the receipt and on its
//   delivery or payment line): a date that stands on no other line takes
//   the recogniser's next reading of one digit, from confidence 20, where
//   that date stands on another ("01/16/2017" with "DD: 01/10/2017" below),
//   the rows of large print's other readings kept too, as such a date was
//   one: dates 120 -> 121, one row changed in the set, the rest unchanged.
//   From confidence 50, as for dates made real, no row changed (the digit's
//   other reading was 25 in the page's block).
//   A faint hyphen read as a space ("05 02-18") takes the date's other
//   separator where that makes a real date of two-digit day and month and a
//   year in range (two-digit years too), in the page's text and in judging
//   which reading of a line holds a real date; and a doubtful line's reading
//   alone, more confident, no longer replaces the block's when it loses the
//   block's real date ("85 92-18"): dates 121 -> 122, words read exactly
//   50.8% -> 50.9%, merchants 71 and totals 92, one row changed in the set.
//   A doubtful line's reading from the scan enlarged, more confident than
//   the one kept, no longer replaces it when both hold a real date, the two
//   differ, and the kept one's date word is the surer ("10-05-17" at 60
//   against "16-05-17" at 52 in a line of dot-matrix print merged with
//   noise): dates 122 -> 123, the rest unchanged (merchants 71, totals 92,
//   words 50.9%), one row changed; median time 1.29 s a scan both (main's
//   and this, run one after the other). Left: three dates no reading of
//   their digits makes right. "04-05-2018" is read "64-06-2013", its first
//   digit's first choice a "G" (91) with no other digit but the 6 (67), and
//   the year's 8 at 17 (the 3 at 95, and at 100 enlarged), so that other
//   readings of two or three digits by least loss stop at a wrong real date;
//   "05/02/2018", printed once, is read "06" at 86 and 94 with the 5 at 54
//   and 50; "27/03/2018" on a dashed rule is read "21" in every reading
//   (the 7 at 67 under the 1's 76), and "21/03/2018" is a real date.
// - Time (real scans): of a scan's 1.45 s (median), the recogniser's
//   readings took 88%: the page's block 37%, lines read again 50% (doubtful
//   lines 14%, sure lines of numbers read alone 10%, the top lines enlarged
//   and by the Latin data 20%, dropped lines 3%, rows of large print 3%).
//   Inside a reading, the network takes two thirds, the other readings of
//   each character (for dates, letters and yen signs) an eighth, and so does
//   the recogniser writing each line's picture to PNG and reading it back;
//   none of that can be left out without changing what is read. Preparing
//   the page took 9%, and 4% went to finding the printed rules by a bit-plane
//   closing and opening whose brick, ten letters long, shifts the page once
//   for each of its pixels. The rules are now found row by row, Sauvola's
//   thresholds four windows at a time, and the other pixel steps with less
//   work per pixel, each giving the same picture; and readings that cannot
//   change what is kept are left out: a top line within 5 of full
//   confidence read enlarged (85 of 756 such readings), and a line of
//   numbers read as it came when its reading alone holds another count of
//   numbers, which then cannot outvote (84 of 222). Every row of the set is
//   the same; the set's CPU time 192 and 206 s -> 179 and 180 s (one thread,
//   three scans at once, run alternately), the study's median 1.48 ->
//   1.33 s a scan (the command 0.63 and 0.64 s). Doubtful lines of
//   digits among the top lines were read enlarged twice with the same
//   picture and settings, once as doubtful and once as top lines; a reading
//   is now kept for a line read again with the same picture, piece, scale,
//   recogniser and settings (45 readings of the set): rows the same; about
//   1 s of the set, below what a shared machine lets one measure (the
//   study's CPU time, the command's readings in it, 260 and 257 s -> 258
//   and 259 s; the bench's median 1.26 -> 1.30 s). Left as it is: the
//   Latin data is loaded with the first scan that needs it (0.45 s, once).
//   Not ours to take: the recogniser's PNG round trip of each line is 11%
//   of a scan (zlib at its default level, set on its own copies of the
//   picture, so a level set on the page's is not seen); and the kernel's
//   4 to 15%, mostly paging in memory that malloc gives back and takes
//   again (with malloc's mmap and trim thresholds raised for the process,
//   four scans read 4% faster). Tried and left: two rounds of other
//   readings of each character rather than five, 7% less time, but 10
//   lines read otherwise, the dictionary's other letters lost with them
//   ("Titel" for "Total", "Reference Nuuber").
// - Inverted text is not tried: receipts are dark print on light paper.
// - Languages: English, then those of the library's region and of the
//   person's locale; English alone reads 37% of the words of good Greek
//   scans, English with Greek 70%, at about twice the time.
// - Spaces: instead of preserving tesseract's interword spaces, a line is cut
//   where two words stand more than 2.5 line heights apart, and each part is
//   reported as a line of its own, as the platform's recogniser reports a
//   label and its far-off amount; the row grouping joins them again with two
//   spaces. Within a part, words are joined by one space.
//
// Time: 0.65 to 0.75 s per 2000 x 3000 photo, JPEG decoding included (0.1 s
// of it barcodes, 0.15 s preparing the picture), against 0.5 to 0.6 s for
// the tesseract command-line program with its defaults on the same photos,
// process start and model loading (0.1 s) included. Small scans cost more
// than the command (0.6 s against 0.45 s a good scan), as they are read
// enlarged; poor ones less (0.5 s against 0.9 s).

#define ZX_USE_UTF8 // ZXing::Result::text() as UTF-8

#include "Platform/TextRecognition/TextRecognizer.h"

#include "Platform/TextRecognition/PixelSteps.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTransform>

#include <ZXing/ReadBarcode.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qb::platform::recognition {

namespace {

// Tesseract's own thresholding of the body's picture: Sauvola.
constexpr const char* kRecognitionThresholding = "2";

// Sauvola binarisation: half-width of the window and the k factor.
constexpr int kSauvolaHalfWindow = 25;
constexpr float kSauvolaFactor = 0.2f;
// Width in grey levels of the soft threshold given to the recogniser.
constexpr int kSoftThresholdWidth = 60;

// Letter heights (median height of the marks on the page, in pixels).
constexpr double kLargeLetters = 40;
constexpr double kLargeLettersTarget = 30;
// Rows of large print are read with letters of this height, enlarged at most
// by the second figure: the thick strokes of a shop's name printed large
// keep their counters open better than at the body's size.
constexpr double kLargeRowLettersTarget = 40;
constexpr double kMostLargeRowUpscale = 2;
constexpr double kSmallLetters = 20;
constexpr double kSmallLettersTarget = 26;
constexpr double kMaximumUpscale = 3;
// Enlarging a grainy picture makes letters of its grain: such pictures are
// enlarged at most twice. Grain is the median difference of neighbouring
// paper pixels, in grey levels.
constexpr double kMaximumGrainyUpscale = 2;
constexpr int kGrainyPaper = 5;
// The text area: found from this many marks at least, leaving out this share
// of them on each side, with a margin of so many letter heights; used when
// it is less than this share of the picture.
constexpr std::size_t kLeastMarksForTextArea = 50;
constexpr double kTextAreaOutliers = 0.002;
constexpr double kTextAreaMarginInLetters = 4;
constexpr double kLeastTextAreaShare = 0.85;
// Marks lower than this are specks, not letters.
constexpr int kLeastMarkHeight = 4;
// Letters are measured with vertical gaps up to this many pixels less one
// closed: faded thermal print breaks a letter into pieces stacked one above
// another, each of which would count as a short letter of its own.
constexpr int kMarkClosing = 5;
// The paper's brightness is sampled in blocks of a 150th of the picture's
// longer side (at least 6 pixels) and spread over 5 x 5 blocks.
constexpr int kPaperBlocksAlong = 150;
constexpr int kLeastPaperBlock = 6;
constexpr int kPaperReach = 2;
constexpr qint64 kMaximumScaledPixels = 24'000'000;

// A mark at least this many letter heights tall and wide, at most the
// second figure tall, with ink over less than this share of its box, is a
// pen stroke.
constexpr double kPenStrokeInLetters = 2;
constexpr double kMostPenStrokeInLetters = 8;
constexpr double kPenStrokeInk = 0.15;

// Horizontal runs of ink at least this many letter heights long, once gaps
// of the second figure's letter heights are closed, are printed rules:
// words have spaces wider than that gap, and no word's letters join over
// so long a run.
constexpr double kRuleInLetters = 10;
constexpr double kRuleGapInLetters = 0.35;
// Rules are looked for again in ink lighter than this grey, taking only
// those at most the second figure's letter heights thick.
constexpr int kFaintRuleLevel = 192;
constexpr double kMostFaintRuleInLetters = 0.4;
constexpr int kFaintRuleEdge = 2;

// Skew search range and the least skew and confidence worth turning for.
constexpr float kSkewSweepDegrees = 20;
constexpr double kLeastSkewDegrees = 1;
constexpr float kLeastSkewConfidence = 1.5f;

// Least confidence (0 to 100) of a reported word of one or two characters
// and of a longer one.
constexpr float kLeastShortWordConfidence = 40;
constexpr float kLeastWordConfidence = 25;
// Words this long and made of letters and digits are kept whatever their
// confidence: the recogniser gives some clearly printed words none at all.
constexpr int kTrustedWordLength = 4;
// A word shaped like one but of too little confidence is kept in a line
// holding this many words of the second figure's confidence, when it has
// this many letters or digits: the recogniser gives some clearly printed
// words next to none.
constexpr int kLeastSureWords = 2;
constexpr float kSureWordConfidence = 85;
constexpr int kLeastWeakWordLength = 3;
// A line none of whose words reaches this confidence is no text: a logo,
// a stamp or handwriting read as letters.
constexpr float kLeastLineConfidence = 50;
// Above the page's first line holding a word of sure confidence, a line
// with no such word and no word longer than this many letters or digits is
// a logo, a stamp or a hand-written note read as fragments ("Lisp",
// "Gd pan", "Po J"), not print.
constexpr int kMostLeadingMarkLetters = 4;
// Above that line, a line needs a word of this confidence to be print: the
// rest of a logo reads as longer words of little confidence.
constexpr float kLeastLeadingLineConfidence = 65;
// Above that line, a line of this many words of kLeastWeakWordLength letters
// or digits and that confidence is print, short as they are.
constexpr int kLeastLeadingPrintWords = 2;
// A line of the body whose words' mean confidence is below this is read
// again on its own, and the second reading replaces the first when its
// confidence is higher by more than the second figure.
constexpr float kDoubtfulLineConfidence = 70;
constexpr float kBetterLineConfidence = 5;
// No reading's mean confidence passes this (100, and the rounding of a mean
// of means): a line this close to it needs no second reading to be beaten.
constexpr float kMostLineConfidence = 100.01f;
// The second readings stop once their lines cover this share of the page's
// picture: a page that reads poorly all over (dot-matrix print) would
// otherwise be read twice.
constexpr double kRereadingShare = 0.3;
// Lines left out for want of a sure word are read again when at most this
// many letter heights tall, until they cover the second figure's share of
// the page.
constexpr double kMostDroppedLineInLetters = 3;
constexpr double kDroppedRereadingShare = 0.1;
// A doubtful line of this many digits or more is read a third time, from
// the picture as it came, enlarged by the second figure: the page's
// preparation can fill a faint digit's gaps or break its strokes, which the
// grey of the scan still holds apart.
constexpr int kLeastDateDigits = 4;
constexpr double kDateRereadScale = 2;
// A sure line of numbers whose reading alone differs is read from the
// picture as it came at this scale: enlarged, it agrees less often with the
// true digits.
constexpr double kNumberRereadScale = 1;
// The first lines of the body holding this many letters, where the shop's
// name is printed, are read again from the picture as it came, enlarged by
// the third figure.
constexpr int kTopLinesReread = 6;
constexpr int kLeastTopLineLetters = 3;
// Words of the top lines this long and longer that the dictionary does not
// know may hold a letter read for two that touch.
constexpr int kLeastTouchingLetters = 3;
// Words of the top lines this long and longer take the page's more frequent
// spelling of them.
constexpr int kLeastSpellingLetters = 5;
// A faded word leaves a mark or two: read as more digits, it is a number.
constexpr qsizetype kMostFadedFormDigits = 2;
// A word of letters this long that the dictionary does not know takes a
// letter's other reading of the second figure's confidence or more that
// makes one it knows.
constexpr int kLeastDictionaryLetters = 4;
constexpr float kLeastOtherLetterConfidence = 35;
constexpr double kTopLineRereadScale = 2;
// A top line's print is the darkest share of its pixels, its paper the
// brightest half. Faint ink beside a line, within a letter height of its
// ends, is darker than its paper by the second figure's share of their
// difference, in columns over a third of the line's height; such a line is
// read again over that ink, black where the scan is darker than the third
// figure's share of the way from print to paper.
constexpr double kLinePrintShare = 0.02;
constexpr double kFaintInkContrast = 0.08;
constexpr double kFaintInkLevel = 0.95;
// Two words of two readings of one line are readings of one word when at
// least this share of their characters is the same.
constexpr double kLeastWordLikeness = 0.5;
// Least confidence of every word read from a row of large print: what is
// large on a receipt and not the shop's name is mostly a logo, a stamp or
// handwriting, which the recogniser reads as confident-looking words.
constexpr float kLeastLargeTextConfidence = 50;
// A line of large print whose words have at most this many letters, and no
// digits, is read as text only above the second figure's mean confidence.
constexpr int kMostShortLargeTextLetters = 3;
constexpr float kLeastShortLargeTextConfidence = 65;

// A digit the recogniser took for next most likely, with at least this
// confidence, may stand in for the one it read where that makes a date or
// time real; a year of four digits is real from this many years ago on:
// a receipt is read within years of its printing, and an older year is a
// misread digit ("13/07/2007" for 2017) that the reader's rules refuse too.
constexpr float kLeastOtherDigitConfidence = 50;
constexpr int kMostYearsAgo = 15;

// An amount takes another reading of a digit or two of at least this
// confidence when the amount so read stands on this many other lines of the
// page, and on more than the amount as read: the page confirms a reading
// the recogniser was less sure of.
constexpr float kLeastOtherAmountDigitConfidence = 30;
constexpr qsizetype kLeastAmountLinesElsewhere = 2;
// A date standing on no other line takes another reading of one digit of at
// least this confidence when that date stands on another line.
constexpr float kLeastOtherDateDigitConfidence = 20;

// Linear barcodes looked for in one picture, and the white margin painted
// around each found one.
constexpr int kMostLinearSymbols = 8;
constexpr double kLinearSymbolMargin = 6;

// Rows of marks whose median height is this many times the body text's are
// read on their own; marks from the second factor up make up such rows, so
// that a large row keeps its shorter letters.
constexpr double kLargeTextInLetters = 1.6;
constexpr double kTallMarkInLetters = 1.25;
// A row of such marks taller than this many of its letters' heights is no
// printed row but figures written by hand or a circle drawn around a total,
// whose strokes reach into the printed rows beside them: left in the body,
// they do not cut those rows out of it.
constexpr double kMostLargeTextRowInLetters = 2;
// A row of large print is taken with a margin of this share of its letters'
// height, small enough to keep clear of the lines next to it, and given to
// the recogniser with a white border of so many pixels.
constexpr double kLargeTextMargin = 0.15;
// Ink beside a row of large print closer than this many of its letter
// heights belongs to the row.
constexpr double kLargeTextGapInLetters = 1.5;
constexpr int kLargeTextPadding = 16;
// A matrix symbol's corners moved out from its centre by this factor take in
// its quiet zone.
constexpr double kMatrixSymbolGrowth = 1.25;

// A gap between words wider than this many line heights separates parts.
constexpr double kPartGapInLineHeights = 2.5;
// A number cut at its decimal point by a gap narrower than this many line
// heights is one number.
constexpr double kPointGapInLineHeights = 0.6;

// Share of a page's pixels, the darkest, taken for the colour of its print.
constexpr double kInkShare = 0.03;
// The darkest of all, which must be of the print's colour as well.
constexpr double kDarkestInkShare = 0.005;
// Print is coloured when its difference from the paper's colour lies this far
// off grey (its part off grey over its length): purple or blue print, not
// black print on tinted paper or a scan's colour cast.
constexpr double kColouredPrint = 0.1;

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct BoxaDeleter {
    void operator()(Boxa* boxa) const { boxaDestroy(&boxa); }
};

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TessText = std::unique_ptr<char, TextDeleter>;

// Whether the colour difference `axis` is that of coloured print.
bool offGrey(const std::array<double, 3>& axis)
{
    const double length2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    const double mean = (axis[0] + axis[1] + axis[2]) / 3;
    double offGrey2 = 0;
    for (int c = 0; c < 3; ++c)
        offGrey2 += (axis[c] - mean) * (axis[c] - mean);
    return length2 >= 1 && offGrey2 >= kColouredPrint * kColouredPrint * length2;
}

} // namespace

QImage printGrey(const QImage& image)
{
    const QImage luminance = image.convertToFormat(QImage::Format_Grayscale8);
    if (image.isGrayscale())
        return luminance;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    // Colour sums per luminance level, for the paper's and the print's colour.
    std::array<double, 256> count{};
    std::array<std::array<double, 3>, 256> sums{};
    for (int y = 0; y < height; ++y) {
        const QRgb* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const uchar* levels = luminance.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int level = levels[x];
            count[level] += 1;
            sums[level][0] += qRed(pixels[x]);
            sums[level][1] += qGreen(pixels[x]);
            sums[level][2] += qBlue(pixels[x]);
        }
    }
    const double total = double(width) * double(height);
    std::array<double, 3> paper{};
    std::array<double, 3> ink{};
    std::array<double, 3> darkest{};
    double paperCount = 0;
    double inkCount = 0;
    double darkestCount = 0;
    double seen = 0;
    for (int level = 0; level < 256; ++level) {
        const bool inInk = seen < total * kInkShare;
        const bool inDarkest = seen < total * kDarkestInkShare;
        const bool inPaper = seen + count[level] > total / 2;
        for (int c = 0; c < 3; ++c) {
            ink[c] += inInk ? sums[level][c] : 0;
            darkest[c] += inDarkest ? sums[level][c] : 0;
            paper[c] += inPaper ? sums[level][c] : 0;
        }
        inkCount += inInk ? count[level] : 0;
        darkestCount += inDarkest ? count[level] : 0;
        paperCount += inPaper ? count[level] : 0;
        seen += count[level];
    }
    if (inkCount == 0 || darkestCount == 0 || paperCount == 0)
        return luminance;
    std::array<double, 3> axis{};
    std::array<double, 3> darkestAxis{};
    for (int c = 0; c < 3; ++c) {
        ink[c] /= inkCount;
        paper[c] /= paperCount;
        axis[c] = paper[c] - ink[c];
        darkestAxis[c] = paper[c] - darkest[c] / darkestCount;
    }
    // In a photo, sparse black print on a receipt lying on coloured cloth
    // leaves the cloth among the darkest pixels; the darkest of all are the
    // print's, so they must be of its colour too.
    if (!offGrey(axis) || !offGrey(darkestAxis))
        return luminance;
    const auto luminanceOf = [](const std::array<double, 3>& colour) {
        return 0.299 * colour[0] + 0.587 * colour[1] + 0.114 * colour[2];
    };
    const double paperLevel = luminanceOf(paper);
    const double inkLevel = luminanceOf(ink);
    const double length2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];

    // Each pixel's place between paper (0) and print (1) on the line through
    // their colours, less its distance from that line: ink of another colour
    // (a pen, a stamp) is no print. The two ends keep their luminance, and
    // a pixel lighter than the paper stays lighter, by at most its distance.
    QImage result(width, height, QImage::Format_Grayscale8);
    const double length = std::sqrt(length2);
    for (int y = 0; y < height; ++y) {
        const QRgb* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* target = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double away[3] = {paper[0] - qRed(pixels[x]), paper[1] - qGreen(pixels[x]),
                                    paper[2] - qBlue(pixels[x])};
            const double along = (away[0] * axis[0] + away[1] * axis[1] + away[2] * axis[2]) / length2;
            double aside2 = 0;
            for (int c = 0; c < 3; ++c)
                aside2 += (away[c] - along * axis[c]) * (away[c] - along * axis[c]);
            const double aside = std::sqrt(aside2) / length;
            const double darkness = along > 0 ? std::max(along - aside, 0.0) : std::max(along, -aside);
            const double level = paperLevel - darkness * (paperLevel - inkLevel);
            target[x] = uchar(std::clamp(std::lround(level), 0L, 255L));
        }
    }
    return result;
}

namespace {

// The picture recognition reads, transparent parts laid on white.
QImage greyImage(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return printGrey(image);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return printGrey(flat);
}

// A 3 x 3 mean, edge pixels repeated outwards: light smoothing against
// sensor noise and JPEG artefacts.
QImage smoothed(const QImage& grey)
{
    Q_ASSERT(grey.format() == QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    std::vector<quint16> across(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* source = grey.constScanLine(y);
        quint16* sums = across.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            sums[x] = quint16(source[std::max(x - 1, 0)] + source[x] + source[std::min(x + 1, width - 1)]);
    }
    QImage result(width, height, QImage::Format_Grayscale8);
    const auto row = [&](int y) { return across.data() + std::size_t(y) * std::size_t(width); };
    for (int y = 0; y < height; ++y) {
        const quint16* above = row(std::max(y - 1, 0));
        const quint16* here = row(y);
        const quint16* below = row(std::min(y + 1, height - 1));
        uchar* target = result.scanLine(y);
        for (int x = 0; x < width; ++x)
            target[x] = uchar((above[x] + here[x] + below[x] + 4) / 9);
    }
    return result;
}

// The grey picture divided by the brightness of its paper, so that faded
// print, shadows, creases and uneven light stand on an even white page:
// the brightest level of each block, spread over its neighbours (so that
// a block inside a letter still finds paper) and smoothed, then
// interpolated between block centres.
QImage flattened(const QImage& grey)
{
    Q_ASSERT(grey.format() == QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    const int block = std::max(kLeastPaperBlock, std::max(width, height) / kPaperBlocksAlong);
    const int columns = (width + block - 1) / block;
    const int rows = (height + block - 1) / block;
    const auto cell = [columns](int row, int column) { return std::size_t(row) * columns + column; };
    std::vector<int> brightest(std::size_t(columns) * rows, 0);
    for (int y = 0; y < height; ++y) {
        const uchar* line = grey.constScanLine(y);
        int* cells = brightest.data() + cell(y / block, 0);
        for (int x = 0; x < width; ++x)
            cells[x / block] = std::max<int>(cells[x / block], line[x]);
    }
    std::vector<int> spread(brightest.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            int best = 0;
            for (int dr = -kPaperReach; dr <= kPaperReach; ++dr) {
                for (int dc = -kPaperReach; dc <= kPaperReach; ++dc)
                    best = std::max(
                        best,
                        brightest[cell(std::clamp(r + dr, 0, rows - 1), std::clamp(c + dc, 0, columns - 1))]);
            }
            spread[cell(r, c)] = best;
        }
    }
    std::vector<float> paper(spread.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            int sum = 0;
            int count = 0;
            for (int rr = std::max(0, r - 1); rr <= std::min(rows - 1, r + 1); ++rr) {
                for (int cc = std::max(0, c - 1); cc <= std::min(columns - 1, c + 1); ++cc) {
                    sum += spread[cell(rr, cc)];
                    ++count;
                }
            }
            // A black page has no paper to divide by.
            paper[cell(r, c)] = std::max(16.0f, float(sum) / float(count));
        }
    }
    QImage result(width, height, QImage::Format_Grayscale8);
    std::vector<float> across(static_cast<std::size_t>(columns));
    // Where each column stands between block centres: the same for every row.
    std::vector<int> firstColumn(static_cast<std::size_t>(width));
    std::vector<int> secondColumn(static_cast<std::size_t>(width));
    std::vector<float> columnWeight(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const float fx = std::clamp((float(x) + 0.5f) / float(block) - 0.5f, 0.0f, float(columns - 1));
        const int c0 = int(fx);
        firstColumn[std::size_t(x)] = c0;
        secondColumn[std::size_t(x)] = std::min(c0 + 1, columns - 1);
        columnWeight[std::size_t(x)] = fx - float(c0);
    }
    for (int y = 0; y < height; ++y) {
        const float fy = std::clamp((float(y) + 0.5f) / float(block) - 0.5f, 0.0f, float(rows - 1));
        const int r0 = int(fy);
        const int r1 = std::min(r0 + 1, rows - 1);
        const float wy = fy - float(r0);
        for (int c = 0; c < columns; ++c)
            across[std::size_t(c)] = paper[cell(r0, c)] * (1 - wy) + paper[cell(r1, c)] * wy;
        const uchar* source = grey.constScanLine(y);
        uchar* target = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const auto at = std::size_t(x);
            const float wx = columnWeight[at];
            const float level =
                across[std::size_t(firstColumn[at])] * (1 - wx) + across[std::size_t(secondColumn[at])] * wx;
            target[x] = uchar(std::clamp(int(float(source[x]) * 255.0f / level + 0.5f), 0, 255));
        }
    }
    return result;
}

// The median difference between neighbouring pixels of paper (bright ones):
// sensor noise and paper grain, in grey levels.
int paperGrain(const QImage& grey)
{
    std::vector<int> differences;
    for (int y = 0; y < grey.height(); y += 2) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x + 1 < grey.width(); x += 2) {
            if (line[x] > 200 && line[x + 1] > 200)
                differences.push_back(std::abs(int(line[x]) - int(line[x + 1])));
        }
    }
    if (differences.empty())
        return 0;
    const auto middle = differences.begin() + qsizetype(differences.size() / 2);
    std::nth_element(differences.begin(), middle, differences.end());
    return *middle;
}

// Sauvola's threshold of every pixel: with m the mean and s the standard
// deviation of the grey values in a square window around it (cut off at the
// picture's edges), m * (1 + k * (s / 128 - 1)). Sliding sums keep it linear
// in the number of pixels.
QImage sauvolaThresholds(const QImage& grey)
{
    Q_ASSERT(grey.format() == QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    const int radius = kSauvolaHalfWindow;
    // Sums over the window's rows, per column: at most 51 * 255 * 255.
    std::vector<qint32> columnSums(std::size_t(width), 0);
    std::vector<qint32> columnSquares(std::size_t(width), 0);
    const auto addRow = [&](int y, int sign) {
        const uchar* source = grey.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int value = source[x];
            columnSums[x] += sign * value;
            columnSquares[x] += sign * value * value;
        }
    };
    for (int y = 0; y <= std::min(radius, height - 1); ++y)
        addRow(y, 1);
    std::vector<qint64> sumsBefore(std::size_t(width) + 1, 0);
    std::vector<qint64> squaresBefore(std::size_t(width) + 1, 0);
    // Each window's sums (at most 51 * 51 * 255 * 255) and pixel count.
    std::vector<qint32> windowSums(static_cast<std::size_t>(width));
    std::vector<qint32> windowSquares(static_cast<std::size_t>(width));
    std::vector<qint32> windowCounts(static_cast<std::size_t>(width));

    QImage thresholds(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        if (y > 0) {
            if (y + radius < height)
                addRow(y + radius, 1);
            if (y - radius - 1 >= 0)
                addRow(y - radius - 1, -1);
        }
        const int rows = std::min(height - 1, y + radius) - std::max(0, y - radius) + 1;
        // Sums of the columns before each one: a window's sum is the
        // difference of two, with no branch at the picture's edges.
        for (int x = 0; x < width; ++x) {
            sumsBefore[std::size_t(x) + 1] = sumsBefore[std::size_t(x)] + columnSums[std::size_t(x)];
            squaresBefore[std::size_t(x) + 1] = squaresBefore[std::size_t(x)] + columnSquares[std::size_t(x)];
        }
        for (int x = 0; x < width; ++x) {
            const auto first = std::size_t(std::max(0, x - radius));
            const auto end = std::size_t(std::min(width - 1, x + radius)) + 1;
            windowSums[std::size_t(x)] = qint32(sumsBefore[end] - sumsBefore[first]);
            windowSquares[std::size_t(x)] = qint32(squaresBefore[end] - squaresBefore[first]);
            windowCounts[std::size_t(x)] = rows * int(end - first);
        }
        uchar* target = thresholds.scanLine(y);
        int x = 0;
#if defined(__SSE2__)
        // Four windows at a time, with the same single-precision operations
        // in the same order as below, and so the same thresholds.
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 factor = _mm_set1_ps(kSauvolaFactor);
        const __m128 scale = _mm_set1_ps(128.0f);
        const auto load = [](const std::vector<qint32>& values, int at) {
            return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values.data() + at)));
        };
        for (; x + 4 <= width; x += 4) {
            const __m128 count = load(windowCounts, x);
            const __m128 mean = _mm_div_ps(load(windowSums, x), count);
            const __m128 variance =
                _mm_sub_ps(_mm_div_ps(load(windowSquares, x), count), _mm_mul_ps(mean, mean));
            const __m128 deviation = _mm_sqrt_ps(_mm_max_ps(variance, zero));
            const __m128 threshold = _mm_mul_ps(
                mean, _mm_add_ps(one, _mm_mul_ps(factor, _mm_sub_ps(_mm_div_ps(deviation, scale), one))));
            const __m128i levels = _mm_cvttps_epi32(threshold);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(levels, levels), _mm_setzero_si128());
            const int four = _mm_cvtsi128_si32(bytes);
            std::memcpy(target + x, &four, sizeof four);
        }
#endif
        for (; x < width; ++x) {
            const auto at = std::size_t(x);
            const float count = float(windowCounts[at]);
            const float mean = float(windowSums[at]) / count;
            const float deviation = std::sqrt(std::max(0.0f, float(windowSquares[at]) / count - mean * mean));
            const float threshold = mean * (1 + kSauvolaFactor * (deviation / 128 - 1));
            target[x] = uchar(std::clamp(int(threshold), 0, 255));
        }
    }
    return thresholds;
}

// Black (1) where the grey is below its threshold, as leptonica wants it;
// `level` for every pixel when there is no threshold picture.
PixPtr binaryBelow(const QImage& grey, const QImage& thresholds, int level = 0)
{
    PixPtr binary(pixCreate(grey.width(), grey.height(), 1));
    if (!binary)
        return {};
    l_uint32* data = pixGetData(binary.get());
    const int wordsPerLine = pixGetWpl(binary.get());
    const int width = grey.width();
    // The leftmost pixel of a word is its highest bit.
    const auto setRow = [&](l_uint32* line, const auto& below) {
        for (int x0 = 0; x0 < width; x0 += 32) {
            const int end = std::min(width, x0 + 32);
            l_uint32 word = 0;
            for (int x = x0; x < end; ++x)
                word |= l_uint32(below(x)) << (31 - (x - x0));
            line[x0 / 32] = word;
        }
    };
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* source = grey.constScanLine(y);
        l_uint32* line = data + qsizetype(y) * wordsPerLine;
        if (thresholds.isNull()) {
            setRow(line, [&](int x) { return source[x] < level; });
        } else {
            const uchar* limit = thresholds.constScanLine(y);
            setRow(line, [&](int x) { return source[x] < limit[x]; });
        }
    }
    return binary;
}

// Pushes every pixel towards black or white around its threshold, keeping a
// ramp of grey `kSoftThresholdWidth` levels wide.
QImage softThreshold(const QImage& grey, const QImage& thresholds)
{
    // The ramp's value for every difference from -255 to 255.
    std::array<uchar, 511> ramp{};
    for (int difference = -255; difference <= 255; ++difference)
        ramp[std::size_t(difference + 255)] =
            uchar(std::clamp(128 + difference * 128 / kSoftThresholdWidth, 0, 255));
    QImage result(grey.size(), QImage::Format_Grayscale8);
    const int width = grey.width();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* source = grey.constScanLine(y);
        const uchar* limit = thresholds.constScanLine(y);
        uchar* target = result.scanLine(y);
        for (int x = 0; x < width; ++x)
            target[x] = ramp[std::size_t(int(source[x]) - int(limit[x]) + 255)];
    }
    return result;
}

struct PageMeasure {
    double letterHeight = 0; // 0 when too few marks were found
    double skewDegrees = 0;  // clockwise turn that levels the lines
    QRect text;              // where the letters are; empty when unknown
};

// The area of the marks with a margin, leaving out the few farthest on each
// side (specks on a table around the receipt); empty with too few marks.
QRect textArea(const std::vector<QRect>& marks, double letterHeight, QSize size)
{
    if (marks.size() < kLeastMarksForTextArea || letterHeight <= 0)
        return {};
    std::vector<int> lefts, tops, rights, bottoms;
    for (const QRect& mark : marks) {
        lefts.push_back(mark.left());
        tops.push_back(mark.top());
        rights.push_back(mark.right());
        bottoms.push_back(mark.bottom());
    }
    const auto at = [](std::vector<int>& values, double share) {
        const auto nth = values.begin() + qsizetype(share * double(values.size() - 1));
        std::nth_element(values.begin(), nth, values.end());
        return *nth;
    };
    const int margin = std::max(16, int(kTextAreaMarginInLetters * letterHeight));
    const QRect area(QPoint(at(lefts, kTextAreaOutliers), at(tops, kTextAreaOutliers)),
                     QPoint(at(rights, 1 - kTextAreaOutliers), at(bottoms, 1 - kTextAreaOutliers)));
    return area.adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(0, 0), size));
}

PageMeasure measurePage(Pix* binary)
{
    PageMeasure measure;
    if (!binary)
        return measure;
    // Marks shaped like letters: not specks, not rules or page edges.
    const PixPtr closed(pixCloseBrick(nullptr, binary, 1, kMarkClosing));
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(closed ? closed.get() : binary, 8));
    std::vector<int> heights;
    std::vector<QRect> marks;
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= kLeastMarkHeight && h <= 300 && w >= 2 && w <= 2 * h) {
            heights.push_back(h);
            marks.emplace_back(x, y, w, h);
        }
    }
    if (heights.size() >= 10) {
        const auto middle = heights.begin() + qsizetype(heights.size() / 2);
        std::nth_element(heights.begin(), middle, heights.end());
        measure.letterHeight = *middle;
    }
    measure.text = textArea(marks, measure.letterHeight, QSize(pixGetWidth(binary), pixGetHeight(binary)));

    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (pixFindSkewSweepAndSearch(binary, &angle, &confidence, 4, 2, kSkewSweepDegrees, 1.0f, 0.01f) == 0 &&
        confidence >= kLeastSkewConfidence && std::abs(angle) >= kLeastSkewDegrees)
        measure.skewDegrees = angle;
    return measure;
}

double scaleForLetters(double letterHeight, QSize size, bool grainy)
{
    if (letterHeight <= 0)
        return 1;
    if (letterHeight > kLargeLetters)
        return kLargeLettersTarget / letterHeight;
    if (letterHeight < kSmallLetters) {
        double scale =
            std::min(grainy ? kMaximumGrainyUpscale : kMaximumUpscale, kSmallLettersTarget / letterHeight);
        const double pixels = double(size.width()) * size.height();
        scale = std::min(scale, std::sqrt(kMaximumScaledPixels / pixels));
        return std::max(1.0, scale);
    }
    return 1;
}

// The picture turned clockwise by `degrees` about its origin, inside a
// white canvas that holds all of it; `placement` maps into the canvas.
QImage turned(const QImage& grey, double degrees, QTransform& placement)
{
    QTransform rotation;
    rotation.rotate(degrees);
    const QRect bounds = rotation.mapRect(QRectF(grey.rect())).toAlignedRect();
    QImage level(bounds.size(), QImage::Format_Grayscale8);
    level.fill(255);
    QPainter painter(&level);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(-bounds.topLeft());
    painter.setTransform(rotation, true);
    painter.drawImage(0, 0, grey);
    painter.end();
    placement = rotation * QTransform::fromTranslate(-bounds.left(), -bounds.top());
    return level.convertToFormat(QImage::Format_Grayscale8);
}

// Pen strokes on the paper (a total circled, a tick, a line struck under a
// date) are marks much taller and wider than letters with little ink in
// their box; the recogniser reads them as letters or loses the text they
// enclose. Their ink is made white. Marks as tall as many lines or as wide
// as half the page are the paper's edge or the table beside it, to which
// letters may cling: they stay.
void removePenStrokes(QImage& picture, double letterHeight)
{
    if (letterHeight <= 0)
        return;
    const PixPtr binary = binaryBelow(picture, QImage(), 128);
    if (!binary)
        return;
    Pixa* pieces = nullptr;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnComp(binary.get(), &pieces, 8));
    const auto freePieces = qScopeGuard([&] { pixaDestroy(&pieces); });
    const int count = boxes && pieces ? boxaGetCount(boxes.get()) : 0;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h < kPenStrokeInLetters * letterHeight || w < kPenStrokeInLetters * letterHeight ||
            h > kMostPenStrokeInLetters * letterHeight || w > picture.width() / 2)
            continue;
        const PixPtr piece(pixaGetPix(pieces, i, L_CLONE));
        l_int32 ink = 0;
        if (!piece || pixCountPixels(piece.get(), &ink, nullptr) != 0 ||
            double(ink) >= kPenStrokeInk * double(w) * double(h))
            continue;
        const l_uint32* data = pixGetData(piece.get());
        const int wordsPerLine = pixGetWpl(piece.get());
        for (int row = 0; row < h; ++row) {
            const l_uint32* line = data + qsizetype(row) * wordsPerLine;
            uchar* target = picture.scanLine(y + row);
            for (int column = 0; column < w; ++column) {
                if (GET_DATA_BIT(line, column))
                    target[x + column] = 255;
            }
        }
    }
}

// The long horizontal runs of ink darker than `level` in `picture`, gaps
// of a dashed or dotted rule closed: where rules are; none when leptonica
// fails.
// The widest gap closed in a dashed rule, and the shortest rule, in pixels.
int ruleGap(double letterHeight)
{
    return std::max(3, int(kRuleGapInLetters * letterHeight));
}

int ruleLength(double letterHeight)
{
    return std::max(20, int(kRuleInLetters * letterHeight));
}

PixPtr ruleRuns(const QImage& picture, double letterHeight, int level)
{
    const PixPtr binary = binaryBelow(picture, QImage(), level);
    if (!binary)
        return nullptr;
    const PixPtr closed(pixCloseBrick(nullptr, binary.get(), ruleGap(letterHeight), 1));
    return PixPtr(closed ? pixOpenBrick(nullptr, closed.get(), ruleLength(letterHeight), 1) : nullptr);
}

// Rules printed in grey (a faded dashed separator, a date's dotted
// underline) stay below the threshold at which rules are looked for, and
// the recogniser reads the row above them with the rule as one line of
// nothing ("8005/2018" at no confidence, the rest of the row lost). Looked
// for in the lighter ink too, such a rule is told from the rows of print,
// whose grey fringes join there into long runs as well, by its thinness.
void removeFaintRules(QImage& picture, double letterHeight)
{
    const PixPtr runs = ruleRuns(picture, letterHeight, kFaintRuleLevel);
    if (!runs)
        return;
    // A rule's grey edges are too ragged for runs of their own: they go
    // with the rule.
    const PixPtr edged(pixDilateBrick(nullptr, runs.get(), 1, 2 * kFaintRuleEdge + 1));
    if (!edged)
        return;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(runs.get(), 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    const l_uint32* data = pixGetData(edged.get());
    const int wordsPerLine = pixGetWpl(edged.get());
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h > kMostFaintRuleInLetters * letterHeight)
            continue;
        for (int row = std::max(0, y - kFaintRuleEdge);
             row < std::min(picture.height(), y + h + kFaintRuleEdge); ++row) {
            const l_uint32* line = data + qsizetype(row) * wordsPerLine;
            uchar* target = picture.scanLine(row);
            for (int column = x; column < x + w; ++column) {
                if (GET_DATA_BIT(line, column))
                    target[column] = 255;
            }
        }
    }
}

// Printed rules (dashed separators, the line under a date or a total) next
// to a row of print reach into the row's picture, and digits beside them are
// misread ("28/03" as "26/03") or the row is lost. They are made white:
// long horizontal runs of ink, a dashed or dotted rule's gaps closed.
// The runs are those ruleRuns finds at grey 128, found row by row: its
// bit-plane closing and opening took 0.06 s of a scan's 1.5.
void removeRules(QImage& picture, double letterHeight)
{
    if (letterHeight <= 0)
        return;
    whitenLongRuns(picture, 128, ruleGap(letterHeight), ruleLength(letterHeight));
}

// The picture the recogniser reads, the map from the caller's picture
// (pixels, y down) into it, and the height of its body text (0 when
// unknown).
struct PreparedPage {
    QImage picture;
    QTransform fromImage;
    double letterHeight = 0;
};

PreparedPage preparePage(const QImage& picture)
{
    PreparedPage page;
    const QImage grey = flattened(picture);
    QImage smooth = smoothed(grey);
    QImage thresholds = sauvolaThresholds(smooth);
    const PageMeasure measure = measurePage(binaryBelow(smooth, thresholds).get());
    const double scale = scaleForLetters(measure.letterHeight, grey.size(), paperGrain(grey) >= kGrainyPaper);
    // The table or scanner bed around the receipt costs recognition time in
    // proportion to its pixels, the more so once enlarged.
    QImage text = grey;
    if (!measure.text.isEmpty() && double(measure.text.width()) * measure.text.height() <
                                       kLeastTextAreaShare * grey.width() * grey.height()) {
        text = grey.copy(measure.text);
        smooth = smooth.copy(measure.text);
        thresholds = thresholds.copy(measure.text);
        page.fromImage = QTransform::fromTranslate(-measure.text.left(), -measure.text.top());
    }
    if (scale != 1) {
        const QSize size(std::max(1, qRound(text.width() * scale)),
                         std::max(1, qRound(text.height() * scale)));
        smooth = smoothed(text.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_Grayscale8));
        thresholds = sauvolaThresholds(smooth);
        page.fromImage = page.fromImage * QTransform::fromScale(double(size.width()) / text.width(),
                                                                double(size.height()) / text.height());
    }
    page.letterHeight = measure.letterHeight * scale;
    // The soft threshold whitens the background around the receipt.
    page.picture = softThreshold(smooth, thresholds);
    removePenStrokes(page.picture, page.letterHeight);
    // Turned after thresholding, so the white corners the turn brings in
    // meet a white background and draw no edges of their own.
    if (measure.skewDegrees != 0) {
        QTransform placement;
        page.picture = turned(page.picture, measure.skewDegrees, placement);
        page.fromImage = page.fromImage * placement;
    }
    // After turning, so that the rules run level.
    removeRules(page.picture, page.letterHeight);
    return page;
}

// A row of letters printed much larger than the body text, in the prepared
// picture, with the median height of its letters.
struct LargeText {
    QRect box;
    double letterHeight = 0;
};

// Rows of marks much taller than the body text: a shop's name or a heading
// printed large, which recognition of one uniform block of body text leaves
// out. Single marks (a logo's symbol, a stray blot) are left alone, and so
// are the capitals and tall letters of body text.
// A row of large print widened over the ink on either side of it, across
// gaps narrower than its letters are high: the letters of bold print run
// together into marks too wide to be taken for letters, and a row found
// from the others alone would cut its words. Only the middle half of the
// row's height is looked at, so that the lines above and below stay out.
QRect widenedOverInk(const QImage& picture, QRect box, double letterHeight)
{
    const int top = box.top() + box.height() / 4;
    const int bottom = box.bottom() - box.height() / 4;
    const auto inked = [&](int x) {
        for (int y = top; y <= bottom; ++y) {
            if (picture.constScanLine(y)[x] < 128)
                return true;
        }
        return false;
    };
    const int widestGap = int(kLargeTextGapInLetters * letterHeight);
    // Ink running on to the picture's edge is the paper's torn edge or the
    // table beyond it, not print: the widening stops before it.
    int left = box.left();
    int leftBeforeRun = left;
    for (int x = left - 1, gap = 0; x >= 0 && gap <= widestGap; --x) {
        if (inked(x)) {
            if (gap > 0)
                leftBeforeRun = x + 1;
            gap = 0;
            left = x;
        } else {
            ++gap;
        }
    }
    if (left == 0)
        left = leftBeforeRun;
    int right = box.right();
    int rightBeforeRun = right;
    for (int x = right + 1, gap = 0; x < picture.width() && gap <= widestGap; ++x) {
        if (inked(x)) {
            if (gap > 0)
                rightBeforeRun = x - 1;
            gap = 0;
            right = x;
        } else {
            ++gap;
        }
    }
    if (right == picture.width() - 1)
        right = rightBeforeRun;
    box.setLeft(left);
    box.setRight(right);
    return box;
}

QList<LargeText> largeTextRows(const QImage& picture, double bodyLetterHeight)
{
    QList<LargeText> rows;
    if (bodyLetterHeight <= 0)
        return rows;
    const PixPtr binary = binaryBelow(picture, QImage(), 128);
    if (!binary)
        return rows;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(binary.get(), 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    struct Row {
        QRect box;
        std::vector<int> heights;
        QRect inside; // of the marks clear of the picture's side edges
    };
    std::vector<QRect> marks;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= kTallMarkInLetters * bodyLetterHeight && h <= picture.height() / 3 && w <= 2 * h &&
            10 * w >= h)
            marks.emplace_back(x, y, w, h);
    }
    // Left to right, so that a row grows letter by letter.
    std::sort(marks.begin(), marks.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    std::vector<Row> found;
    for (const QRect& mark : marks) {
        const auto row = std::find_if(found.begin(), found.end(), [&](const Row& candidate) {
            const int overlap = std::min(candidate.box.bottom(), mark.bottom()) -
                                std::max(candidate.box.top(), mark.top()) + 1;
            const int gap = mark.left() - candidate.box.right();
            return 2 * overlap >= std::min(candidate.box.height(), mark.height()) &&
                   gap <= 3 * mark.height() / 2;
        });
        // A mark on the picture's side edge is the paper's torn edge or the
        // table beyond it: it is counted, but the row is read without it.
        const QRect inside = mark.left() > 0 && mark.right() < picture.width() - 1 ? mark : QRect();
        if (row == found.end()) {
            found.push_back({mark, {mark.height()}, inside});
        } else {
            row->box = row->box.united(mark);
            row->heights.push_back(mark.height());
            row->inside = row->inside.united(inside);
        }
    }
    for (Row& row : found) {
        if (row.heights.size() < 2)
            continue;
        const auto middleHeight = row.heights.begin() + qsizetype(row.heights.size() / 2);
        std::nth_element(row.heights.begin(), middleHeight, row.heights.end());
        if (*middleHeight < kLargeTextInLetters * bodyLetterHeight ||
            row.box.height() > kMostLargeTextRowInLetters * *middleHeight)
            continue;
        if (row.inside.isEmpty())
            continue;
        const int margin = int(kLargeTextMargin * *middleHeight);
        const QRect box = widenedOverInk(picture, row.inside, *middleHeight)
                              .adjusted(-margin, -margin, margin, margin)
                              .intersected(picture.rect());
        // Two pieces of one row, found apart and widened into each other.
        const auto same = std::find_if(rows.begin(), rows.end(), [&](const LargeText& other) {
            const QRect overlap = other.box.intersected(box);
            return !overlap.isEmpty() && 2 * overlap.height() >= std::min(other.box.height(), box.height());
        });
        if (same != rows.end()) {
            same->box = same->box.united(box);
            same->letterHeight = std::max(same->letterHeight, double(*middleHeight));
        } else {
            rows.append({box, double(*middleHeight)});
        }
    }
    return rows;
}

struct Word {
    QString text;
    bool weak = false; // kept only in a line of sure words
    float confidence = 0;
    QList<QRect> symbols;      // boxes in the recogniser's picture, y down
    QList<QChar> signReadings; // the other reading of each yen sign, in order
};

// Turns the boxes of `words` into one slanted box along `along` and maps its
// corners back into the caller's picture with the y axis turned upwards.
RecognizedLine makeLine(const QList<Word>& words, QPointF along, const QTransform& toImage, int imageHeight)
{
    const QPointF up(along.y(), -along.x()); // y grows downwards here
    double alongMin = std::numeric_limits<double>::max();
    double alongMax = std::numeric_limits<double>::lowest();
    double upMin = alongMin;
    double upMax = alongMax;
    for (const Word& word : words) {
        for (const QRect& box : word.symbols) {
            for (const QPointF corner :
                 {QPointF(box.left(), box.top()), QPointF(box.right() + 1, box.top()),
                  QPointF(box.left(), box.bottom() + 1), QPointF(box.right() + 1, box.bottom() + 1)}) {
                const double a = QPointF::dotProduct(corner, along);
                const double u = QPointF::dotProduct(corner, up);
                alongMin = std::min(alongMin, a);
                alongMax = std::max(alongMax, a);
                upMin = std::min(upMin, u);
                upMax = std::max(upMax, u);
            }
        }
    }
    const auto corner = [&](double a, double u) {
        const QPointF inImage = toImage.map(along * a + up * u);
        return QPointF(inImage.x(), imageHeight - inImage.y());
    };
    RecognizedLine line;
    // Monospaced receipt print gives a decimal point a whole cell, whose
    // empty half the recogniser takes for a space between words ("65. 20");
    // a space between words is a whole empty cell and more.
    const double lineHeight = std::max(1.0, upMax - upMin);
    const auto extent = [&](const Word& word, bool wantMax) {
        double result = wantMax ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
        for (const QRect& box : word.symbols) {
            for (const QPointF corner :
                 {QPointF(box.left(), box.top()), QPointF(box.right() + 1, box.bottom() + 1),
                  QPointF(box.left(), box.bottom() + 1), QPointF(box.right() + 1, box.top())}) {
                const double a = QPointF::dotProduct(corner, along);
                result = wantMax ? std::max(result, a) : std::min(result, a);
            }
        }
        return result;
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0) {
            const QString& before = words[i - 1].text;
            const QString& after = words[i].text;
            const bool cutNumber = before.size() >= 2 && (before.back() == u'.' || before.back() == u',') &&
                                   before[before.size() - 2].isDigit() && !after.isEmpty() &&
                                   after.front().isDigit();
            const double gap = extent(words[i], false) - extent(words[i - 1], true);
            if (!cutNumber || gap >= kPointGapInLineHeights * lineHeight)
                line.text += QLatin1Char(' ');
        }
        line.text += words[i].text;
    }
    line.topLeft = corner(alongMin, upMax);
    line.topRight = corner(alongMax, upMax);
    line.bottomLeft = corner(alongMin, upMin);
    line.bottomRight = corner(alongMax, upMin);
    return line;
}

double extentAlong(const Word& word, QPointF direction, bool wantMax)
{
    double result = wantMax ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
    for (const QRect& box : word.symbols) {
        for (const QPointF corner :
             {QPointF(box.left(), box.top()), QPointF(box.right() + 1, box.bottom() + 1),
              QPointF(box.left(), box.bottom() + 1), QPointF(box.right() + 1, box.top())}) {
            const double value = QPointF::dotProduct(corner, direction);
            result = wantMax ? std::max(result, value) : std::min(result, value);
        }
    }
    return result;
}

// Splits a line's words where the gap is wide compared with the line's
// height: a label and its amount at the far side become two lines.
QList<QList<Word>> splitAtWideGaps(const QList<Word>& words, QPointF along)
{
    const QPointF up(along.y(), -along.x());
    double upMin = std::numeric_limits<double>::max();
    double upMax = std::numeric_limits<double>::lowest();
    for (const Word& word : words) {
        upMin = std::min(upMin, extentAlong(word, up, false));
        upMax = std::max(upMax, extentAlong(word, up, true));
    }
    const double widestGap = kPartGapInLineHeights * std::max(1.0, upMax - upMin);
    QList<QList<Word>> parts;
    double previousEnd = 0;
    for (const Word& word : words) {
        const double start = extentAlong(word, along, false);
        const double end = extentAlong(word, along, true);
        if (parts.isEmpty() || start - previousEnd > widestGap) {
            parts.append(QList<Word>());
            previousEnd = end;
        } else {
            previousEnd = std::max(previousEnd, end);
        }
        parts.last().append(word);
    }
    return parts;
}

// Whether a recognised word is worth reporting. Specks, paper edges and
// the table around a receipt come out as short words of punctuation ("|",
// ";", "}") or single letters, with low confidence; real words rarely do.
bool isCredible(const QString& text, float confidence)
{
    const bool meaningful = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.isLetterOrNumber() || c.category() == QChar::Symbol_Currency ||
               QStringView(u"@*%#&+").contains(c);
    });
    if (!meaningful)
        return false;
    if (text.size() >= kTrustedWordLength &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return true;
    // Dates, times and amounts ("06/11/2017.", "13:02:42") are read with
    // low confidence as often as not, and specks never come out as digits.
    const auto digits = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (digits >= kTrustedWordLength && 2 * digits >= text.size())
        return true;
    return confidence >= (text.size() <= 2 ? kLeastShortWordConfidence : kLeastWordConfidence);
}

} // namespace

// Capital initials ("D.I.Y.") count as a word although half of them is dots:
// on smaller, coarser pictures of the same receipts (80% of their size, JPEG
// quality 70) the recogniser reads them with less confidence (18 for
// "D.I.Y.") and a shop's name lost them. Merchants 66 -> 67 there (dates and
// totals 114 and 84, words 50.1%, unchanged); on the real scans merchants,
// dates, totals 75 123 94 and words 50.9% unchanged.
bool isWordShaped(const QString& text)
{
    static const QRegularExpression initials(QStringLiteral(R"(^(?:\p{Lu}\.){2,}$)"));
    const auto core = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    return (core >= kLeastWeakWordLength && 3 * core >= 2 * text.size()) || initials.match(text).hasMatch();
}

namespace {

// Whether no word of `words` has more than kMostLeadingMarkLetters letters
// or digits.
bool holdsOnlyShortWords(const QStringList& words)
{
    return std::all_of(words.begin(), words.end(), [](const QString& word) {
        return std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); }) <=
               kMostLeadingMarkLetters;
    });
}

} // namespace

// Short words of print come several to a line ("MR. D.I.Y. (M) SDN BHD"); a
// logo or a note above the shop's name reads as a fragment or two ("Gd pan").
// On pictures at 80% of their size and JPEG quality 70, a name of short
// words read with no sure word went as a logo: merchants 67 -> 68 there
// (dates, totals 114 84, words 50.1% unchanged), and 75 123 94, words 50.9%
// unchanged on the real scans. Tried and left: large print above the body's
// first line needing a word of kLeastLeadingLineConfidence, as a broken logo
// read "LibSOF" (52) there: the logo goes, but the name stays misread
// (merchants 67 unchanged).
bool holdsShortPrint(const QStringList& words, const QList<float>& confidences)
{
    qsizetype printWords = 0;
    for (qsizetype i = 0; i < words.size() && i < confidences.size(); ++i) {
        const QString& word = words[i];
        if (confidences[i] >= kLeastLeadingLineConfidence &&
            std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); }) >=
                kLeastWeakWordLength)
            ++printWords;
    }
    return printWords >= kLeastLeadingPrintWords;
}

namespace {

// A yen sign stands before an amount; in a word of letters without digits
// ("D.I.¥.") it is a Y the recogniser misread, and a name read with it no
// longer matches. Next to a Y it is that Y read a second time.
QString lettersRestored(QString word)
{
    if (!word.contains(u'¥') ||
        !std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) ||
        std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
        return word;
    // A Y beside a yen sign is one letter reported twice ("D.I.Y¥.").
    word.replace(QStringLiteral("Y¥"), QStringLiteral("Y"));
    word.replace(QStringLiteral("¥Y"), QStringLiteral("Y"));
    return word.replace(u'¥', u'Y');
}

// The symbol at `it` as read and the recogniser's choices for it, its first
// choice first.
struct SymbolChoices {
    QString text;
    QList<std::pair<QString, float>> choices;
};

SymbolChoices symbolChoices(const tesseract::LTRResultIterator& it)
{
    SymbolChoices symbol;
    if (const TessText text(it.GetUTF8Text(tesseract::RIL_SYMBOL)); text)
        symbol.text = QString::fromUtf8(text.get());
    if (symbol.text.size() != 1)
        return symbol;
    tesseract::ChoiceIterator choice(it);
    do {
        const char* choiceText = choice.GetUTF8Text();
        symbol.choices.append({choiceText ? QString::fromUtf8(choiceText) : QString(), choice.Confidence()});
    } while (choice.Next());
    return symbol;
}

// The recogniser's most likely reading of the symbol at `it` other than a
// currency sign, when that is one character; null otherwise.
QChar otherThanCurrency(const tesseract::LTRResultIterator& it)
{
    QChar best;
    float bestConfidence = std::numeric_limits<float>::lowest();
    for (const auto& [other, confidence] : symbolChoices(it).choices) {
        if (other.size() == 1 && !other.front().isSpace() &&
            other.front().category() != QChar::Symbol_Currency && confidence > bestConfidence) {
            best = other.front();
            bestConfidence = confidence;
        }
    }
    return best;
}

// The symbol at `it` as one letter with the other letters the recogniser
// took it for; nothing when it is not one letter or its first choice is not
// what was read.
std::optional<LetterReading> letterReading(const tesseract::LTRResultIterator& it)
{
    const SymbolChoices symbol = symbolChoices(it);
    if (symbol.text.size() != 1 || !symbol.text.front().isLetter() || symbol.choices.isEmpty() ||
        symbol.choices.front().first != symbol.text)
        return std::nullopt;
    LetterReading reading{symbol.text.front(), symbol.choices.front().second, {}};
    for (qsizetype i = 1; i < symbol.choices.size(); ++i) {
        const auto& [other, confidence] = symbol.choices[i];
        if (other.size() == 1 && other.front().isLetter())
            reading.otherLetters.append({other.front(), confidence});
    }
    return reading;
}

// The symbol at `it` as one character with the other digits the recogniser
// took it for; nothing when the symbol is not one character, and no other
// digits when its first choice is not what was read.
std::optional<CharacterReading> characterReading(const tesseract::LTRResultIterator& it)
{
    const SymbolChoices symbol = symbolChoices(it);
    if (symbol.text.size() != 1)
        return std::nullopt;
    CharacterReading reading{symbol.text.front(), 0, {}};
    if (symbol.choices.isEmpty() || symbol.choices.front().first != symbol.text)
        return reading;
    reading.confidence = symbol.choices.front().second;
    for (qsizetype i = 1; i < symbol.choices.size(); ++i) {
        const auto& [other, confidence] = symbol.choices[i];
        if (other.size() == 1 && other.front() >= u'0' && other.front() <= u'9' &&
            other.front() != reading.text)
            reading.otherDigits.append({other.front(), confidence});
    }
    return reading;
}

// `words` of one line with their yen signs that stand for no amount
// replaced by their other readings; see withCurrencySignsPlaced.
void placeCurrencySigns(QList<Word>& words)
{
    if (std::none_of(words.begin(), words.end(), [](const Word& w) { return w.text.contains(u'¥'); }))
        return;
    QStringList texts;
    QList<QChar> readings;
    for (const Word& word : words) {
        texts.append(word.text);
        readings += word.signReadings;
    }
    texts = withCurrencySignsPlaced(texts, readings);
    for (qsizetype i = 0; i < words.size(); ++i)
        words[i].text = texts[i];
    words.removeIf([](const Word& w) { return w.text.isEmpty(); });
}

// Adds `more` to `readings`, each amount keeping its earlier other readings
// first.
void mergeAmountReadings(AmountReadings& readings, const AmountReadings& more);

// Least height of a counter of a slashed zero, as a share of the digit's.
constexpr double kLeastZeroCounter = 0.25;
// An eight's counters stand apart across its waist; a slashed zero's, cut
// by a slanting stroke, share this share of the smaller one's rows.
constexpr double kLeastCounterOverlap = 0.15;
// A symbol box wider than this share of its height holds two glyphs, whose
// counters stand side by side.
constexpr double kMostDigitWidth = 0.7;

// Whether `symbol`, a digit's box in `binary`, the recogniser's black and
// white picture, is a zero struck through: two counters, one above the
// other as an eight's, but sharing rows across the slanting stroke, where
// an eight's stand apart across its waist. Receipt printers slash their
// zeros, and the recogniser reads them as eights ("38.38" for "30.30").
bool isSlashedZero(Pix* binary, QRect symbol)
{
    if (!binary || symbol.width() < 3 || symbol.height() < 8 ||
        symbol.width() > kMostDigitWidth * symbol.height())
        return false;
    Box* box = boxCreate(symbol.x(), symbol.y(), symbol.width(), symbol.height());
    const PixPtr piece(box ? pixClipRectangle(binary, box, nullptr) : nullptr);
    boxDestroy(&box);
    const PixPtr holes(piece ? pixHolesByFilling(piece.get(), 4) : nullptr);
    if (!holes)
        return false;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(holes.get(), 4));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    std::vector<QRect> counters;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= kLeastZeroCounter * symbol.height())
            counters.emplace_back(x, y, w, h);
    }
    if (counters.size() != 2)
        return false;
    const QRect& a = counters[0];
    const QRect& b = counters[1];
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    const int across = std::min(a.right(), b.right()) - std::max(a.left(), b.left()) + 1;
    return overlap >= std::max(2.0, kLeastCounterOverlap * std::min(a.height(), b.height())) &&
           2 * across >= std::min(a.width(), b.width());
}

// `text`, a word read one symbol to a box of `symbols`, and `characters`,
// its characters when read, with each digit that `binary` shows as a
// slashed zero read as a zero.
void mendSlashedZeros(QString& text, QList<CharacterReading>& characters, const QList<QRect>& symbols,
                      Pix* binary)
{
    if (!binary || text.size() != symbols.size())
        return;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'8' || !isSlashedZero(binary, symbols[i]))
            continue;
        text[i] = u'0';
        if (characters.size() == text.size())
            characters[i].text = u'0';
    }
}

// What the recogniser's monitor asks between words.
struct StopCondition {
    TextRecognizer::Clock::time_point deadline;
    const std::atomic_bool* cancel = nullptr;

    std::optional<RecognitionError::Kind> reason() const
    {
        if (cancel && cancel->load())
            return RecognitionError::Kind::cancelled;
        if (TextRecognizer::Clock::now() >= deadline)
            return RecognitionError::Kind::timedOut;
        return std::nullopt;
    }
};

// Where the lines of one recognised line of print went: lines[first] to
// lines[first + count - 1], with the line's box in the recogniser's picture
// and the mean confidence of all its words, credible or not.
struct LineSpan {
    qsizetype first = 0;
    qsizetype count = 0;
    QRect box;
    float confidence = 0;
    QList<float> wordConfidences; // of the lines' words, in order
    // Above the page's first sure word, with no sure word and only short
    // ones or none of kLeastLeadingLineConfidence: a logo or a note unless
    // a second reading finds a longer word.
    bool leadingMarks = false;
};

// The recognised lines in reading order, cut at wide gaps; nothing when the
// stop condition holds before all are read.
//
// Walks the results left to right with tesseract's plain iterator: the
// reading-order iterator recomputes a line's word order at every word, which
// turns a line of thousands of specks into minutes of work.
std::optional<QList<RecognizedLine>> readLines(tesseract::TessBaseAPI& api, const QTransform& toImage,
                                               int imageHeight, const StopCondition& condition,
                                               float leastWordConfidence, QList<LineSpan>* spans,
                                               QList<QRect>* dropped = nullptr,
                                               AmountReadings* amounts = nullptr)
{
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    QList<RecognizedLine> lines;
    const std::unique_ptr<tesseract::ResultIterator> results(api.GetIterator());
    if (!results || results->Empty(RIL_TEXTLINE))
        return lines;
    tesseract::LTRResultIterator it(*results);
    const PixPtr binary(api.GetThresholdedImage());
    const int currentYear = QDate::currentDate().year();
    // Logos, stamps and notes above the shop's name are looked for in the
    // page's block only, the reading that collects dropped lines.
    bool beforeSureWord = dropped != nullptr;
    do {
        if (condition.reason())
            return std::nullopt;
        QPointF along(1, 0);
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (it.Baseline(RIL_TEXTLINE, &x1, &y1, &x2, &y2)) {
            const QPointF run(x2 - x1, y2 - y1);
            const double length = std::hypot(run.x(), run.y());
            if (length >= 1 && run.x() > 0)
                along = run / length;
        }
        QList<Word> words;
        int sureWords = 0;
        float bestConfidence = 0;
        float confidenceSum = 0;
        int wordCount = 0;
        int lineLeft = 0, lineTop = 0, lineRight = 0, lineBottom = 0;
        const bool lineBox = it.BoundingBox(RIL_TEXTLINE, &lineLeft, &lineTop, &lineRight, &lineBottom);
        do {
            Word word;
            const TessText text(it.GetUTF8Text(RIL_WORD));
            if (text)
                word.text = QString::fromUtf8(text.get()).trimmed();
            const float confidence = it.Confidence(RIL_WORD);
            word.confidence = confidence;
            // Only dates, times and amounts are mended from the other readings.
            const bool mayHoldDate = std::any_of(word.text.begin(), word.text.end(),
                                                 [](QChar c) { return c >= u'0' && c <= u'9'; }) &&
                                     std::any_of(word.text.begin(), word.text.end(),
                                                 [](QChar c) { return QStringView(u":/.-").contains(c); });
            QList<CharacterReading> characters;
            bool oneCharacterEach = mayHoldDate;
            // Words of letters that the dictionary does not know may be
            // misread by a letter.
            QList<LetterReading> letters;
            bool oneLetterEach =
                word.text.size() >= kLeastDictionaryLetters &&
                std::all_of(word.text.begin(), word.text.end(), [](QChar c) { return c.isLetter(); }) &&
                !api.IsValidWord(word.text.toUtf8().constData());
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (it.BoundingBox(RIL_SYMBOL, &left, &top, &right, &bottom))
                    word.symbols.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
                if (const TessText symbol(it.GetUTF8Text(RIL_SYMBOL));
                    symbol && std::string_view(symbol.get()) == "¥")
                    word.signReadings.append(otherThanCurrency(it));
                if (oneLetterEach) {
                    const std::optional<LetterReading> letter = letterReading(it);
                    if (letter)
                        letters.append(*letter);
                    oneLetterEach = letter.has_value();
                }
                if (oneCharacterEach) {
                    const std::optional<CharacterReading> character = characterReading(it);
                    if (character)
                        characters.append(*character);
                    oneCharacterEach = character.has_value();
                }
            } while (!it.IsAtFinalElement(RIL_WORD, RIL_SYMBOL) && it.Next(RIL_SYMBOL));
            mendSlashedZeros(word.text, characters, word.symbols, binary.get());
            if (mayHoldDate && oneCharacterEach && characters.size() == word.text.size())
                word.text = withPlausibleDatesAndTimes(characters, currentYear);
            if (amounts && mayHoldDate && oneCharacterEach && characters.size() == word.text.size()) {
                mergeAmountReadings(*amounts, amountReadingsOf(characters));
                // A date's other readings go in the same map, keyed by the
                // date as read: no date is an amount of two decimals.
                mergeAmountReadings(*amounts, dateReadingsOf(characters, currentYear));
            }
            if (oneLetterEach && letters.size() == word.text.size()) {
                word.text = withDictionaryLetter(letters, [&](const QString& candidate) {
                    return api.IsValidWord(candidate.toUtf8().constData()) != 0;
                });
            }
            word.text = initialsRestored(lettersRestored(word.text));
            if (!word.text.contains(u'¥'))
                word.signReadings.clear();
            if (!word.symbols.isEmpty()) {
                confidenceSum += confidence;
                ++wordCount;
            }
            if (!word.symbols.isEmpty() && isCredible(word.text, confidence) &&
                confidence >= leastWordConfidence) {
                words.append(word);
                bestConfidence = std::max(bestConfidence, confidence);
                if (confidence >= kSureWordConfidence)
                    ++sureWords;
            } else if (!word.symbols.isEmpty() && isWordShaped(word.text)) {
                word.weak = true;
                words.append(word);
            }
        } while (!it.IsAtFinalElement(RIL_TEXTLINE, RIL_WORD) && it.Next(RIL_WORD));
        placeCurrencySigns(words);
        // A line of print the recogniser is sure of holds its doubtful words
        // too ("LiM’ SENG THO HARDWARE"); elsewhere they are logos, stamps
        // or specks.
        if (sureWords < kLeastSureWords)
            words.removeIf([](const Word& w) { return w.weak; });
        QStringList texts;
        for (const Word& word : words)
            texts.append(word.text);
        QList<float> confidences;
        for (const Word& word : words)
            confidences.append(word.confidence);
        const bool leadingMarks =
            beforeSureWord && sureWords == 0 && !holdsShortPrint(texts, confidences) &&
            (holdsOnlyShortWords(texts) || bestConfidence < kLeastLeadingLineConfidence);
        if (sureWords > 0)
            beforeSureWord = false;
        if (words.isEmpty() || bestConfidence < kLeastLineConfidence) {
            if (dropped && lineBox)
                dropped->append(QRect(QPoint(lineLeft, lineTop), QPoint(lineRight - 1, lineBottom - 1)));
            continue;
        }
        const qsizetype first = lines.size();
        for (const QList<Word>& part : splitAtWideGaps(words, along))
            lines.append(makeLine(part, along, toImage, imageHeight));
        if (spans && lineBox) {
            QList<float> wordConfidences;
            for (const Word& word : words)
                wordConfidences.append(word.confidence);
            spans->append({first, lines.size() - first,
                           QRect(QPoint(lineLeft, lineTop), QPoint(lineRight - 1, lineBottom - 1)),
                           confidenceSum / float(std::max(1, wordCount)), std::move(wordConfidences),
                           leadingMarks});
        }
    } while (it.Next(RIL_TEXTLINE));
    return lines;
}

bool shouldStop(void* condition, int /*words*/)
{
    return static_cast<const StopCondition*>(condition)->reason().has_value();
}

RecognitionError stopError(RecognitionError::Kind kind)
{
    return RecognitionError{kind, kind == RecognitionError::Kind::cancelled
                                      ? QStringLiteral("text recognition was cancelled")
                                      : QStringLiteral("text recognition did not finish in time")};
}

QPointF pointOf(const ZXing::PointI& point)
{
    return QPointF(point.x, point.y);
}

QRectF boundsOf(const ZXing::Position& position)
{
    QPolygonF corners;
    for (const ZXing::PointI& point : position)
        corners.append(pointOf(point));
    return corners.boundingRect();
}

// Dark-light changes along the line from `from` to `to`; -1 when the line
// leaves the picture.
int transitionsAlong(const QImage& grey, QPointF from, QPointF to, int threshold)
{
    const int steps = std::max(1, int(QLineF(from, to).length()));
    int transitions = 0;
    bool previous = false;
    for (int i = 0; i <= steps; ++i) {
        const QPointF point = from + (to - from) * (double(i) / steps);
        const int x = int(std::floor(point.x()));
        const int y = int(std::floor(point.y()));
        if (x < 0 || y < 0 || x >= grey.width() || y >= grey.height())
            return -1;
        const bool dark = grey.constScanLine(y)[x] < threshold;
        if (i > 0 && dark != previous)
            ++transitions;
        previous = dark;
    }
    return transitions;
}

// The area of the bars of the linear symbol found at `position`, with a
// margin. ZXing gives the few scan lines it read the symbol on; the bars run
// on across them for as long as lines parallel to those cross about as many
// bars.
QPolygonF linearSymbolArea(const QImage& grey, const ZXing::Position& position)
{
    const QPointF start = pointOf(position.topLeft());
    const QPointF end = pointOf(position.topRight());
    const double length = QLineF(start, end).length();
    QPolygonF mask;
    if (length < 1) {
        mask = QPolygonF(boundsOf(position).adjusted(-4, -4, 4, 4));
    } else {
        const QPointF along = (end - start) / length;
        const QPointF across(-along.y(), along.x());
        int darkest = 255;
        int lightest = 0;
        for (int i = 0; i <= int(length); ++i) {
            const QPointF point = start + along * double(i);
            const int x = std::clamp(int(point.x()), 0, grey.width() - 1);
            const int y = std::clamp(int(point.y()), 0, grey.height() - 1);
            darkest = std::min<int>(darkest, grey.constScanLine(y)[x]);
            lightest = std::max<int>(lightest, grey.constScanLine(y)[x]);
        }
        const int threshold = (darkest + lightest) / 2;
        const int bars = transitionsAlong(grey, start, end, threshold);
        const auto reach = [&](double direction) {
            double extent = 0;
            for (double offset = 1; offset <= length; offset += 1) {
                const QPointF shift = across * (direction * offset);
                if (transitionsAlong(grey, start + shift, end + shift, threshold) < bars * 6 / 10)
                    break;
                extent = offset;
            }
            return extent + kLinearSymbolMargin;
        };
        const double before = reach(-1);
        const double after = reach(1) + QLineF(position.topLeft().x, position.topLeft().y,
                                               position.bottomLeft().x, position.bottomLeft().y)
                                            .length();
        const QPointF ends = along * kLinearSymbolMargin;
        mask << start - ends - across * before << end + ends - across * before << end + ends + across * after
             << start - ends + across * after;
    }
    return mask;
}

// The area of a matrix symbol with its quiet zone.
QPolygonF matrixSymbolArea(const ZXing::Position& position)
{
    QPolygonF corners;
    for (const ZXing::PointI& point : position)
        corners.append(pointOf(point));
    const QPointF middle = corners.boundingRect().center();
    QPolygonF area;
    for (const QPointF& corner : corners)
        area.append(middle + (corner - middle) * kMatrixSymbolGrowth);
    return area;
}

void paintWhite(QImage& grey, const QList<QPolygonF>& areas)
{
    QPainter painter(&grey);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const QPolygonF& area : areas)
        painter.drawPolygon(area);
}

struct Symbol {
    QString payload;
    QRectF bounds;
    QPolygonF area;
};

struct Barcodes {
    QStringList payloads;
    QList<QPolygonF> areas; // where the symbols are printed
};

// The payloads of every barcode, top to bottom and then left to right.
//
// Linear symbols are searched one at a time, each painted out before the
// next search: ZXing 1.4 asserts, and so ends the process, when a search for
// several symbols at once meets the same linear symbol twice (on two scales
// of the picture, or two copies of one code).
Barcodes readBarcodes(const QImage& grey)
{
    std::vector<Symbol> symbols;
    {
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::MatrixCodes);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
            if (result.isValid())
                symbols.push_back({QString::fromStdString(result.text()), boundsOf(result.position()),
                                   matrixSymbolArea(result.position())});
        }
    }

    QImage remaining = grey;
    std::vector<Symbol> linear;
    for (int search = 0; search < kMostLinearSymbols; ++search) {
        const ZXing::ImageView view(remaining.constBits(), remaining.width(), remaining.height(),
                                    ZXing::ImageFormat::Lum, int(remaining.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        hints.setTryDownscale(false);
        hints.setMaxNumberOfSymbols(1);
        const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
        if (results.empty() || !results.front().isValid())
            break;
        const ZXing::Result& result = results.front();
        const Symbol symbol{QString::fromStdString(result.text()), boundsOf(result.position()),
                            linearSymbolArea(remaining, result.position())};
        // Found again where it was painted out: the painting missed it.
        const bool seen = std::any_of(linear.begin(), linear.end(), [&](const Symbol& other) {
            return other.payload == symbol.payload &&
                   other.bounds.adjusted(-2, -2, 2, 2).intersects(symbol.bounds);
        });
        if (seen)
            break;
        linear.push_back(symbol);
        paintWhite(remaining, {symbol.area});
    }
    symbols.insert(symbols.end(), linear.begin(), linear.end());

    std::stable_sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
        if (a.bounds.top() != b.bounds.top())
            return a.bounds.top() < b.bounds.top();
        return a.bounds.left() < b.bounds.left();
    });
    Barcodes barcodes;
    for (const Symbol& symbol : symbols) {
        barcodes.payloads.append(symbol.payload);
        barcodes.areas.append(symbol.area);
    }
    return barcodes;
}

// Recognises `picture` and maps its lines into the caller's picture.
foundation::Result<QList<RecognizedLine>, RecognitionError>
recognizePicture(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                 int imageHeight, StopCondition& condition, float leastWordConfidence = 0,
                 QList<LineSpan>* spans = nullptr, QList<QRect>* dropped = nullptr,
                 AmountReadings* amounts = nullptr)
{
    Q_ASSERT(picture.format() == QImage::Format_Grayscale8);
    api.SetImage(picture.constBits(), picture.width(), picture.height(), 1, int(picture.bytesPerLine()));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &shouldStop;
    monitor.cancel_this = &condition;
    if (api.Recognize(&monitor) != 0) {
        api.Clear();
        if (const auto reason = condition.reason())
            return stopError(*reason);
        return RecognitionError{RecognitionError::Kind::engineFailed,
                                QStringLiteral("text recognition failed")};
    }
    std::optional<QList<RecognizedLine>> lines =
        readLines(api, toImage, imageHeight, condition, leastWordConfidence, spans, dropped, amounts);
    api.Clear();
    if (!lines)
        return stopError(condition.reason().value_or(RecognitionError::Kind::timedOut));
    return std::move(*lines);
}

const QRegularExpression& dayOrMonthFirstDate();
const QRegularExpression& yearFirstDate();
bool isPlausible(const QRegularExpression& pattern, const QString& text, int currentYear);

// Whether `lines` hold no digit and no word of more than a few letters.
bool isFewLetters(const QList<RecognizedLine>& lines)
{
    for (const RecognizedLine& line : lines) {
        for (const QString& word : line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }) ||
                std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) >
                    kMostShortLargeTextLetters)
                return false;
        }
    }
    return true;
}

// The first real date of `text` as written, a separator read as a space
// given back; empty when it holds none.
QString realDateIn(const QString& text, int currentYear)
{
    const QString mended = withSeparatorsForSpaces(text, currentYear);
    for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
        for (QRegularExpressionMatchIterator it = pattern->globalMatch(mended); it.hasNext();) {
            const QString date = it.next().captured();
            if (isPlausible(*pattern, date, currentYear))
                return date;
        }
    }
    return QString();
}

// Whether one of `lines` holds a date that is a real one.
bool holdsRealDate(const QList<RecognizedLine>& lines, int currentYear)
{
    return std::any_of(lines.begin(), lines.end(), [&](const RecognizedLine& line) {
        return !realDateIn(line.text, currentYear).isEmpty();
    });
}

// Whether `other`, another reading of `lines`, holds no real date where
// they hold one: a faint date the recogniser reads with more confidence and
// worse alone than in the page's block ("85 92-18" for "05 02-18").
bool losesRealDate(const QList<RecognizedLine>& lines, const QList<RecognizedLine>& other, int currentYear)
{
    return holdsRealDate(lines, currentYear) && !holdsRealDate(other, currentYear);
}

WordReadings readingsOf(const QList<RecognizedLine>& lines, const QList<float>& confidences);

bool holdsDigits(const QList<RecognizedLine>& lines, int least)
{
    qsizetype digits = 0;
    for (const RecognizedLine& line : lines)
        digits += std::count_if(line.text.begin(), line.text.end(), [](QChar c) { return c.isDigit(); });
    return digits >= least;
}

// A number as written ("18.90", "2017", "1,07").
const QRegularExpression& numberPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\d+(?:[.,]\d+)*)"));
    return pattern;
}

// The matches of `pattern` in `lines`, in order, each as written.
QStringList matchesIn(const QList<RecognizedLine>& lines, const QRegularExpression& pattern)
{
    QStringList matches;
    for (const RecognizedLine& line : lines) {
        for (QRegularExpressionMatchIterator it = pattern.globalMatch(line.text); it.hasNext();)
            matches.append(it.next().captured());
    }
    return matches;
}

// The numbers in `lines`, in order, each as written ("18.90", "2017").
QStringList numbersIn(const QList<RecognizedLine>& lines)
{
    return matchesIn(lines, numberPattern());
}

// Whether `lines` hold a number written with a point or separator, as
// amounts, dates and times are ("7.15", "20-06-2018", "13:11").
bool holdsNumberShape(const QList<RecognizedLine>& lines)
{
    static const QRegularExpression shape(QStringLiteral(R"(\d[.,:/-]\d)"));
    return std::any_of(lines.begin(), lines.end(),
                       [](const RecognizedLine& line) { return line.text.contains(shape); });
}

// `lines` with the texts `mend` makes of theirs, keeping their boxes;
// nothing when no text changes.
template <typename Mend>
std::optional<QList<RecognizedLine>> linesMended(const QList<RecognizedLine>& lines, Mend mend)
{
    QStringList texts;
    for (const RecognizedLine& line : lines)
        texts.append(line.text);
    const QStringList mended = mend(texts);
    if (mended == texts)
        return std::nullopt;
    QList<RecognizedLine> result = lines;
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i].text = mended[i];
    return result;
}

// `lines` with their numbers outvoted by `second` and `third`, as
// withOutvotedNumbers does with their texts; nothing when none changes.
std::optional<QList<RecognizedLine>> linesWithOutvotedNumbers(const QList<RecognizedLine>& lines,
                                                              const QStringList& second,
                                                              const QStringList& third)
{
    return linesMended(lines,
                       [&](const QStringList& texts) { return withOutvotedNumbers(texts, second, third); });
}

// `lines` with their amounts of one decimal given the last digit that
// `second` reads, as withLostDecimals does with their texts; nothing when
// none changes.
std::optional<QList<RecognizedLine>> linesWithLostDecimals(const QList<RecognizedLine>& lines,
                                                           const QStringList& second)
{
    return linesMended(lines, [&](const QStringList& texts) { return withLostDecimals(texts, second); });
}

// The lines that a second reading replaces: for a span's index, its lines.
using Rereadings = std::map<qsizetype, QList<RecognizedLine>>;

// Reads single lines with a global threshold while it lives: a line's own
// threshold keeps print whole that the page's local one breaks up.
class SingleLines {
public:
    explicit SingleLines(tesseract::TessBaseAPI& api)
        : api_(api)
    {
        api_.SetVariable("thresholding_method", "0");
        api_.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    }
    ~SingleLines()
    {
        api_.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        api_.SetVariable("thresholding_method", kRecognitionThresholding);
    }
    SingleLines(const SingleLines&) = delete;
    SingleLines& operator=(const SingleLines&) = delete;

private:
    tesseract::TessBaseAPI& api_;
};

// A line read again: its lines, the mean confidence of their spans, and
// whether the recogniser found any.
struct LineReading {
    QList<RecognizedLine> lines;
    float confidence = 0;
    bool found = false;
    QList<float> wordConfidences;
};

// What a reading of a piece of a picture depends on: the recogniser, its
// languages and the settings the reading functions change, the picture's
// pixels (a QImage's cache key changes with them), the piece and its scale,
// and where the lines go.
struct ReadingKey {
    const tesseract::TessBaseAPI* api = nullptr;
    std::string languages;
    tesseract::PageSegMode mode = tesseract::PSM_SINGLE_BLOCK;
    int thresholding = 0;
    qint64 picture = 0;
    QRect area;
    QSize size;
    QTransform toImage;
    int imageHeight = 0;

    bool operator==(const ReadingKey&) const = default;
};

ReadingKey readingKey(const tesseract::TessBaseAPI& api, const QImage& picture, QRect area, QSize size,
                      const QTransform& toImage, int imageHeight)
{
    ReadingKey key{&api,
                   api.GetInitLanguagesAsString(),
                   api.GetPageSegMode(),
                   0,
                   picture.cacheKey(),
                   area,
                   size,
                   toImage,
                   imageHeight};
    api.GetIntVariable("thresholding_method", &key.thresholding);
    return key;
}

// The readings of a thread kept for a line read again with the same picture
// and settings (a doubtful line of digits among the top lines); the
// recogniser gives it the same lines each time. A page reads a few hundred
// lines at most.
constexpr std::size_t kReadingsKept = 256;

template <typename Read>
foundation::Result<LineReading, RecognitionError> cachedReading(ReadingKey key, Read read)
{
    thread_local std::deque<std::pair<ReadingKey, LineReading>> readings;
    for (const auto& [known, reading] : readings) {
        if (known == key)
            return reading;
    }
    auto reading = read();
    if (!reading.ok())
        return reading;
    if (readings.size() == kReadingsKept)
        readings.pop_front();
    readings.emplace_back(std::move(key), *reading);
    return reading;
}

// The lines of `picture`, a piece of the page that `toImage` maps into the
// caller's picture, read with the recogniser's settings as they are, with
// their mean confidence and each word's.
foundation::Result<LineReading, RecognitionError> readingOf(tesseract::TessBaseAPI& api,
                                                            const QImage& picture, const QTransform& toImage,
                                                            int imageHeight, StopCondition& condition)
{
    QList<LineSpan> spans;
    auto lines = recognizePicture(api, picture.convertToFormat(QImage::Format_Grayscale8), toImage,
                                  imageHeight, condition, 0, &spans);
    if (!lines.ok())
        return lines.error();
    LineReading reading{std::move(*lines), 0, !spans.isEmpty(), {}};
    for (const LineSpan& span : spans) {
        reading.confidence += span.confidence / float(spans.size());
        reading.wordConfidences += span.wordConfidences;
    }
    return reading;
}

// The lines of `box` of the prepared picture, which `toImage` maps into the
// caller's picture, read on their own with the recogniser's settings as
// they are.
foundation::Result<LineReading, RecognitionError> readAlone(tesseract::TessBaseAPI& api,
                                                            const QImage& picture, QRect box,
                                                            const QTransform& toImage, int imageHeight,
                                                            StopCondition& condition)
{
    return cachedReading(readingKey(api, picture, box, box.size(), toImage, imageHeight), [&] {
        QImage line(box.size() + QSize(2 * kLargeTextPadding, 2 * kLargeTextPadding),
                    QImage::Format_Grayscale8);
        line.fill(255);
        {
            QPainter painter(&line);
            painter.drawImage(QPoint(kLargeTextPadding, kLargeTextPadding), picture, box);
        }
        const QTransform lineToImage =
            QTransform::fromTranslate(box.left() - kLargeTextPadding, box.top() - kLargeTextPadding) *
            toImage;
        return readingOf(api, line, lineToImage, imageHeight, condition);
    });
}

// The lines of `box` of the prepared picture read from `original`, the
// picture before preparation that `toImage` maps into, enlarged `scale`
// times, with the recogniser's settings as they are.
foundation::Result<LineReading, RecognitionError> readEnlarged(tesseract::TessBaseAPI& api,
                                                               const QImage& original, QRect box,
                                                               const QTransform& toImage, double scale,
                                                               int imageHeight, StopCondition& condition)
{
    const QRect area = toImage.mapRect(QRectF(box)).toAlignedRect().intersected(original.rect());
    if (area.isEmpty())
        return LineReading{};
    const QSize size(qRound(area.width() * scale), qRound(area.height() * scale));
    // The lines go into `original` whatever `toImage` is.
    return cachedReading(readingKey(api, original, area, size, QTransform(), imageHeight), [&] {
        QImage enlarged(size + QSize(2 * kLargeTextPadding, 2 * kLargeTextPadding),
                        QImage::Format_Grayscale8);
        enlarged.fill(255);
        {
            QPainter painter(&enlarged);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(kLargeTextPadding, kLargeTextPadding), size), original, area);
        }
        const QTransform enlargedToImage = QTransform::fromTranslate(-kLargeTextPadding, -kLargeTextPadding) *
                                           QTransform::fromScale(double(area.width()) / size.width(),
                                                                 double(area.height()) / size.height()) *
                                           QTransform::fromTranslate(area.left(), area.top());
        return readingOf(api, enlarged, enlargedToImage, imageHeight, condition);
    });
}

// Doubtful lines of the body read again, each on its own with a global
// threshold: the page's local threshold breaks up print bolder or lighter
// than the rest (a date printed in bold), which a line's own threshold
// keeps whole. A second reading counts when it is more confident. Lines are
// read again top to bottom until they cover kRereadingShare of the page.
// A line of digits is read a third time from `original`, the picture before
// preparation, which `toImage` maps into; that reading counts when it holds
// a real date and the others hold none or are less confident, or when its
// numbers are those of the reading passed over and not of the one kept.
// The other lines with numbers are read alone, and where their numbers
// differ, from `original` too; a number those two readings agree on
// replaces the first reading's, and failing that, a number of one decimal
// takes the last digit that the reading alone adds to it.
// The scales of the readings from `original` are in its pixels, not in
// letters. Tried and left out, on the scans at 80% and JPEG quality 70
// (dates 114, totals 84 there): enlarging those readings by the page's own
// enlargement too, dates 115 but totals 82; the third reading's alone,
// dates 115, totals 83 (at three times, "13.00" of a change line read
// "13,00" and some lines not at all); the third reading at least twice
// kSmallLetters high, dates 114, totals 83.
foundation::Result<Rereadings, RecognitionError>
rereadDoubtfulLines(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                    int imageHeight, StopCondition& condition, const QList<LineSpan>& spans,
                    const QList<RecognizedLine>& lines, const QImage& original)
{
    const int currentYear = QDate::currentDate().year();
    std::vector<qsizetype> doubtful;
    for (qsizetype s = 0; s < spans.size(); ++s) {
        if (spans[s].confidence < kDoubtfulLineConfidence && !spans[s].box.isEmpty())
            doubtful.push_back(s);
    }
    // Recognition takes time in proportion to the pixels it reads; a bound
    // on pixels rather than on time gives the same reading on any machine.
    double pixelsLeft = kRereadingShare * double(picture.width()) * double(picture.height());
    Rereadings rereadings;
    const SingleLines singleLines(api);
    for (const qsizetype s : doubtful) {
        const LineSpan& span = spans[s];
        const int margin = std::max(2, span.box.height() / 4);
        const QRect box = span.box.adjusted(-margin, -margin, margin, margin).intersected(picture.rect());
        pixelsLeft -= double(box.width()) * double(box.height());
        if (pixelsLeft < 0)
            break;
        // The rows beside a line reach into its margin and spoil digits
        // ("TOTAL 210.00"); lines of letters read better with it.
        const bool numbers = holdsNumberShape(lines.mid(span.first, span.count));
        auto reread = readAlone(api, picture, numbers ? span.box.intersected(picture.rect()) : box, toImage,
                                imageHeight, condition);
        if (!reread.ok())
            return reread.error();
        const float confidence = reread->confidence;
        const QList<RecognizedLine> second = std::move(reread->lines);
        if (reread->found && confidence > span.confidence + kBetterLineConfidence &&
            !losesRealDate(lines.mid(span.first, span.count), second, currentYear))
            rereadings.emplace(s, second);

        const QList<RecognizedLine> read =
            rereadings.count(s) ? rereadings.at(s) : lines.mid(span.first, span.count);
        if (!holdsDigits(read, kLeastDateDigits))
            continue;
        const bool hadDate = holdsRealDate(read, currentYear);
        const float readConfidence = rereadings.count(s) ? confidence : span.confidence;
        auto third = readEnlarged(api, original, box, toImage, kDateRereadScale, imageHeight, condition);
        if (!third.ok())
            return third.error();
        const float thirdConfidence = third->confidence;
        const bool thirdHasDate = holdsRealDate(third->lines, currentYear);
        if (thirdHasDate && (!hadDate || thirdConfidence > readConfidence + kBetterLineConfidence) &&
            !keepsSurerDate(
                readingsOf(read, rereadings.count(s) ? reread->wordConfidences : span.wordConfidences),
                readingsOf(third->lines, third->wordConfidences), currentYear)) {
            rereadings.insert_or_assign(s, std::move(third->lines));
            continue;
        }
        // Two readings of three that give the same numbers outvote the one
        // that was kept, confidence notwithstanding.
        const QStringList thirdNumbers = numbersIn(third->lines);
        const QList<RecognizedLine>& passedOver =
            rereadings.count(s) ? lines.mid(span.first, span.count) : second;
        if (thirdHasDate == hadDate && !thirdNumbers.isEmpty() && thirdNumbers == numbersIn(passedOver) &&
            thirdNumbers != numbersIn(read))
            rereadings.insert_or_assign(s, std::move(third->lines));
    }
    // The recogniser misreads digits of lines it is sure of ("110.60" for
    // "110.00"), the more so in the page's block than alone. A line with
    // numbers is read alone, where the page's threshold and its neighbours'
    // ink do not reach it, and where its numbers differ, from the picture as
    // it came: a number that these two readings give alike takes the place of
    // the block's.
    for (qsizetype s = 0; s < spans.size(); ++s) {
        const LineSpan& span = spans[s];
        if (span.box.isEmpty() || span.confidence < kDoubtfulLineConfidence || rereadings.count(s))
            continue;
        const QList<RecognizedLine> read = lines.mid(span.first, span.count);
        if (!holdsNumberShape(read))
            continue;
        const QRect box = span.box.intersected(picture.rect());
        auto alone = readAlone(api, picture, box, toImage, imageHeight, condition);
        if (!alone.ok())
            return alone.error();
        const QStringList aloneNumbers = numbersIn(alone->lines);
        const QStringList readNumbers = numbersIn(read);
        if (aloneNumbers == readNumbers)
            continue;
        // Numbers of another count cannot outvote the block's, so the
        // reading as it came is needed only for as many.
        if (aloneNumbers.size() == readNumbers.size()) {
            auto asItCame =
                readEnlarged(api, original, box, toImage, kNumberRereadScale, imageHeight, condition);
            if (!asItCame.ok())
                return asItCame.error();
            if (auto kept = linesWithOutvotedNumbers(read, aloneNumbers, numbersIn(asItCame->lines))) {
                rereadings.emplace(s, std::move(*kept));
                continue;
            }
        }
        if (auto restored = linesWithLostDecimals(read, aloneNumbers))
            rereadings.emplace(s, std::move(*restored));
    }
    return rereadings;
}

// The words of `lines`, in order.
QStringList wordsOf(const QList<RecognizedLine>& lines)
{
    QStringList words;
    for (const RecognizedLine& line : lines)
        words += line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

// How alike two words are, from 0 to 1: one less the share of their
// characters an edit must change, case aside.
double likeness(const QString& a, const QString& b)
{
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    if (x.isEmpty() || y.isEmpty())
        return x == y ? 1 : 0;
    std::vector<qsizetype> previous(std::size_t(y.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = qsizetype(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const auto at = std::size_t(j);
            current[at] = std::min(
                {previous[at] + 1, current[at - 1] + 1, previous[at - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return 1.0 - double(previous.back()) / double(std::max(x.size(), y.size()));
}

// For each word of `base`, the index of its reading in `other`, or -1: the
// pairing of alike words in order of most likeness in all.
std::vector<qsizetype> pairedWords(const QStringList& base, const QStringList& other)
{
    const auto n = std::size_t(base.size());
    const auto m = std::size_t(other.size());
    const auto alike = [&](std::size_t i, std::size_t j) {
        const double value = likeness(base[qsizetype(i)], other[qsizetype(j)]);
        return value >= kLeastWordLikeness ? value : -1.0;
    };
    std::vector<std::vector<double>> best(n + 1, std::vector<double>(m + 1, 0));
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            best[i][j] = std::max(best[i - 1][j], best[i][j - 1]);
            if (const double value = alike(i - 1, j - 1); value >= 0)
                best[i][j] = std::max(best[i][j], best[i - 1][j - 1] + value);
        }
    }
    std::vector<qsizetype> pairs(n, -1);
    for (std::size_t i = n, j = m; i > 0 && j > 0;) {
        const double value = alike(i - 1, j - 1);
        if (value >= 0 && best[i][j] == best[i - 1][j - 1] + value) {
            pairs[i - 1] = qsizetype(j - 1);
            --i;
            --j;
        } else if (best[i][j] == best[i - 1][j]) {
            --i;
        } else {
            --j;
        }
    }
    return pairs;
}

// The words of `lines` with `confidences`, or with none at all when the two
// do not match (a number joined at its decimal point is one word of two).
WordReadings readingsOf(const QList<RecognizedLine>& lines, const QList<float>& confidences)
{
    WordReadings readings{wordsOf(lines), confidences};
    if (readings.words.size() != readings.confidences.size())
        readings.confidences = QList<float>(readings.words.size(), 0);
    return readings;
}

// `readings` with only the words of letters that `api`'s languages know:
// another language's letters ("ÜNE" for "ONE") are no reading of this
// page's words, and amounts and dates are not what the second reading is
// for (its recogniser reads "5.31" as "5:31" more confidently).
WordReadings lettersKnownTo(const tesseract::TessBaseAPI& api, WordReadings readings)
{
    for (qsizetype i = 0; i < readings.words.size(); ++i) {
        const QString& word = readings.words[i];
        const bool letters = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) &&
                             std::none_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
        const QList<uint> points = word.toUcs4();
        if (!letters || !std::all_of(points.begin(), points.end(), [&](uint point) {
                const auto character = char32_t(point);
                return api.IsValidCharacter(QString::fromUcs4(&character, 1).toUtf8().constData());
            }))
            readings.confidences[i] = -1;
    }
    return readings;
}

// `lines` with their words replaced by `words`, as many to each line.
QList<RecognizedLine> withWords(QList<RecognizedLine> lines, const QStringList& words)
{
    qsizetype at = 0;
    for (RecognizedLine& line : lines) {
        const qsizetype count = line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        line.text = words.mid(at, count).join(QLatin1Char(' '));
        at += count;
    }
    return lines;
}

// The `lines` of a row of large print, read from `picture` with `spans`,
// with the more confident words of `second`'s reading of the same picture.
foundation::Result<QList<RecognizedLine>, RecognitionError>
withSecondOpinion(const tesseract::TessBaseAPI& api, tesseract::TessBaseAPI& second, const QImage& picture,
                  const QTransform& toImage, int imageHeight, StopCondition& condition,
                  const QList<RecognizedLine>& lines, const QList<LineSpan>& spans)
{
    if (lines.isEmpty())
        return lines;
    second.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    QList<LineSpan> otherSpans;
    auto other = recognizePicture(second, picture, toImage, imageHeight, condition, kLeastLargeTextConfidence,
                                  &otherSpans);
    second.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    if (!other.ok())
        return other.error();
    QList<float> confidences;
    for (const LineSpan& span : spans)
        confidences += span.wordConfidences;
    QList<float> otherConfidences;
    for (const LineSpan& span : otherSpans)
        otherConfidences += span.wordConfidences;
    return withWords(lines, mostConfidentWords(readingsOf(lines, confidences),
                                               {lettersKnownTo(api, readingsOf(*other, otherConfidences))}));
}

// The grey levels of `picture`'s print and paper within `area`: the level
// below which kLinePrintShare of its pixels lie, and the median.
std::pair<int, int> printAndPaper(const QImage& picture, QRect area)
{
    std::array<qint64, 256> histogram{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x)
            ++histogram[row[x]];
    }
    const double total = double(area.width()) * double(area.height());
    const auto level = [&](double share) {
        qint64 seen = 0;
        for (int g = 0; g < 256; ++g) {
            seen += histogram[std::size_t(g)];
            if (double(seen) >= share * total)
                return g;
        }
        return 255;
    };
    return {level(kLinePrintShare), level(0.5)};
}

// Whether `original` holds faint ink within a letter height beside `area`, a
// line's box in it, that the line leaves out: a letter too light for the
// page's threshold ("HREE" for "THREE").
bool faintInkBeside(const QImage& original, QRect area)
{
    area = area.intersected(original.rect());
    if (area.isEmpty())
        return false;
    const auto [print, paper] = printAndPaper(original, area);
    const int faint = paper - int(std::lround(kFaintInkContrast * (paper - print)));
    const int least = std::max(2, area.height() / 3);
    const auto inked = [&](int x) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            count += original.constScanLine(y)[x] < faint ? 1 : 0;
        return count >= least;
    };
    const int reach = area.height();
    for (int x = std::max(0, area.left() - reach); x < area.left(); ++x) {
        if (inked(x))
            return true;
    }
    for (int x = area.right() + 1; x <= std::min(original.width() - 1, area.right() + reach); ++x) {
        if (inked(x))
            return true;
    }
    return false;
}

// The lines of `box` of the prepared picture, widened by `reach` pixels of
// `original` on both sides, read from `original`, the picture before preparation that `toImage`
// maps into, enlarged `scale` times and made black wherever it is darker
// than kFaintInkLevel of the way from the line's print to its paper.
foundation::Result<LineReading, RecognitionError>
readFaintInk(tesseract::TessBaseAPI& api, const QImage& original, QRect box, const QTransform& toImage,
             int reach, double scale, int imageHeight, StopCondition& condition)
{
    QRect area = toImage.mapRect(QRectF(box)).toAlignedRect().intersected(original.rect());
    if (area.isEmpty())
        return LineReading{};
    const auto [print, paper] = printAndPaper(original, area);
    area = area.adjusted(-reach, 0, reach, 0).intersected(original.rect());
    const QSize size(qRound(area.width() * scale), qRound(area.height() * scale));
    QImage enlarged(size + QSize(2 * kLargeTextPadding, 2 * kLargeTextPadding), QImage::Format_Grayscale8);
    enlarged.fill(255);
    {
        QPainter painter(&enlarged);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(kLargeTextPadding, kLargeTextPadding), size), original, area);
    }
    const int level = print + int(std::lround(kFaintInkLevel * (paper - print)));
    for (int y = 0; y < enlarged.height(); ++y) {
        uchar* row = enlarged.scanLine(y);
        for (int x = 0; x < enlarged.width(); ++x)
            row[x] = row[x] < level ? 0 : 255;
    }
    const QTransform enlargedToImage =
        QTransform::fromTranslate(-kLargeTextPadding, -kLargeTextPadding) *
        QTransform::fromScale(double(area.width()) / size.width(), double(area.height()) / size.height()) *
        QTransform::fromTranslate(area.left(), area.top());
    return readingOf(api, enlarged, enlargedToImage, imageHeight, condition);
}

// `readings` with only the words whose signs (all but their letters) are
// those of the word of `words` they pair with: the specks that a faint
// reading takes in come out as quotes, dots and strokes ("“INGAH"), and a
// faint letter lost is a letter.
WordReadings withSignsOf(const QStringList& words, WordReadings readings)
{
    const auto signs = [](const QString& word) {
        QString kept;
        for (const QChar c : word) {
            if (!c.isLetter())
                kept += c;
        }
        return kept;
    };
    const std::vector<qsizetype> pairs = pairedWords(readings.words, words);
    for (qsizetype i = 0; i < readings.words.size(); ++i) {
        const qsizetype j = pairs[std::size_t(i)];
        if (j < 0 || signs(readings.words[i]) != signs(words[j]))
            readings.confidences[i] = -1;
    }
    return readings;
}

// The first lines of the body that hold letters, where a shop's name is
// printed, read again each on its own from `original`, enlarged, with a
// global threshold: a single misread letter loses the name ("KATSON" for
// "KAISON"), and the scan's own grey at another size often holds it. A
// second reading counts when it has as many words and is more confident;
// its words then take the places of the first reading's, whose boxes stay
// (the enlarged line's box takes in some of its neighbours' ink and could
// move it into the next row). Lines already read again are left alone.
// With `second`, the Latin script's recogniser, each line is read once more
// in the same way, and each word of that reading more confident than the
// word kept takes its place: the two recognisers misread different letters
// of print the size of a shop's name.
foundation::Result<Rereadings, RecognitionError>
rereadTopLines(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage, int imageHeight,
               StopCondition& condition, const QList<LineSpan>& spans, const QList<RecognizedLine>& lines,
               const QImage& original, const Rereadings& done, tesseract::TessBaseAPI* second)
{
    Rereadings rereadings;
    const SingleLines singleLines(api);
    int taken = 0;
    for (qsizetype s = 0; s < spans.size() && taken < kTopLinesReread; ++s) {
        const LineSpan& span = spans[s];
        if (span.box.isEmpty() || done.count(s))
            continue;
        const QList<RecognizedLine> read = lines.mid(span.first, span.count);
        const QStringList words = wordsOf(read);
        qsizetype letters = 0;
        for (const QString& word : words)
            letters += std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        if (letters < kLeastTopLineLetters)
            continue;
        ++taken;
        const int margin = std::max(2, span.box.height() / 4);
        const QRect box = span.box.adjusted(-margin, -margin, margin, margin).intersected(picture.rect());
        auto reread =
            span.confidence + kBetterLineConfidence > kMostLineConfidence
                ? foundation::Result<LineReading, RecognitionError>(LineReading{})
                : readEnlarged(api, original, box, toImage, kTopLineRereadScale, imageHeight, condition);
        if (!reread.ok())
            return reread.error();
        WordReadings kept = readingsOf(read, span.wordConfidences);
        if (reread->found && wordsOf(reread->lines).size() == words.size() &&
            reread->confidence > span.confidence + kBetterLineConfidence)
            kept = readingsOf(reread->lines, reread->wordConfidences);
        // Faint ink beside the line may be a letter the page's threshold
        // left out; read again over it, a word that the reading takes it in
        // is more confident.
        QList<WordReadings> others;
        if (const QRect area = toImage.mapRect(QRectF(span.box)).toAlignedRect();
            faintInkBeside(original, area)) {
            auto faint = readFaintInk(api, original, box, toImage, area.height(), kTopLineRereadScale,
                                      imageHeight, condition);
            if (!faint.ok())
                return faint.error();
            others.append(withSignsOf(kept.words,
                                      lettersKnownTo(api, readingsOf(faint->lines, faint->wordConfidences))));
        }
        QStringList better = mostConfidentWords(kept, others);
        if (second) {
            auto other =
                readEnlarged(*second, original, box, toImage, kTopLineRereadScale, imageHeight, condition);
            if (!other.ok())
                return other.error();
            const WordReadings latin = lettersKnownTo(api, readingsOf(other->lines, other->wordConfidences));
            others.prepend(latin);
            better = withOutvotedWords(
                mostConfidentWords(kept, others),
                {lettersKnownTo(api, readingsOf(read, span.wordConfidences)),
                 lettersKnownTo(api, readingsOf(reread->lines, reread->wordConfidences)), latin});
            better = withRealDates(better, readingsOf(other->lines, other->wordConfidences),
                                   QDate::currentDate().year());
        }
        for (QString& word : better) {
            word = withTouchingLetters(word, [&](const QString& candidate) {
                return api.IsValidWord(candidate.toUtf8().constData()) != 0;
            });
        }
        if (better == words)
            continue;
        rereadings.emplace(s, withWords(read, better));
    }
    return rereadings;
}

// Lines the recogniser found but was sure of no word of, read again alone
// with a global threshold and faint rules cleared from them: a date printed
// over a grey dashed rule is read with the rule as one line of nothing
// ("8005/2018" at no confidence) and lost. Only readings holding an amount,
// a date or a time are taken: the lines left out are mostly logos, stamps
// and specks, which read as confident-looking words as well.
foundation::Result<QList<RecognizedLine>, RecognitionError>
rereadDroppedLines(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                   int imageHeight, StopCondition& condition, const QList<QRect>& dropped,
                   double letterHeight)
{
    QList<RecognizedLine> found;
    if (letterHeight <= 0)
        return found;
    double pixelsLeft = kDroppedRereadingShare * double(picture.width()) * double(picture.height());
    const SingleLines singleLines(api);
    for (const QRect& line : dropped) {
        const QRect box = line.intersected(picture.rect());
        if (box.height() < letterHeight / 2 || box.height() > kMostDroppedLineInLetters * letterHeight)
            continue;
        pixelsLeft -= double(box.width()) * double(box.height());
        if (pixelsLeft < 0)
            break;
        QImage cleared = picture.copy(box);
        removeFaintRules(cleared, letterHeight);
        auto reread =
            readAlone(api, cleared, cleared.rect(),
                      QTransform::fromTranslate(box.left(), box.top()) * toImage, imageHeight, condition);
        if (!reread.ok())
            return reread.error();
        if (reread->found && holdsNumberShape(reread->lines))
            found += reread->lines;
    }
    return found;
}

// Puts each second reading in the place of the lines it replaces; from the
// last span, so that earlier spans keep their places.
void applyRereadings(QList<RecognizedLine>& lines, const QList<LineSpan>& spans, const Rereadings& rereadings)
{
    for (auto it = rereadings.crbegin(); it != rereadings.crend(); ++it) {
        const LineSpan& span = spans[it->first];
        lines.remove(span.first, span.count);
        for (qsizetype i = 0; i < it->second.size(); ++i)
            lines.insert(span.first + i, it->second.at(i));
    }
}

// Leaves out the lines of logos, stamps and notes above the page's first
// sure word (see LineSpan::leadingMarks) whose second reading, if any,
// holds no word longer than theirs may be, adding their boxes to `dropped` so that a date or
// an amount among them is still looked for.
void dropLeadingMarks(const QList<LineSpan>& spans, Rereadings& rereadings, QList<QRect>& dropped)
{
    for (qsizetype s = 0; s < spans.size(); ++s) {
        const LineSpan& span = spans[s];
        if (!span.leadingMarks)
            continue;
        const auto reread = rereadings.find(s);
        if (reread != rereadings.end() && !holdsOnlyShortWords(wordsOf(reread->second)))
            continue;
        rereadings[s] = {};
        dropped.append(span.box);
    }
}

} // namespace

namespace {

// Where tesseract looks for its data when given no path: TESSDATA_PREFIX
// when set, else the packaged folder.
QString dataFolder()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    return prefix.isEmpty() ? QStringLiteral(TESSDATA_FOLDER) : prefix;
}

// The file of the recognition data `name` ("eng", "script/Latin").
QString dataFile(const QString& name)
{
    return dataFolder() + QLatin1Char('/') + name + QStringLiteral(".traineddata");
}

// The name to load the Latin script's recognition data by, found in the
// data folder or its "script" folder; empty when it is not installed.
QString latinScriptData()
{
    for (const QString& name : {QStringLiteral("Latin"), QStringLiteral("script/Latin")}) {
        if (QFileInfo(dataFile(name)).isFile())
            return name;
    }
    return {};
}

// Whether every language of `languages` ("eng+fra") is written in Latin
// letters, which the Latin script's data reads too.
bool allLatinScript(const QString& languages)
{
    static const QStringList latin{
        QStringLiteral("eng"), QStringLiteral("spa"), QStringLiteral("fra"), QStringLiteral("deu"),
        QStringLiteral("ita"), QStringLiteral("por"), QStringLiteral("nld"), QStringLiteral("cat"),
        QStringLiteral("swe"), QStringLiteral("dan"), QStringLiteral("nor"), QStringLiteral("fin"),
        QStringLiteral("pol"), QStringLiteral("ces"), QStringLiteral("tur"),
    };
    const QStringList names = languages.split(QLatin1Char('+'));
    return std::all_of(names.begin(), names.end(), [](const QString& name) { return latin.contains(name); });
}

// The recognition data name of an ISO 639-1 language code; empty when the
// language has no data of its own.
QString tesseractLanguage(const QString& isoCode)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("en"), QStringLiteral("eng")}, {QStringLiteral("el"), QStringLiteral("ell")},
        {QStringLiteral("es"), QStringLiteral("spa")}, {QStringLiteral("fr"), QStringLiteral("fra")},
        {QStringLiteral("de"), QStringLiteral("deu")}, {QStringLiteral("it"), QStringLiteral("ita")},
        {QStringLiteral("pt"), QStringLiteral("por")}, {QStringLiteral("nl"), QStringLiteral("nld")},
        {QStringLiteral("ca"), QStringLiteral("cat")}, {QStringLiteral("sv"), QStringLiteral("swe")},
        {QStringLiteral("da"), QStringLiteral("dan")}, {QStringLiteral("nb"), QStringLiteral("nor")},
        {QStringLiteral("fi"), QStringLiteral("fin")}, {QStringLiteral("pl"), QStringLiteral("pol")},
        {QStringLiteral("cs"), QStringLiteral("ces")}, {QStringLiteral("tr"), QStringLiteral("tur")},
    };
    return names.value(isoCode.toLower());
}

// Set once the process has begun to exit, see Engine.
std::atomic_bool processExiting(false);

// Engines left to the system at exit stay reachable from here, so leak
// checkers do not count them as lost.
std::mutex abandonedMutex;
std::vector<tesseract::TessBaseAPI*>* const abandonedEngines = new std::vector<tesseract::TessBaseAPI*>;

} // namespace

struct TextRecognizer::Engine {
    // Tesseract keeps its dictionaries in a cache of static storage that
    // its engines release when they end. A recogniser of static storage
    // made before that cache would end after it, reading freed memory, so
    // an engine that ends while the process exits is left to the system.
    std::unique_ptr<tesseract::TessBaseAPI> api = std::make_unique<tesseract::TessBaseAPI>();
    bool ready = false;
    QString failure; // why the engine could not be loaded
    // The Latin script's recogniser, for a second reading of the shop's
    // name; null when its data is not installed or the languages are not
    // all written in Latin letters.
    std::unique_ptr<tesseract::TessBaseAPI> latin;
    bool latinTried = false;

    ~Engine()
    {
        if (processExiting.load()) {
            std::lock_guard lock(abandonedMutex);
            abandonedEngines->push_back(api.release());
            if (latin)
                abandonedEngines->push_back(latin.release());
        }
    }

    // Loaded on first use: it takes a while and needs much memory.
    tesseract::TessBaseAPI* secondOpinion()
    {
        if (latinTried || !ready)
            return latin.get();
        latinTried = true;
        const QString data = latinScriptData();
        if (data.isEmpty() || !allLatinScript(loadedLanguages))
            return nullptr;
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        if (engine->Init(nullptr, data.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0)
            return nullptr;
        engine->SetVariable("debug_file", "/dev/null");
        engine->SetVariable("tessedit_do_invert", "0");
        // It reads single lines and rows of large print, both with a global
        // threshold.
        engine->SetVariable("thresholding_method", "0");
        engine->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        latin = std::move(engine);
        return latin.get();
    }
    QString loadedLanguages;

    bool load(const QString& languages)
    {
        if (ready)
            return true;
        if (!failure.isEmpty())
            return false;
        // Leptonica writes its warnings (a skew search without a clear
        // answer, say) to standard error; the results carry what matters.
        static std::once_flag quiet;
        std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
        // A null data path: TESSDATA_PREFIX when set, else the packaged
        // tessdata directory.
        if (api->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
            failure = QStringLiteral("the text recognition data (%1) could not be loaded").arg(languages);
            return false;
        }
        // Tesseract skips a language without data and goes on with the rest.
        std::vector<std::string> loaded;
        api->GetLoadedLanguagesAsVector(&loaded);
        for (const QString& name : languages.split(QLatin1Char('+'))) {
            if (std::find(loaded.begin(), loaded.end(), name.toStdString()) == loaded.end()) {
                failure = QStringLiteral("the text recognition data (%1) could not be loaded").arg(languages);
                api->End();
                return false;
            }
        }
        // Registered after the first loading made tesseract's cache, so it
        // runs before the cache ends.
        static std::once_flag exitHook;
        std::call_once(exitHook, [] { std::atexit([] { processExiting.store(true); }); });
        api->SetVariable("debug_file", "/dev/null");
        api->SetVariable("thresholding_method", kRecognitionThresholding);
        api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        // Receipts are dark print on light paper; trying each doubtful line
        // again as light on dark only costs time.
        api->SetVariable("tessedit_do_invert", "0");
        // The next most likely readings of each character, for the digits
        // of dates and times.
        api->SetVariable("lstm_choice_mode", "2");
        loadedLanguages = languages;
        ready = true;
        return true;
    }
};

namespace {

// The capital letters Latin and Greek draw alike, and the Greek ones.
constexpr std::u16string_view kLatinLookalikes = u"ABEHIKMNOPTXYZ";
constexpr std::u16string_view kGreekCapitals = u"ΑΒΕΗΙΚΜΝΟΡΤΧΥΖ";

} // namespace

void restoreGreekCapitals(QList<RecognizedLine>& lines)
{
    qsizetype greek = 0;
    qsizetype latin = 0;
    for (const RecognizedLine& line : lines) {
        for (const QChar c : line.text) {
            if (c.script() == QChar::Script_Greek)
                ++greek;
            else if (c.script() == QChar::Script_Latin)
                ++latin;
        }
    }
    if (greek <= latin)
        return;
    const auto lookalike = [](QChar c) {
        return kLatinLookalikes.find(c.unicode()) != std::u16string_view::npos;
    };
    for (RecognizedLine& line : lines) {
        QStringList words = line.text.split(QLatin1Char(' '));
        for (QString& word : words) {
            if (word.size() < 2 || !std::all_of(word.begin(), word.end(), lookalike))
                continue;
            for (QChar& c : word)
                c = QChar(kGreekCapitals[kLatinLookalikes.find(c.unicode())]);
        }
        line.text = words.join(QLatin1Char(' '));
    }
}

namespace {

// A date day first or month first ("14-02-2018", "05/02/18"), year first
// ("2018-02-14") and a time ("13:02", "13:02:42"), each not part of a longer
// run of digits.
const QRegularExpression& dayOrMonthFirstDate()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!\d)(\d{1,2})([/.-])(\d{1,2})\2(\d{4}|\d{2})(?!\d))"));
    return pattern;
}

const QRegularExpression& yearFirstDate()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!\d)(\d{4})([/.-])(\d{1,2})\2(\d{1,2})(?!\d))"));
    return pattern;
}

const QRegularExpression& timeOfDay()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?<!\d)(\d{1,2}):(\d{2})(?::(\d{2}))?(?!\d))"));
    return pattern;
}

bool plausibleYear(int year, int digits, int currentYear)
{
    return digits != 4 || (year >= currentYear - kMostYearsAgo && year <= currentYear + 1);
}

// Whether `text`, a match of `pattern`, is a real date or time.
bool isPlausible(const QRegularExpression& pattern, const QString& text, int currentYear)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    if (&pattern == &timeOfDay())
        return number(1) <= 23 && number(2) <= 59 && (match.captured(3).isEmpty() || number(3) <= 59);
    if (&pattern == &yearFirstDate())
        return plausibleYear(number(1), 4, currentYear) && QDate(number(1), number(3), number(4)).isValid();
    const QString yearText = match.captured(4);
    const int year = yearText.size() == 2 ? 2000 + yearText.toInt() : yearText.toInt();
    return plausibleYear(year, int(yearText.size()), currentYear) &&
           (QDate(year, number(3), number(1)).isValid() || QDate(year, number(1), number(3)).isValid());
}

} // namespace

QStringList withOutvotedNumbers(const QStringList& texts, const QStringList& second, const QStringList& third)
{
    qsizetype count = 0;
    for (const QString& text : texts) {
        for (QRegularExpressionMatchIterator it = numberPattern().globalMatch(text); it.hasNext(); it.next())
            ++count;
    }
    if (count == 0 || second.size() != count || third.size() != count)
        return texts;
    QStringList result;
    qsizetype at = 0;
    for (const QString& text : texts) {
        QString voted;
        qsizetype copied = 0;
        for (QRegularExpressionMatchIterator it = numberPattern().globalMatch(text); it.hasNext(); ++at) {
            const QRegularExpressionMatch match = it.next();
            voted += QStringView(text).mid(copied, match.capturedStart() - copied);
            voted += second[at] == third[at] ? second[at] : match.captured();
            copied = match.capturedEnd();
        }
        result.append(voted + text.mid(copied));
    }
    return result;
}

namespace {

// An amount of two decimals standing alone ("9.60", "RM404.00", "9.00)").
const QRegularExpression& amountPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?<![\d.,])\d+[.,]\d\d(?![\d.,]))"));
    return pattern;
}

QString asAmount(QString number)
{
    return number.replace(u',', u'.');
}

// One digit of a word read otherwise: where, as what, and the confidence
// that reading gives up against the one kept.
struct DigitChange {
    qsizetype at;
    QChar digit;
    float loss;
};

// The recogniser's other readings of the digits of `characters` from
// `start` to `end`, of `least` confidence and more.
std::vector<DigitChange> digitChanges(const QList<CharacterReading>& characters, qsizetype start,
                                      qsizetype end, float least)
{
    std::vector<DigitChange> changes;
    for (qsizetype i = start; i < end; ++i) {
        for (const auto& [digit, confidence] : characters[i].otherDigits) {
            if (confidence >= least)
                changes.push_back({i, digit, characters[i].confidence - confidence});
        }
    }
    return changes;
}

// `list` with the texts of `readings` after it, least loss first, each once.
void appendByLoss(QStringList& list, std::vector<std::pair<float, QString>> readings)
{
    std::stable_sort(readings.begin(), readings.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [loss, text] : readings) {
        if (!list.contains(text))
            list.append(text);
    }
}

void mergeAmountReadings(AmountReadings& readings, const AmountReadings& more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        QStringList& others = readings[it.key()];
        for (const QString& other : it.value()) {
            if (!others.contains(other))
                others.append(other);
        }
    }
}

} // namespace

AmountReadings amountReadingsOf(const QList<CharacterReading>& characters)
{
    QString text;
    for (const CharacterReading& c : characters)
        text += c.text;
    AmountReadings readings;
    for (QRegularExpressionMatchIterator it = amountPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const std::vector<DigitChange> changes =
            digitChanges(characters, start, match.capturedEnd(), kLeastOtherAmountDigitConfidence);
        if (changes.empty())
            continue;
        std::vector<std::pair<float, QString>> ones;
        std::vector<std::pair<float, QString>> twos;
        for (std::size_t a = 0; a < changes.size(); ++a) {
            QString one = match.captured();
            one[changes[a].at - start] = changes[a].digit;
            ones.emplace_back(changes[a].loss, one);
            for (std::size_t b = a + 1; b < changes.size(); ++b) {
                if (changes[a].at == changes[b].at)
                    continue;
                QString two = one;
                two[changes[b].at - start] = changes[b].digit;
                twos.emplace_back(changes[a].loss + changes[b].loss, two);
            }
        }
        QStringList& others = readings[match.captured()];
        appendByLoss(others, std::move(ones));
        appendByLoss(others, std::move(twos));
    }
    return readings;
}

QStringList withAmountsFoundElsewhere(const QStringList& lines, const AmountReadings& readings)
{
    std::vector<QStringList> numbers;
    for (const QString& line : lines) {
        QStringList found;
        for (QRegularExpressionMatchIterator it = numberPattern().globalMatch(line); it.hasNext();)
            found.append(asAmount(it.next().captured()));
        numbers.push_back(found);
    }
    const auto linesElsewhere = [&](qsizetype line, const QString& amount) {
        qsizetype count = 0;
        for (qsizetype i = 0; i < qsizetype(numbers.size()); ++i)
            count += i != line && numbers[i].contains(amount);
        return count;
    };
    QStringList result = lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString text = lines[i];
        qsizetype offset = 0; // what replacements so far added to the length
        for (QRegularExpressionMatchIterator it = amountPattern().globalMatch(lines[i]); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const auto others = readings.constFind(match.captured());
            if (others == readings.cend())
                continue;
            const qsizetype asRead = linesElsewhere(i, asAmount(match.captured()));
            for (const QString& other : *others) {
                // Two amounts each the other's reading are one misread
                // either way; only more lines decide between them.
                const auto back = readings.constFind(other);
                const bool mutual = back != readings.cend() && back->contains(match.captured());
                const qsizetype found = linesElsewhere(i, asAmount(other));
                if (found >= kLeastAmountLinesElsewhere && found > asRead + (mutual ? 1 : 0)) {
                    text.replace(match.capturedStart() + offset, match.capturedLength(), other);
                    offset += other.size() - match.capturedLength();
                    break;
                }
            }
        }
        // An amount read with one decimal lost its last digit ("71.0").
        static const QRegularExpression oneDecimal(QStringLiteral(R"((?<![\d.,])\d+[.,]\d(?![\d.,]))"));
        offset = 0;
        const QString mended = text;
        for (QRegularExpressionMatchIterator it = oneDecimal.globalMatch(mended); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            QString lost;
            for (const QChar digit : QStringView(u"0123456789")) {
                if (linesElsewhere(i, asAmount(match.captured() + digit)) >= kLeastAmountLinesElsewhere)
                    lost += digit;
            }
            if (lost.size() != 1)
                continue;
            text.insert(match.capturedEnd() + offset, lost);
            ++offset;
        }
        result[i] = text;
    }
    return result;
}

AmountReadings dateReadingsOf(const QList<CharacterReading>& characters, int currentYear)
{
    QString text;
    for (const CharacterReading& c : characters)
        text += c.text;
    AmountReadings readings;
    for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
        for (QRegularExpressionMatchIterator it = pattern->globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype start = match.capturedStart();
            std::vector<std::pair<float, QString>> others;
            for (const DigitChange& change :
                 digitChanges(characters, start, match.capturedEnd(), kLeastOtherDateDigitConfidence)) {
                QString other = match.captured();
                other[change.at - start] = change.digit;
                if (isPlausible(*pattern, other, currentYear))
                    others.emplace_back(change.loss, other);
            }
            QStringList& list = readings[match.captured()];
            appendByLoss(list, std::move(others));
            if (list.isEmpty())
                readings.remove(match.captured());
        }
    }
    return readings;
}

QStringList withDatesFoundElsewhere(const QStringList& lines, const AmountReadings& readings)
{
    // Dates are compared by their digits: "01/10/2017" is "01-10-2017".
    const auto digitsOf = [](const QString& date) {
        QString digits;
        for (const QChar c : date) {
            if (c.isDigit())
                digits += c;
        }
        return digits;
    };
    std::vector<QStringList> dates;
    for (const QString& line : lines) {
        QStringList found;
        for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
            for (QRegularExpressionMatchIterator it = pattern->globalMatch(line); it.hasNext();)
                found.append(digitsOf(it.next().captured()));
        }
        dates.push_back(found);
    }
    const auto linesElsewhere = [&](qsizetype line, const QString& date) {
        qsizetype count = 0;
        for (qsizetype i = 0; i < qsizetype(dates.size()); ++i)
            count += i != line && dates[i].contains(digitsOf(date));
        return count;
    };
    QStringList result = lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
            const QString text = result[i];
            qsizetype offset = 0; // what replacements so far added to the length
            for (QRegularExpressionMatchIterator it = pattern->globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                const auto others = readings.constFind(match.captured());
                if (others == readings.cend() || linesElsewhere(i, match.captured()) > 0)
                    continue;
                for (const QString& other : *others) {
                    if (linesElsewhere(i, other) > 0) {
                        result[i].replace(match.capturedStart() + offset, match.capturedLength(), other);
                        offset += other.size() - match.capturedLength();
                        break;
                    }
                }
            }
        }
    }
    return result;
}

QStringList withLostDecimals(const QStringList& texts, const QStringList& second)
{
    // Only numbers with a point are compared: letters misread as digits
    // ("6ST" for "GST") come and go between readings.
    static const QRegularExpression pointed(QStringLiteral(R"(\d+(?:[.,]\d+)+)"));
    static const QRegularExpression oneDecimal(QStringLiteral(R"(^\d+[.,]\d$)"));
    QStringList others;
    for (const QString& number : second) {
        if (pointed.match(number).capturedLength() == number.size())
            others.append(number);
    }
    QStringList result;
    qsizetype at = 0;
    for (const QString& text : texts) {
        QString restored;
        qsizetype copied = 0;
        for (QRegularExpressionMatchIterator it = numberPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString number = match.captured();
            if (pointed.match(number).capturedLength() != number.size())
                continue;
            restored += QStringView(text).mid(copied, match.capturedStart() - copied);
            const QString other = others.value(at++);
            const bool lost = number.contains(oneDecimal) && other.size() == number.size() + 1 &&
                              other.startsWith(number) && other.back().isDigit();
            restored += lost ? other : number;
            copied = match.capturedEnd();
        }
        result.append(restored + text.mid(copied));
    }
    return at == others.size() ? result : texts;
}

bool keepsSurerDate(const WordReadings& kept, const WordReadings& other, int currentYear)
{
    // Dates are compared by their digits: "10-05-17" is "10/05/17".
    const auto surestDate = [&](const WordReadings& reading) {
        std::pair<float, QString> surest{-1, QString()};
        for (qsizetype i = 0; i < reading.words.size() && i < reading.confidences.size(); ++i) {
            if (reading.confidences[i] <= surest.first)
                continue;
            QString digits;
            for (const QChar c : realDateIn(reading.words[i], currentYear)) {
                if (c.isDigit())
                    digits += c;
            }
            if (!digits.isEmpty())
                surest = {reading.confidences[i], digits};
        }
        return surest;
    };
    const auto [keptConfidence, keptDate] = surestDate(kept);
    const auto [otherConfidence, otherDate] = surestDate(other);
    return !keptDate.isEmpty() && !otherDate.isEmpty() && keptDate != otherDate &&
           keptConfidence > otherConfidence;
}

QString withSeparatorsForSpaces(const QString& text, int currentYear)
{
    // Two digits each for day and month: a lone digit beside a space is as
    // often a count or a code as part of a date.
    static const QRegularExpression spaced(
        QStringLiteral(R"((?<![\d.,:/-])\d{2}( |[/-])\d{2}( |[/-])(\d{4}|\d{2})(?![\d.,:/-]))"));
    QString result = text;
    for (QRegularExpressionMatchIterator it = spaced.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString first = match.captured(1);
        const QString second = match.captured(2);
        if ((first == u" ") == (second == u" "))
            continue;
        const QString separator = first == u" " ? second : first;
        QString date = match.captured();
        date.replace(u' ', separator);
        const QString year = match.captured(3);
        const int fullYear = year.size() == 2 ? 2000 + year.toInt() : year.toInt();
        if (isPlausible(dayOrMonthFirstDate(), date, currentYear) && plausibleYear(fullYear, 4, currentYear))
            result.replace(match.capturedStart(), match.capturedLength(), date);
    }
    return result;
}

QString withPlausibleDatesAndTimes(const QList<CharacterReading>& characters, int currentYear)
{
    QString text;
    for (const CharacterReading& c : characters)
        text += c.text;
    for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate(), &timeOfDay()}) {
        for (QRegularExpressionMatchIterator it = pattern->globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype start = match.capturedStart();
            const qsizetype length = match.capturedLength();
            if (isPlausible(*pattern, match.captured(), currentYear))
                continue;
            // Every change of one digit, then of two, to one of its next
            // readings; the least loss of confidence among the first size
            // that gives a real date or time.
            struct Change {
                qsizetype at;
                QChar digit;
                float loss;
            };
            std::vector<Change> changes;
            for (qsizetype i = start; i < start + length; ++i) {
                for (const auto& [digit, confidence] : characters[i].otherDigits) {
                    if (confidence >= kLeastOtherDigitConfidence)
                        changes.push_back({i, digit, characters[i].confidence - confidence});
                }
            }
            std::optional<QString> best;
            float bestLoss = std::numeric_limits<float>::max();
            const auto consider = [&](std::initializer_list<const Change*> chosen) {
                QString candidate = text.mid(start, length);
                float loss = 0;
                for (const Change* change : chosen) {
                    candidate[change->at - start] = change->digit;
                    loss += change->loss;
                }
                if (loss < bestLoss && isPlausible(*pattern, candidate, currentYear)) {
                    best = candidate;
                    bestLoss = loss;
                }
            };
            for (const Change& change : changes)
                consider({&change});
            for (std::size_t a = 0; !best && a < changes.size(); ++a) {
                for (std::size_t b = a + 1; b < changes.size(); ++b) {
                    if (changes[a].at != changes[b].at)
                        consider({&changes[a], &changes[b]});
                }
            }
            if (best)
                text.replace(start, length, *best);
        }
    }
    return text;
}

QStringList withCurrencySignsPlaced(const QStringList& words, const QList<QChar>& otherReadings)
{
    // An amount at the start of a text, and a whole word of a number.
    static const QRegularExpression amountFirst(
        QStringLiteral(R"(^(?:[1-9]\d{0,2}(?:,\d{3})+|[1-9]\d*|0)(?:\.\d{1,2})?(?!\d))"));
    static const QRegularExpression amount(QStringLiteral(R"(^-?\d[\d,]*(?:\.\d+)?$)"));
    static const QRegularExpression number(QStringLiteral(R"(^[\d.,]*\d[\d.,]*$)"));
    const auto startsWithAmount = [&](const QString& text) { return amountFirst.match(text).hasMatch(); };
    QStringList placed;
    qsizetype sign = 0;
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QString& word = words[w];
        const QString next = w + 1 < words.size() ? words[w + 1] : QString();
        QString result;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'¥') {
                result += word[i];
                continue;
            }
            const QChar other = sign < otherReadings.size() ? otherReadings[sign] : QChar();
            ++sign;
            const bool ends = i + 1 == word.size();
            const bool alone = word.size() == 1;
            const bool amountAfter = startsWithAmount(word.mid(i + 1)) || (ends && startsWithAmount(next));
            const QString before = alone ? (w > 0 ? words[w - 1] : QString()) : word.left(i);
            const bool amountBefore = ends && amount.match(before).hasMatch();
            const bool timesSign = alone && w > 0 && number.match(words[w - 1]).hasMatch() && amountAfter;
            if ((amountAfter || amountBefore) && !timesSign)
                result += word[i];
            else if (!other.isNull())
                result += other;
        }
        placed.append(result);
    }
    return placed;
}

// A yen sign among initials is a Y too ("D.1.¥."), as read on pictures at
// 80% of their size and JPEG quality 70: merchants 68 -> 69 there (dates,
// totals 114 84, words 50.1% unchanged); 75 123 94 and 50.9% unchanged on
// the real scans.
QString initialsRestored(const QString& word)
{
    static const QRegularExpression initials(QStringLiteral(R"(^(?:[\p{Lu}01¥]\.){2,}$)"));
    if (!initials.match(word).hasMatch() ||
        std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }))
        return word;
    QString restored = word;
    restored.replace(u'1', u'I').replace(u'¥', u'Y');
    return restored.replace(u'0', u'O');
}

QString withDictionaryLetter(const QList<LetterReading>& letters,
                             const std::function<bool(const QString&)>& isWord)
{
    QString word;
    for (const LetterReading& letter : letters)
        word += letter.text;
    if (word.isEmpty() || isWord(word))
        return word;
    QString best = word;
    float bestLoss = std::numeric_limits<float>::max();
    for (qsizetype i = 0; i < letters.size(); ++i) {
        for (const auto& [other, confidence] : letters[i].otherLetters) {
            const float loss = letters[i].confidence - confidence;
            if (confidence < kLeastOtherLetterConfidence || loss >= bestLoss ||
                other.toCaseFolded() == letters[i].text.toCaseFolded())
                continue;
            QString candidate = word;
            candidate[i] = letters[i].text.isUpper() ? other.toUpper() : other.toLower();
            if (isWord(candidate)) {
                best = candidate;
                bestLoss = loss;
            }
        }
    }
    return best;
}

QStringList withPageSpellings(const QStringList& lines, int topLines)
{
    static const QRegularExpression letters(QStringLiteral(R"(\p{L}+)"));
    std::map<QString, int> counts;
    for (const QString& line : lines) {
        for (QRegularExpressionMatchIterator it = letters.globalMatch(line); it.hasNext();) {
            const QString word = it.next().captured().toCaseFolded();
            if (word.size() >= kLeastSpellingLetters)
                ++counts[word];
        }
    }
    QStringList spelt = lines;
    int top = 0;
    for (QString& line : spelt) {
        if (top >= topLines)
            break;
        if (std::count_if(line.begin(), line.end(), [](QChar c) { return c.isLetter(); }) <
            kLeastTopLineLetters)
            continue;
        ++top;
        QString mended = line;
        for (QRegularExpressionMatchIterator it = letters.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString word = match.captured();
            const QString folded = word.toCaseFolded();
            if (folded.size() < kLeastSpellingLetters || folded.size() != word.size())
                continue;
            // The spelling one letter apart the page holds most often, and
            // more often than this one; none when two tie.
            const int own = counts[folded];
            const QString* best = nullptr;
            int bestCount = own;
            bool tie = false;
            for (const auto& [other, count] : counts) {
                if (other.size() != folded.size() || count < bestCount || count == own)
                    continue;
                qsizetype apart = 0;
                for (qsizetype i = 0; i < other.size() && apart < 2; ++i)
                    apart += other[i] != folded[i] ? 1 : 0;
                if (apart != 1)
                    continue;
                tie = count == bestCount;
                best = &other;
                bestCount = count;
            }
            if (!best || tie)
                continue;
            QString replacement = word;
            for (qsizetype i = 0; i < word.size(); ++i) {
                if (word[i].toCaseFolded() != best->at(i))
                    replacement[i] = word[i].isUpper() ? best->at(i).toUpper() : best->at(i);
            }
            mended.replace(match.capturedStart(), match.capturedLength(), replacement);
        }
        line = mended;
    }
    return spelt;
}

QString withLegalForms(const QString& line)
{
    // Legal forms of companies written as two words, in capitals, without
    // their dots and commas.
    static const std::pair<QStringView, QStringView> forms[] = {
        {u"SDN", u"BHD"},         {u"SENDIRIAN", u"BERHAD"}, {u"PTY", u"LTD"},
        {u"PTY", u"LIMITED"},     {u"PTE", u"LTD"},          {u"PVT", u"LTD"},
        {u"PRIVATE", u"LIMITED"}, {u"CO", u"LTD"},           {u"PROPRIETARY", u"LIMITED"},
        {u"CIA", u"LTDA"},        {u"LTD", u"STI"},          {u"CO", u"KG"}};
    QStringList words = line.split(u' ');
    // The letters of a word between its dots and commas: where they start,
    // and how many; none when others stand among them.
    const auto core = [](const QString& word) -> std::pair<qsizetype, qsizetype> {
        qsizetype start = 0;
        qsizetype end = word.size();
        while (start < end && (word[start] == u'.' || word[start] == u','))
            ++start;
        while (end > start && (word[end - 1] == u'.' || word[end - 1] == u','))
            --end;
        if (start == end || !std::all_of(word.begin() + start, word.begin() + end,
                                         [](QChar c) { return c.isLetterOrNumber(); }))
            return {0, 0};
        return {start, end - start};
    };
    // Characters of `word`'s letters apart from `target`; -1 when their
    // lengths differ.
    const auto apart = [](QStringView letters, QStringView target) {
        if (letters.size() != target.size())
            return qsizetype(-1);
        qsizetype count = 0;
        for (qsizetype i = 0; i < letters.size(); ++i)
            count += letters[i].toUpper() != target[i] ? 1 : 0;
        return count;
    };
    const auto spelt = [](QString word, qsizetype start, QStringView target) {
        const bool lower = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLower(); }) &&
                           std::none_of(word.begin(), word.end(), [](QChar c) { return c.isUpper(); });
        for (qsizetype i = 0; i < target.size(); ++i) {
            QChar& c = word[start + i];
            if (c.toUpper() != target[i])
                c = (c.isLetter() ? c.isLower() : lower) ? target[i].toLower() : target[i];
        }
        return word;
    };
    for (qsizetype w = 0; w + 1 < words.size(); ++w) {
        const auto [firstStart, firstLength] = core(words[w]);
        const auto [secondStart, secondLength] = core(words[w + 1]);
        if (firstLength == 0 || secondLength == 0)
            continue;
        const QStringView first = QStringView(words[w]).mid(firstStart, firstLength);
        const QStringView second = QStringView(words[w + 1]).mid(secondStart, secondLength);
        // A name ends in its form, perhaps with its number in brackets.
        const bool ends = std::all_of(words.begin() + w + 2, words.end(), [](const QString& word) {
            return word.startsWith(u'(') ||
                   std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        });
        const std::pair<QStringView, QStringView>* best = nullptr;
        qsizetype bestApart = 3;
        bool tie = false;
        bool isForm = false;
        for (const auto& form : forms) {
            const qsizetype firstApart = apart(first, form.first);
            const qsizetype secondApart = apart(second, form.second);
            if (firstApart < 0 || secondApart < 0 || firstApart > 1 || secondApart > 1)
                continue;
            const qsizetype both = firstApart + secondApart;
            isForm = isForm || both == 0;
            if (both == 0 || (both == 2 && !ends) || both > bestApart)
                continue;
            tie = both == bestApart;
            best = &form;
            bestApart = both;
        }
        if (isForm || !best || tie)
            continue;
        words[w] = spelt(words[w], firstStart, best->first);
        words[w + 1] = spelt(words[w + 1], secondStart, best->second);
        ++w;
    }
    // A faded last word of a form leaves a mark or two read as a digit and
    // dots ("SDN 1..."); the form's first word, as read, tells which word
    // it was when it begins one form only and ends none.
    for (qsizetype w = 0; w + 1 < words.size(); ++w) {
        const QString& mark = words[w + 1];
        const bool ends = std::all_of(words.begin() + w + 2, words.end(),
                                      [](const QString& word) { return word.startsWith(u'('); });
        const auto digits = std::count_if(mark.begin(), mark.end(), [](QChar c) { return c.isDigit(); });
        if (!ends || mark.isEmpty() || mark.startsWith(u'(') || digits > kMostFadedFormDigits ||
            std::any_of(mark.begin(), mark.end(), [](QChar c) { return c.isLetter(); }))
            continue;
        const auto [firstStart, firstLength] = core(words[w]);
        const QStringView first = QStringView(words[w]).mid(firstStart, firstLength);
        if (firstLength == 0 ||
            !std::all_of(first.begin(), first.end(), [](QChar c) { return c.isLetter(); }))
            continue;
        const std::pair<QStringView, QStringView>* only = nullptr;
        bool single = true;
        for (const auto& form : forms) {
            if (apart(first, form.second) == 0)
                single = false;
            if (apart(first, form.first) == 0) {
                single = single && !only;
                only = &form;
            }
        }
        if (!only || !single || mark.size() > only->second.size() + 1)
            continue;
        const bool lower = std::none_of(first.begin(), first.end(), [](QChar c) { return c.isUpper(); });
        words[w + 1] = lower ? only->second.toString().toLower() : only->second.toString();
    }
    return words.join(u' ');
}

QStringList withOutvotedWords(const QStringList& words, const QList<WordReadings>& readings)
{
    QStringList voted = words;
    QList<std::vector<qsizetype>> pairs;
    for (const WordReadings& reading : readings) {
        Q_ASSERT(reading.words.size() == reading.confidences.size());
        pairs.append(pairedWords(words, reading.words));
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        QStringList votes;
        for (qsizetype r = 0; r < readings.size(); ++r) {
            const qsizetype j = pairs[r][std::size_t(i)];
            // Letters misread, not words cut or joined otherwise.
            if (j >= 0 && readings[r].confidences[j] >= 0 && readings[r].words[j].size() == words[i].size())
                votes.append(readings[r].words[j]);
        }
        for (const QString& vote : votes) {
            // Letters of one shape in either case ("COME", "come") are
            // no misreading of one another.
            if (vote.toCaseFolded() != words[i].toCaseFolded() && votes.count(vote) >= 2) {
                voted[i] = vote;
                break;
            }
        }
    }
    return voted;
}

QString withTouchingLetters(const QString& word, const std::function<bool(const QString&)>& isWord)
{
    // Letters whose strokes meet in print, and the one letter they read as.
    static const std::pair<QChar, QStringView> touching[] = {
        {u'U', u"LI"}, {u'u', u"li"}, {u'W', u"VV"}, {u'm', u"rn"}, {u'd', u"cl"}};
    if (word.size() < kLeastTouchingLetters ||
        !std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) || isWord(word))
        return word;
    QString found;
    for (const auto& [one, two] : touching) {
        for (qsizetype at = word.indexOf(one); at >= 0; at = word.indexOf(one, at + 1)) {
            QString candidate = word;
            candidate.replace(at, 1, two.toString());
            if (!isWord(candidate))
                continue;
            if (!found.isEmpty() && found != candidate)
                return word;
            found = candidate;
        }
    }
    return found.isEmpty() ? word : found;
}

QStringList withRealDates(const QStringList& words, const WordReadings& other, int currentYear)
{
    Q_ASSERT(other.words.size() == other.confidences.size());
    const auto holdsDate = [&](const QString& word) {
        for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
            for (QRegularExpressionMatchIterator it = pattern->globalMatch(word); it.hasNext();) {
                if (isPlausible(*pattern, it.next().captured(), currentYear))
                    return true;
            }
        }
        return false;
    };
    QStringList dated = words;
    const std::vector<qsizetype> pairs = pairedWords(words, other.words);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const qsizetype j = pairs[std::size_t(i)];
        if (j >= 0 && other.confidences[j] >= 0 && !holdsDate(words[i]) && holdsDate(other.words[j]))
            dated[i] = other.words[j];
    }
    return dated;
}

QStringList mostConfidentWords(const WordReadings& base, const QList<WordReadings>& others)
{
    Q_ASSERT(base.words.size() == base.confidences.size());
    QStringList words = base.words;
    QList<float> confidences = base.confidences;
    for (const WordReadings& other : others) {
        Q_ASSERT(other.words.size() == other.confidences.size());
        const std::vector<qsizetype> pairs = pairedWords(base.words, other.words);
        for (qsizetype i = 0; i < words.size(); ++i) {
            const qsizetype j = pairs[std::size_t(i)];
            if (j >= 0 && other.confidences[j] >= 0 && other.confidences[j] > confidences[i]) {
                words[i] = other.words[j];
                confidences[i] = other.confidences[j];
            }
        }
    }
    return words;
}

TextRecognizer::TextRecognizer(QString languages)
    : languages_(languages.isEmpty() ? QStringLiteral("eng") : std::move(languages))
{}

TextRecognizer::~TextRecognizer() = default;

QString TextRecognizer::languagesFor(const QStringList& isoCodes)
{
    // Receipts everywhere carry English words, and English is the
    // recogniser's best-trained language, so it always comes first.
    QStringList names{QStringLiteral("eng")};
    for (const QString& code : isoCodes) {
        const QString name = tesseractLanguage(code);
        if (!name.isEmpty() && !names.contains(name) && hasLanguageData(name))
            names.append(name);
    }
    return names.join(QLatin1Char('+'));
}

bool TextRecognizer::hasLanguageData(const QString& name)
{
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || c == u'_';
    });
    return plain && QFileInfo(dataFile(name)).isFile();
}

namespace {

// Whether `lines` hold an amount of two decimals ("59.54", "RM8.35").
bool holdsAmount(const QList<RecognizedLine>& lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const RecognizedLine& line) { return line.text.contains(amountPattern()); });
}

// The amounts of two decimals in `lines`, in order, each as written.
QStringList amountsIn(const QList<RecognizedLine>& lines)
{
    return matchesIn(lines, amountPattern());
}

// Marks of a row of large print at least this share of its letters' height
// are its large letters; a label of body print beside them is not.
constexpr double kLargeMarkInRowLetters = 0.75;

// The part of `row`, in the prepared picture that `toImage` maps into
// `original`, from its first large mark to its last; `row.box` when they span it within a letter's height. A
// row whose print grows from the label to the amount ("Grand Total RM8.35", "RM" small and "8.35" large) is
// read at the large letters' size, at which the small ones are specks, and loses the amount's first digits
// with them.
QRect largeMarksSpan(const QImage& original, const LargeText& row, const QTransform& toImage)
{
    const QRect area = toImage.mapRect(QRectF(row.box)).toAlignedRect().intersected(original.rect());
    const double scale = std::sqrt(std::abs(toImage.determinant()));
    if (area.isEmpty() || scale <= 0)
        return row.box;
    const PixPtr binary =
        binaryBelow(original.copy(area).convertToFormat(QImage::Format_Grayscale8), QImage(), 128);
    if (!binary)
        return row.box;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(binary.get(), 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    const double least = kLargeMarkInRowLetters * row.letterHeight * scale;
    int left = area.width();
    int right = -1;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= least && w <= 2 * h) {
            left = std::min(left, x);
            right = std::max(right, x + w - 1);
        }
    }
    if (right < left)
        return row.box;
    const QRectF inPage =
        toImage.inverted().mapRect(QRectF(area.left() + left, area.top(), right - left + 1, area.height()));
    const QRect span = QRect(QPoint(int(std::floor(inPage.left())), row.box.top()),
                             QPoint(int(std::ceil(inPage.right())), row.box.bottom()))
                           .intersected(row.box);
    if (span.width() >= row.box.width() - row.letterHeight)
        return row.box;
    return span;
}

// The row of large print `row`, whose reading `read` holds no amount, with
// the part of it from its first large mark to its last read again from
// `original` at `scale` on its own, and the parts beside it at the body's
// size, which `toImage` gives: their lines in order when the large part's
// reading holds an amount; none otherwise. The row's reading at the large
// letters' size runs the small print beside them into words with the
// amount's pieces ("Grand Total ano 35").
foundation::Result<QList<RecognizedLine>, RecognitionError>
largeMarksAmount(tesseract::TessBaseAPI& api, const QImage& original, const LargeText& row,
                 const QTransform& toImage, double scale, int imageHeight, StopCondition& condition)
{
    const QRect span = largeMarksSpan(original, row, toImage);
    if (span == row.box)
        return QList<RecognizedLine>{};
    const int margin = int(kLargeTextMargin * row.letterHeight);
    auto large = readEnlarged(api, original, span.adjusted(-margin, 0, margin, 0).intersected(row.box),
                              toImage, scale, imageHeight, condition);
    if (!large.ok())
        return large.error();
    if (!large->found || !holdsAmount(large->lines))
        return QList<RecognizedLine>{};
    const double bodyScale = 1 / std::sqrt(std::abs(toImage.determinant()));
    QList<RecognizedLine> lines;
    for (const QRect& part :
         {QRect(QPoint(row.box.left(), row.box.top()), QPoint(span.left() - 1, row.box.bottom())),
          QRect(QPoint(span.right() + 1, row.box.top()), row.box.bottomRight())}) {
        if (part.left() == span.right() + 1)
            lines += large->lines;
        if (part.width() < row.letterHeight)
            continue;
        auto beside = readEnlarged(api, original, part, toImage, bodyScale, imageHeight, condition);
        if (!beside.ok())
            return beside.error();
        lines += beside->lines;
    }
    return lines;
}

// A row of large print, `row` of the prepared picture, read again from
// `original`, the scan as it came, when its reading `read` holds digits but
// no amount or nothing at all: the preparation breaks large digits that the
// grey keeps whole ("$9.54" dropped below the least confidence). Digits
// read alone are misread ("§9,54"), so a row with no letters is read
// together with the large rows beside it on its printed line and keeps that
// reading's one amount. The lines of that reading when it holds an amount;
// none otherwise.
foundation::Result<QList<RecognizedLine>, RecognitionError>
largeRowAmount(tesseract::TessBaseAPI& api, const QImage& original, const QList<LargeText>& rows,
               const LargeText& row, const QTransform& toImage, int imageHeight, StopCondition& condition,
               const QList<RecognizedLine>& read)
{
    if (holdsAmount(read) || (!read.isEmpty() && !holdsDigits(read, 1)))
        return QList<RecognizedLine>{};
    QRect band = row.box;
    const bool letters = std::any_of(read.begin(), read.end(), [](const RecognizedLine& line) {
        return std::any_of(line.text.begin(), line.text.end(), [](QChar c) { return c.isLetter(); });
    });
    if (!letters) {
        for (const LargeText& other : rows) {
            const int centre = other.box.center().y();
            if (centre >= row.box.top() && centre <= row.box.bottom())
                band |= other.box;
        }
    }
    // At the letter height the large rows are read at, in the scan's pixels:
    // other sizes read "59.54" as "$9.54" or "59,54".
    const double scale =
        kLargeRowLettersTarget / (row.letterHeight * std::sqrt(std::abs(toImage.determinant())));
    const SingleLines singleLines(api);
    auto reread = readEnlarged(api, original, band, toImage, scale, imageHeight, condition);
    if (!reread.ok())
        return reread.error();
    if (!reread->found || !holdsAmount(reread->lines))
        return largeMarksAmount(api, original, row, toImage, scale, imageHeight, condition);
    if (band == row.box)
        return std::move(reread->lines);
    const QStringList amounts = amountsIn(reread->lines);
    if (amounts.size() != 1)
        return QList<RecognizedLine>{};
    const auto corner = [&](QPoint point) {
        const QPointF inImage = toImage.map(QPointF(point));
        return QPointF(inImage.x(), imageHeight - inImage.y());
    };
    const QRect& box = row.box;
    return QList<RecognizedLine>{
        {amounts.front(), corner(box.topLeft()), corner(box.topRight() + QPoint(1, 0)),
         corner(box.bottomLeft() + QPoint(0, 1)), corner(box.bottomRight() + QPoint(1, 1))}};
}

} // namespace

foundation::Result<RecognizedDocument, RecognitionError>
TextRecognizer::recognizeDocument(const QImage& image, Clock::time_point deadline,
                                  const std::atomic_bool* cancel)
{
    StopCondition condition{deadline, cancel};
    if (const auto reason = condition.reason())
        return stopError(*reason);
    RecognizedDocument document;
    if (image.isNull())
        return document;
    if (!engine_)
        engine_ = std::make_unique<Engine>();
    if (!engine_->load(languages_))
        return RecognitionError{RecognitionError::Kind::engineFailed, engine_->failure};

    QImage grey = greyImage(image);
    Barcodes barcodes = readBarcodes(grey);

    document.barcodePayloads = std::move(barcodes.payloads);
    if (const auto reason = condition.reason())
        return stopError(*reason);

    // Barcodes are no text: their modules read as strings of letters.
    const int imageHeight = grey.height();
    if (!barcodes.areas.isEmpty())
        paintWhite(grey, barcodes.areas);
    const PreparedPage page = preparePage(grey);
    if (const auto reason = condition.reason())
        return stopError(*reason);

    // Recognition of one uniform block reads text of one size and leaves
    // out the rest, so rows of large print are read on their own, at a size
    // the recogniser knows, and kept out of the body's picture.
    const QList<LargeText> largeRows = largeTextRows(page.picture, page.letterHeight);
    QImage body = page.picture;
    if (!largeRows.isEmpty()) {
        QPainter painter(&body);
        for (const LargeText& row : largeRows)
            painter.fillRect(row.box, Qt::white);
    }

    tesseract::TessBaseAPI& api = *engine_->api;
    const QTransform toImage = page.fromImage.inverted();
    QList<LineSpan> spans;
    const QImage bodyPicture = body.convertToFormat(QImage::Format_Grayscale8);
    QList<QRect> dropped;
    AmountReadings amounts;
    auto lines =
        recognizePicture(api, bodyPicture, toImage, imageHeight, condition, 0, &spans, &dropped, &amounts);
    if (!lines.ok())
        return lines.error();
    auto reread = rereadDoubtfulLines(api, bodyPicture, toImage, imageHeight, condition, spans, *lines, grey);
    if (!reread.ok())
        return reread.error();
    auto top = rereadTopLines(api, bodyPicture, toImage, imageHeight, condition, spans, *lines, grey, *reread,
                              engine_->secondOpinion());
    if (!top.ok())
        return top.error();
    reread->merge(*top);
    dropLeadingMarks(spans, *reread, dropped);
    applyRereadings(*lines, spans, *reread);
    auto missed =
        rereadDroppedLines(api, bodyPicture, toImage, imageHeight, condition, dropped, page.letterHeight);
    if (!missed.ok())
        return missed.error();

    const QTransform toPage = page.fromImage;
    const auto centreInPage = [&](const RecognizedLine& line) {
        const QPointF centre = (line.topLeft + line.topRight + line.bottomLeft + line.bottomRight) / 4;
        return toPage.map(QPointF(centre.x(), imageHeight - centre.y()));
    };
    for (const RecognizedLine& line : *missed) {
        const double centre = centreInPage(line).y();
        const auto below = std::find_if(lines->cbegin(), lines->cend(), [&](const RecognizedLine& other) {
            return centreInPage(other).y() > centre;
        });
        lines->insert(below - lines->cbegin(), line);
    }
    for (const LargeText& row : largeRows) {
        const double scale = std::min(kMostLargeRowUpscale, kLargeRowLettersTarget / row.letterHeight);
        const QSize size(std::max(1, qRound(row.box.width() * scale)),
                         std::max(1, qRound(row.box.height() * scale)));
        QImage picture(size + QSize(2 * kLargeTextPadding, 2 * kLargeTextPadding), QImage::Format_Grayscale8);
        picture.fill(255);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(kLargeTextPadding, kLargeTextPadding), size), page.picture,
                              row.box);
        }
        const QTransform rowToImage = QTransform::fromTranslate(-kLargeTextPadding, -kLargeTextPadding) *
                                      QTransform::fromScale(double(row.box.width()) / size.width(),
                                                            double(row.box.height()) / size.height()) *
                                      QTransform::fromTranslate(row.box.left(), row.box.top()) * toImage;
        // The row's picture is already near black and white and too small
        // for a local threshold's window: a global one reads it better.
        api.SetVariable("thresholding_method", "0");
        QList<LineSpan> largeSpans;
        auto large =
            recognizePicture(api, picture.convertToFormat(QImage::Format_Grayscale8), rowToImage, imageHeight,
                             condition, kLeastLargeTextConfidence, &largeSpans, nullptr, &amounts);
        api.SetVariable("thresholding_method", kRecognitionThresholding);
        if (!large.ok())
            return large.error();
        if (tesseract::TessBaseAPI* second = engine_->secondOpinion()) {
            auto mended = withSecondOpinion(api, *second, picture, rowToImage, imageHeight, condition, *large,
                                            largeSpans);
            if (!mended.ok())
                return mended.error();
            *large = std::move(*mended);
        }
        // A few doubtful letters alone in large print are a logo or a
        // hand-written note ("aso", "Aos|"), not a heading.
        for (auto span = largeSpans.crbegin(); span != largeSpans.crend(); ++span) {
            const QList<RecognizedLine> read = large->mid(span->first, span->count);
            if (span->confidence < kLeastShortLargeTextConfidence && isFewLetters(read))
                large->remove(span->first, span->count);
        }
        auto amount = largeRowAmount(api, grey, largeRows, row, toImage, imageHeight, condition, *large);
        if (!amount.ok())
            return amount.error();
        if (!amount->isEmpty())
            *large = std::move(*amount);
        // In reading order: before the first line whose centre is lower.
        const double rowCentre = row.box.center().y();
        const qsizetype below =
            std::find_if(lines->cbegin(), lines->cend(),
                         [&](const RecognizedLine& line) { return centreInPage(line).y() > rowCentre; }) -
            lines->cbegin();
        for (qsizetype i = 0; i < large->size(); ++i)
            lines->insert(below + i, large->at(i));
    }
    document.lines = std::move(*lines);
    {
        QStringList texts;
        for (const RecognizedLine& line : document.lines)
            texts.append(line.text);
        texts = withAmountsFoundElsewhere(withPageSpellings(texts, kTopLinesReread), amounts);
        for (QString& text : texts)
            text = withSeparatorsForSpaces(text, QDate::currentDate().year());
        texts = withDatesFoundElsewhere(texts, amounts);
        for (QString& text : texts)
            text = withLegalForms(text);
        for (qsizetype i = 0; i < texts.size(); ++i)
            document.lines[i].text = texts[i];
    }
    if (languages_.split(QLatin1Char('+')).contains(QStringLiteral("ell")))
        restoreGreekCapitals(document.lines);
    return document;
}

QStringList TextRecognizer::detectBarcodes(const QImage& image)
{
    if (image.isNull())
        return {};
    return readBarcodes(greyImage(image)).payloads;
}

} // namespace qb::platform::recognition
