/*
 * Checks that both UTF-8 decoders turn well-formed bytes into text and refuse malformed input
 * outright.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, StrictTakesOnlyWholeUtf8) {
    EXPECT_EQ(Utf8::strict("caf\xc3\xa9"), QStringLiteral("café"));
    EXPECT_EQ(Utf8::strict("\xef\xbb\xbfok"), QStringLiteral("ok")); // the byte order mark goes
    EXPECT_EQ(Utf8::strict(""), QString());
    for (const char* bytes :
         {"caf\xc3", "\xff", "a\xc0\xafz", "\xed\xa0\x80"}) // cut, stray, overlong, surrogate
        EXPECT_FALSE(Utf8::strict(bytes)) << bytes;
}

TEST(Utf8, PercentDecodingIsStrict) {
    EXPECT_EQ(Utf8::percentDecoded("plain"), QStringLiteral("plain"));
    EXPECT_EQ(Utf8::percentDecoded("a%20b%2fc%C3%A9"), QStringLiteral("a b/cé"));
    EXPECT_EQ(Utf8::percentDecoded("%25"), QStringLiteral("%"));
    // Refused: a lone or cut escape, a digit that is not hexadecimal, and escapes whose bytes are
    // no UTF-8 (%C3 needs a second byte, and %28 cannot be one).
    for (const char* text : {"%", "a%2", "%g0", "%0g", "%C3", "%ff", "%C3%28"})
        EXPECT_FALSE(Utf8::percentDecoded(text)) << text;
}
