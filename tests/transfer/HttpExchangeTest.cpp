#include "transfer/HttpExchange.h"

#include <gtest/gtest.h>

namespace {

using HttpExchange::Reading;

TEST(HttpExchange, ReadsTheRequestLineOnceTheHeaderBlockEnds) {
    struct Case {
        QByteArray bytes;
        Reading expected;
    };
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
        HttpExchange::Request request;
        EXPECT_EQ(HttpExchange::read(c.bytes, request), c.expected) << c.bytes.left(40).toStdString();
    }
    HttpExchange::Request request;
    ASSERT_EQ(HttpExchange::read("HEAD /x%20y HTTP/1.1\r\n\r\n", request), Reading::complete);
    EXPECT_EQ(request.method, "HEAD");
    EXPECT_EQ(request.path, "/x%20y");
}

TEST(HttpExchange, ParsesIntegersStrictly) {
    EXPECT_EQ(HttpExchange::parseInteger("0"), 0);
    EXPECT_EQ(HttpExchange::parseInteger("01"), 1);
    EXPECT_EQ(HttpExchange::parseInteger("+1"), 1);
    EXPECT_EQ(HttpExchange::parseInteger("-1"), -1);
    EXPECT_EQ(HttpExchange::parseInteger("9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(HttpExchange::parseInteger("-9223372036854775808"), std::numeric_limits<qint64>::min());
    for (const char* bad : {"", "+", "-", "1a", " 1", "1 ", "1/", "++1", "9223372036854775808", "١"})
        EXPECT_FALSE(HttpExchange::parseInteger(QString::fromUtf8(bad))) << bad;
}

TEST(HttpExchange, DecodesPercentEscapes) {
    EXPECT_EQ(HttpExchange::percentDecoded("/a%2Fb%C3%A9"), "/a/bé");
    EXPECT_FALSE(HttpExchange::percentDecoded("/a%2"));
    EXPECT_FALSE(HttpExchange::percentDecoded("/a%zz"));
    EXPECT_FALSE(HttpExchange::percentDecoded("/a%ff")); // not UTF-8
    // A path whose escapes do not decode is compared as received.
    EXPECT_EQ(HttpExchange::route("/tok/f/0%zz", "tok", 1).kind, HttpExchange::Route::Kind::notFound);
    EXPECT_EQ(HttpExchange::route("/tok", "", 1).kind, HttpExchange::Route::Kind::notFound);
}

TEST(HttpExchange, QuotesNamesForTheHeader) {
    EXPECT_EQ(HttpExchange::quotedName("a\"b\\c.txt"), "\"a\\\"b\\\\c.txt\"");
    EXPECT_EQ(HttpExchange::quotedName(QString::fromUtf8("Été\r\nSet-Cookie: x\x7f.zip")),
              "\"\xC3\x89t\xC3\xA9Set-Cookie: x.zip\"");
}

TEST(HttpExchange, EmptyListGivesTheHeadingOnly) {
    const QByteArray page = HttpExchange::indexPage({}, "tok", "Fichiers envoyés depuis ton ordinateur");
    EXPECT_TRUE(page.startsWith("<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                                "content=\"width=device-width, initial-scale=1\">\n<title>Ferrolin</title></head>\n"));
    EXPECT_TRUE(page.endsWith("Fichiers envoyés depuis ton ordinateur</h2>\n\n</body></html>"));
    EXPECT_FALSE(page.contains("<a "));
}

} // namespace
