#!/usr/bin/python3
"""Writes PDFs that make a parser crash, run for minutes or take gigabytes.

Each file is small and valid enough to be opened; the trouble starts when
its first page is drawn. Usage: make-hostile-files.py OUTPUT_FOLDER
The names written are printed one a line, with the page count each file has.
"""

import os
import sys
import zlib


def pdf(objects, pages=1):
    """A PDF of `objects` (numbered from 3 on; 1 is the catalogue, 2 the page
    tree) whose first page is object 3; further pages are empty."""
    extra = []
    first_extra = 3 + len(objects)
    for i in range(pages - 1):
        extra.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
    kids = b" ".join(b"%d 0 R" % n for n in [3] + list(range(first_extra, first_extra + pages - 1)))
    body = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages] + objects + extra
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, obj in enumerate(body, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + obj + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(body) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(body) + 1, xref)
    return bytes(out)


def stream(dictionary, data, compress=False):
    if compress:
        data = zlib.compress(data, 9)
        dictionary += b" /Filter /FlateDecode"
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def page(resources, content_object):
    return (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources
            + b" /Contents %d 0 R >>" % content_object)


def nested_function():
    """A PostScript function nested 100,000 deep: its parser recurses once a
    level and runs out of stack."""
    depth = 100_000
    code = b"{ " + b"true { " * depth + b"0 " + b"} if " * depth + b"}"
    shading = b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 612 0] /Function 6 0 R >>"
    function = stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1]", code, compress=True)
    return pdf([page(b"<< /Shading << /Sh0 5 0 R >> >>", 4),
                stream(b"", b"/Sh0 sh"), shading, function])


def self_referencing_pattern():
    """A tiling pattern whose cell paints with the pattern itself."""
    cell = b"/Pattern cs /P0 scn 0 0 10 10 re f"
    pattern = stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10]"
                     b" /XStep 1 /YStep 1 /Resources << /Pattern << /P0 5 0 R >> >>", cell)
    return pdf([page(b"<< /Pattern << /P0 5 0 R >> >>", 4),
                stream(b"", b"/Pattern cs /P0 scn 0 0 612 792 re f"), pattern], pages=2)


def forms_drawn_2_to_the_40():
    """Forms each drawing the next twice, 40 deep: 2^40 draws of the last."""
    levels = 40
    objects = [page(b"<< /XObject << /X0 5 0 R >> >>", 4), stream(b"", b"/X0 Do")]
    for level in range(levels):
        number = 5 + level
        if level + 1 < levels:
            content = b"/X Do /X Do"
            resources = b"<< /XObject << /X %d 0 R >> >>" % (number + 1)
        else:
            content = b"0 0 1 1 re f"
            resources = b"<< >>"
        objects.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " + resources,
                              content))
    return pdf(objects)


def gouraud_mesh():
    """A free-form Gouraud mesh of 400,000 triangles each covering the page."""
    triangles = 400_000
    vertex = lambda x, y, c: bytes([0]) + x.to_bytes(2, "big") + y.to_bytes(2, "big") + bytes([c])
    one = vertex(0, 0, 0) + vertex(65535, 0, 128) + vertex(0, 65535, 255)
    mesh = stream(b"/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8"
                  b" /BitsPerFlag 8 /Decode [0 612 0 792 0 1]", one * triangles, compress=True)
    return pdf([page(b"<< /Shading << /Sh0 5 0 R >> >>", 4), stream(b"", b"/Sh0 sh"), mesh])


def stitched_functions():
    """Stitching functions 30 deep, each joining the next one twice."""
    depth = 30
    shading = b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 612 0] /Function 6 0 R >>"
    objects = [page(b"<< /Shading << /Sh0 5 0 R >> >>", 4), stream(b"", b"/Sh0 sh"), shading]
    for level in range(depth):
        number = 6 + level
        if level + 1 < depth:
            objects.append(b"<< /FunctionType 3 /Domain [0 1] /Functions [%d 0 R %d 0 R]"
                           b" /Bounds [0.5] /Encode [0 1 0 1] >>" % (number + 1, number + 1))
        else:
            objects.append(b"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
    return pdf(objects)


def huge_ccitt_image():
    """A 1-bit CCITT image 32,000 pixels square: a few kilobytes coded, a
    billion pixels decoded."""
    side = 32_000
    # In two-dimensional coding a 1 bit is "as the line above": white rows.
    data = b"\xff" * (side // 8 + 16)
    image = stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1"
                   b" /ColorSpace /DeviceGray /Filter /CCITTFaxDecode"
                   b" /DecodeParms << /K -1 /Columns %d /Rows %d >>" % (side, side, side, side), data)
    return pdf([page(b"<< /XObject << /Im0 5 0 R >> >>", 4),
                stream(b"", b"612 0 0 792 0 0 cm /Im0 Do"), image], pages=3)


def tall_image():
    """An image 2^31 - 1 pixels high of almost no data."""
    image = stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 2147483647 /BitsPerComponent 8"
                   b" /ColorSpace /DeviceGray", b"\x80" * 64)
    return pdf([page(b"<< /XObject << /Im0 5 0 R >> >>", 4),
                stream(b"", b"612 0 0 792 0 0 cm /Im0 Do"), image])


def million_saves():
    """A million "q" operators: each saves the graphics state and none is
    restored."""
    return pdf([page(b"<< >>", 4), stream(b"", b"q\n" * 1_000_000)])


FILES = [
    ("nested-function.pdf", nested_function, 1),
    ("self-referencing-pattern.pdf", self_referencing_pattern, 2),
    ("forms-2-to-the-40.pdf", forms_drawn_2_to_the_40, 1),
    ("gouraud-mesh.pdf", gouraud_mesh, 1),
    ("stitched-functions.pdf", stitched_functions, 1),
    ("huge-ccitt-image.pdf", huge_ccitt_image, 3),
    ("tall-image.pdf", tall_image, 1),
    ("million-saves.pdf", million_saves, 1),
]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-hostile-files.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make, pages in FILES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(make())
        print(name, pages)


if __name__ == "__main__":
    main()
