/*
 * Checks the HTTP helpers on bytes and strings in memory, with no socket or server. Together the
 * tests cover the way from received bytes to a reply: reading the header block, decoding and
 * routing the path, choosing a byte range, then writing the file name and the index page. They
 * share no state, so they can run in any order. Table rows print their input on failure, which
 * tells which row broke.
 */
#include "transfer/HttpExchange.h"

#include <gtest/gtest.h>

namespace {

using HttpExchange::Reading;

TEST(HttpExchange, ReadsTheRequestLineOnceTheHeaderBlockEnds) {
    struct Case {
        QByteArray bytes;
        Reading expected;
    };
    // As long as the whole bound, so whatever holds it goes past: "GET /" plus padding is
    // maxHeaderBytes + 5 bytes. Overflow within the request line is dropped, while overflow after
    // a complete request line is tooLarge. The bound applies to the header block, not to bytes
    // that follow it.
    const QByteArray padding(HttpExchange::maxHeaderBytes, 'p');
    const QList<Case> cases = {
        {"GET /a HTTP/1.1", Reading::incomplete},
        {"GET /a HTTP/1.1\r\nHost: x\r\n", Reading::incomplete},
        {"GET /a HTTP/1.1\r\nHost: x\r\n\r\n", Reading::complete},
        {"GET /a\r\n\r\n", Reading::complete},
        {"GET  /a  \r\n\r\n", Reading::complete},
        {"GET\r\n\r\n", Reading::drop},
        {"\r\n\r\n", Reading::drop},
        {"GET /\xc3\x28 HTTP/1.1\r\n\r\n", Reading::drop}, // not UTF-8
        {"GET /" + padding, Reading::drop},                  // no line end within the bound
        {"GET /" + padding + "\r\n\r\n", Reading::drop},     // a line end beyond the bound
        {"GET /a HTTP/1.1\r\nX: " + padding, Reading::tooLarge},
        {"GET /a HTTP/1.1\r\nX: " + padding + "\r\n\r\n", Reading::tooLarge},
        // A whole request followed by more bytes in the same read is still answered.
        {"GET /a HTTP/1.1\r\n\r\n" + padding, Reading::complete},
    };
    for (const Case& c : cases) {
        // A new request for each row, so nothing read from one row can reach the next.
        HttpExchange::Request request;
        EXPECT_EQ(HttpExchange::read(c.bytes, request), c.expected) << c.bytes.left(40).toStdString();
    }
    HttpExchange::Request request;
    ASSERT_EQ(HttpExchange::read("HEAD /x%20y HTTP/1.1\r\n\r\n", request), Reading::complete);
    EXPECT_EQ(request.method, "HEAD");
    // Reading leaves escapes as received; decoding is a separate step, tested below.
    EXPECT_EQ(request.path, "/x%20y");
}

TEST(HttpExchange, ParsesIntegersStrictly) {
    EXPECT_EQ(HttpExchange::parseInteger("0"), 0);
    EXPECT_EQ(HttpExchange::parseInteger("01"), 1);
    EXPECT_EQ(HttpExchange::parseInteger("+1"), 1);
    EXPECT_EQ(HttpExchange::parseInteger("-1"), -1);
    // Both ends of qint64 are accepted; one more than the maximum, in the list below, gives no
    // value instead of wrapping round.
    EXPECT_EQ(HttpExchange::parseInteger("9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(HttpExchange::parseInteger("-9223372036854775808"), std::numeric_limits<qint64>::min());
    // These give an empty optional, which differs from a parsed 0. The slash is the character just
    // before '0' in ASCII, and the last entry is a digit outside ASCII.
    for (const char* bad : {"", "+", "-", "1a", " 1", "1 ", "1/", "++1", "9223372036854775808", "١"})
        EXPECT_FALSE(HttpExchange::parseInteger(QString::fromUtf8(bad))) << bad;
}

TEST(HttpExchange, DecodesPercentEscapes) {
    // Two escapes, C3 and A9, make one letter, so UTF-8 can be judged only on the decoded bytes
    // together.
    EXPECT_EQ(HttpExchange::percentDecoded("/a%2Fb%C3%A9"), "/a/bé");
    EXPECT_FALSE(HttpExchange::percentDecoded("/a%2"));
    EXPECT_FALSE(HttpExchange::percentDecoded("/a%zz"));
    EXPECT_FALSE(HttpExchange::percentDecoded("/a%ff")); // not UTF-8
    // A path whose escapes do not decode is compared as received.
    EXPECT_EQ(HttpExchange::route("/tok/f/0%zz", "tok", 1).kind, HttpExchange::Route::Kind::notFound);
    // An empty token, as the server has once stopped, does not match this path.
    EXPECT_EQ(HttpExchange::route("/tok", "", 1).kind, HttpExchange::Route::Kind::notFound);
}

TEST(HttpExchange, QuotesNamesForTheHeader) {
    EXPECT_EQ(HttpExchange::quotedName("a\"b\\c.txt"), "\"a\\\"b\\\\c.txt\"");
    // The line end and the 0x7F byte are removed, not replaced, so "Set-Cookie" stays inside the
    // quoted name and starts no header line of its own.
    EXPECT_EQ(HttpExchange::quotedName(QString::fromUtf8("Été\r\nSet-Cookie: x\x7f.zip")),
              "\"\xC3\x89t\xC3\xA9Set-Cookie: x.zip\"");
}

// The Range field is taken once, whatever its letter case; two of them are none.
TEST(HttpExchange, ReadsTheRangeField) {
    HttpExchange::Request request;
    ASSERT_EQ(HttpExchange::read("GET /a HTTP/1.1\r\nHost: x\r\nrAnGe:  bytes=5-9 \r\n\r\n", request),
              Reading::complete);
    EXPECT_EQ(request.range, QByteArray("bytes=5-9"));
    ASSERT_EQ(HttpExchange::read("GET /a HTTP/1.1\r\nRange: bytes=1-2\r\nRange: bytes=3-4\r\n\r\n", request),
              Reading::complete);
    // The same object held "bytes=5-9" from the read above, so this also shows that a new read
    // clears the earlier range.
    EXPECT_FALSE(request.range);
    ASSERT_EQ(HttpExchange::read("GET /a HTTP/1.1\r\nX-Range: bytes=1-2\r\n\r\n", request),
              Reading::complete);
    // The field name must match whole, not just end in "Range".
    EXPECT_FALSE(request.range);
}

TEST(HttpExchange, AnswersOneByteRange) {
    using Kind = HttpExchange::ByteRange::Kind;
    // Both ends are inclusive, so a size of 1000 ends at 999. "bytes=-100" asks for the last 100
    // bytes, 1000 - 100 = 900 to 999, and a longer suffix starts at 0. A well-formed range that
    // selects no byte is unsatisfiable.
    const struct {
        const char* field;
        qint64 size;
        Kind kind;
        qint64 first;
        qint64 last;
    } cases[] = {
        {"bytes=0-99", 1000, Kind::part, 0, 99},
        {"bytes=500-", 1000, Kind::part, 500, 999},
        {"bytes=900-5000", 1000, Kind::part, 900, 999},
        {"bytes=-100", 1000, Kind::part, 900, 999},
        {"bytes=-5000", 1000, Kind::part, 0, 999},
        {"BYTES = 10 - 20", 1000, Kind::part, 10, 20},
        {"bytes=999-999", 1000, Kind::part, 999, 999},
        {"bytes=1000-", 1000, Kind::unsatisfiable, 0, 0},
        {"bytes=1000-2000", 1000, Kind::unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::unsatisfiable, 0, 0},
        // Anything else is answered with the whole file.
        {"bytes=0-1,5-6", 1000, Kind::whole, 0, 0},
        {"bytes=20-10", 1000, Kind::whole, 0, 0},
        {"bytes=a-b", 1000, Kind::whole, 0, 0},
        {"bytes=+1-2", 1000, Kind::whole, 0, 0},
        {"bytes=99999999999999999999-", 1000, Kind::whole, 0, 0},
        {"items=0-1", 1000, Kind::whole, 0, 0},
        {"bytes", 1000, Kind::whole, 0, 0},
        {"bytes=-", 1000, Kind::whole, 0, 0},
    };
    for (const auto& c : cases) {
        const auto range = HttpExchange::byteRange(QByteArray(c.field), c.size);
        EXPECT_EQ(range.kind, c.kind) << c.field;
        // The zeros in the other rows are fillers, so first and last are compared for parts alone.
        if (c.kind == Kind::part) {
            EXPECT_EQ(range.first, c.first) << c.field;
            EXPECT_EQ(range.last, c.last) << c.field;
        }
    }
    EXPECT_EQ(HttpExchange::byteRange(std::nullopt, 1000).kind, Kind::whole);
}

// A name that is not plain ASCII goes in both forms of RFC 6266; a plain one in the quoted form
// alone. Neither lets a line end through.
TEST(HttpExchange, NamesTheDownloadInAsciiAndInUtf8) {
    EXPECT_EQ(HttpExchange::contentDisposition("photo.jpg"), "attachment; filename=\"photo.jpg\"");
    // Accented letters fall back to their base letter, and the emoji, two UTF-16 units, to a
    // single underscore. The second form carries its four UTF-8 bytes.
    EXPECT_EQ(HttpExchange::contentDisposition(QString::fromUtf8("Été à Nîmes 😀.zip")),
              "attachment; filename=\"Ete a Nimes _.zip\"; "
              "filename*=UTF-8''%C3%89t%C3%A9%20%C3%A0%20N%C3%AEmes%20%F0%9F%98%80.zip");
    // Here the accent is a separate combining mark: the ASCII form loses it, while the other keeps
    // it as %CC%81 without composing the letter.
    EXPECT_EQ(HttpExchange::contentDisposition(QString::fromUtf8("Cafe\u0301 \"v2\"\r\n.txt")),
              "attachment; filename=\"Cafe \\\"v2\\\".txt\"; filename*=UTF-8''Cafe%CC%81%20%22v2%22.txt");
}

TEST(HttpExchange, EmptyListGivesTheHeadingOnly) {
    const QByteArray page = HttpExchange::indexPage({}, "tok", "Fichiers envoyés depuis ton ordinateur");
    EXPECT_TRUE(page.startsWith("<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                                "content=\"width=device-width, initial-scale=1\">\n<title>Ferrolin</title></head>\n"));
    // The third argument is the heading, and with no files nothing but line ends stands between it
    // and the closing tags.
    EXPECT_TRUE(page.endsWith("Fichiers envoyés depuis ton ordinateur</h2>\n\n</body></html>"));
    EXPECT_FALSE(page.contains("<a "));
}

} // namespace
