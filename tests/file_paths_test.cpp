// UTF-8 paths as Windows opens them: the UTF-16 the codecs hand to the
// wide-character file functions there.
#include <gtest/gtest.h>

#include "codecsupport/file_paths.h"

namespace {

// Every case here maps each byte of a malformed sequence to its own U+FFFD: the overlong C0 AF
// gives two, and F4 90 80 80 gives four.
TEST(FilePaths, Utf8BecomesUtf16AndMalformedBytesBecomeReplacements) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    // U+1F600 lies above U+FFFF, so it comes back as two UTF-16 units, a surrogate pair.
    const Case cases[] = {
        {"ASCII", "C:\\images\\a.bmp", u"C:\\images\\a.bmp"},
        {"two bytes", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes, a surrogate pair", "\xF0\x9F\x98\x80.tga", u"\U0001F600.tga"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"cut short", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"stray continuation", "\x80z", u"\uFFFDz"},
    };
    // The case name goes onto each failure so a bad case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.what;
}

}  // namespace
