"""The documents that the end-to-end tests load into copies of the program,
the same in every module that loads them.

GUIDE and NOTES are plain ASCII, 41 lines, more than a page. ALPHA and BRAVO carry glyphs beyond ASCII and lines of many
lengths, line i of the one as long as line i of the other, so that a
write-back of either leaves bytes that do not depend on which program file
it read.

Python standard library only.
"""

GUIDE = ["Harbour guide"] + ["Guide line %03d" % i for i in range(1, 41)]
NOTES = ["Harbour notes"] + ["Notes line %03d" % i for i in range(1, 41)]
# GUIDE as a text file that --load reads.
GUIDE_TEXT = "".join(line + "\n" for line in GUIDE).encode("utf-8")


def numbered(title, count, word):
    """A document of count body lines whose line i has the same length in
    every document made with a word of the same length."""
    return [title] + ["%s line %03d %s" % (word, i, "=" * (i % 40)) for i in range(1, count + 1)]


ALPHA = numbered("Harbour guide \u00bb alpha \u00ab", 40, "Alpha")
BRAVO = numbered("Harbour notes \u00bb bravo \u00ab", 40, "Bravo")
