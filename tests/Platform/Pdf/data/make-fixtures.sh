#!/bin/sh
# Makes the PDF fixtures of the PDF tests, in this directory:
#   receipt.pdf     a receipt on till-roll paper: labels left, amounts right
#   multipage.pdf   three pages of plain text
#   searchable.pdf  a picture of receipt.pdf with recognised text laid over it
#                   as invisible text, as scanners save searchable PDFs
# Needs soffice (libreoffice-writer-nogui), pdftoppm (poppler-utils) and
# tesseract with English. Only the tests' outputs are kept.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/receipt.fodt" <<'FODT'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
    xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
    xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
    office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'"/>
 </office:font-face-decls>
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph">
   <style:paragraph-properties fo:margin-top="0mm" fo:margin-bottom="1.5mm">
    <style:tab-stops>
     <style:tab-stop style:position="70mm" style:type="right"/>
    </style:tab-stops>
   </style:paragraph-properties>
   <style:text-properties style:font-name="DejaVu Sans" fo:font-size="9pt"/>
  </style:style>
  <style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:text-align="center"/>
   <style:text-properties fo:font-size="12pt" fo:font-weight="bold"/>
  </style:style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="Roll">
   <style:page-layout-properties fo:page-width="80mm" fo:page-height="120mm"
       fo:margin-top="5mm" fo:margin-bottom="5mm" fo:margin-left="5mm" fo:margin-right="5mm"/>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="Roll"/>
 </office:master-styles>
 <office:body>
  <office:text>
   <text:p text:style-name="Heading">CORNER GROCER</text:p>
   <text:p text:style-name="Heading">12 Harbour Street, Leeds</text:p>
   <text:p text:style-name="Standard">Date 07/03/2024<text:tab/>14:32</text:p>
   <text:p text:style-name="Standard"/>
   <text:p text:style-name="Standard">Sourdough loaf<text:tab/>3.20</text:p>
   <text:p text:style-name="Standard">Oat milk 1L<text:tab/>1.85</text:p>
   <text:p text:style-name="Standard">Free range eggs x6<text:tab/>2.90</text:p>
   <text:p text:style-name="Standard">Coffee beans 250g<text:tab/>6.75</text:p>
   <text:p text:style-name="Standard">Apples 1.2kg @ 1.50/kg<text:tab/>1.80</text:p>
   <text:p text:style-name="Standard"/>
   <text:p text:style-name="Standard">SUBTOTAL<text:tab/>16.50</text:p>
   <text:p text:style-name="Standard">VAT 20%<text:tab/>2.75</text:p>
   <text:p text:style-name="Standard">TOTAL<text:tab/>GBP 16.50</text:p>
   <text:p text:style-name="Standard">ΣΥΝΟΛΟ ΦΠΑ<text:tab/>2,75</text:p>
   <text:p text:style-name="Standard">Card ****1234<text:tab/>16.50</text:p>
   <text:p text:style-name="Heading">Thank you</text:p>
  </office:text>
 </office:body>
</office:document>
FODT

# Plain text long enough for three pages.
i=1
while [ "$i" -le 130 ]; do
    printf 'Statement line %03d: order %d shipped to depot %c, fee %d.%02d\n' \
        "$i" "$((4000 + i * 7))" "$(printf '\\%03o' $((65 + i % 26)))" "$((i % 40))" "$((i * 13 % 100))"
    i=$((i + 1))
done >"$work/multipage.txt"

(cd "$work" && soffice --headless --convert-to pdf receipt.fodt multipage.txt >/dev/null 2>&1)

# One bit per pixel keeps the picture small; 300 dpi keeps recognition sure.
pdftoppm -r 300 -mono -singlefile "$work/receipt.pdf" "$work/scan"
tesseract "$work/scan.pbm" "$work/searchable" -l eng pdf >/dev/null 2>&1

cp "$work/receipt.pdf" "$work/multipage.pdf" "$work/searchable.pdf" "$here/"
ls -l "$here"/*.pdf
