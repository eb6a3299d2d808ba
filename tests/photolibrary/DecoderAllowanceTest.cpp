// The allowance of a read is checked where libde265 allocates a picture, whatever the parameter
// sets it was given say: a picture larger than the largest one priced, or more bytes than the
// read reserved, is refused and the decode gives nothing; one within both decodes.

#include "MediaFixtures.h"

#include "platform/linux/DecoderAllowance.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct DecoderFree {
    void operator()(de265_decoder_context* decoder) const { de265_free_decoder(decoder); }
};

// Whether libde265, its pictures allocated within the allowance of this thread, gives a picture
// of `units`.
bool decodes(const QList<QByteArray>& units) {
    const std::unique_ptr<de265_decoder_context, DecoderFree> decoder(de265_new_decoder());
    DecoderAllowance::bound(decoder.get());
    for (const QByteArray& unit : units)
        if (!de265_isOK(de265_push_NAL(decoder.get(), unit.constData(), int(unit.size()), 0, nullptr)))
            return false;
    de265_flush_data(decoder.get());
    int more = 1;
    while (more) {
        const de265_error error = de265_decode(decoder.get(), &more);
        if (de265_get_next_picture(decoder.get()))
            return true;
        if (!de265_isOK(error))
            return false;
    }
    return false;
}

TEST(DecoderAllowance, Libde265IsRefusedPicturesBeyondIt) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "no HEVC encoder here";
    const QList<QByteArray> units = MediaFixtures::hevcUnits({256, 256});
    ASSERT_FALSE(units.isEmpty());
    const struct {
        const char* name;
        qint64 bytes;
        QSize largest;
        qint64 pixels;
        bool decoded;
    } cases[] = {
        {"within all", qint64(8) << 20, {256, 256}, 256 * 256, true},
        {"larger than the picture priced", qint64(8) << 20, {128, 256}, -1, false},
        {"more bytes than reserved", 64 * 1024, {256, 256}, -1, false},
        {"more pixels than allowed in all", qint64(8) << 20, {256, 256}, 256 * 256 - 1, false},
    };
    for (const auto& c : cases) {
        const DecoderAllowance::Scope allowance(c.bytes, c.largest, {-1, c.pixels});
        EXPECT_EQ(decodes(units), c.decoded) << c.name;
        EXPECT_EQ(DecoderAllowance::refusedHere() > 0, !c.decoded) << c.name;
    }
}

// The pixels a read allows are counted over all its decodes, whose pictures are given back in turn:
// a second picture past them is refused.
TEST(DecoderAllowance, PixelsAreCountedOverEveryDecodeOfARead) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "no HEVC encoder here";
    const QList<QByteArray> units = MediaFixtures::hevcUnits({256, 256});
    ASSERT_FALSE(units.isEmpty());
    const DecoderAllowance::Scope allowance(qint64(8) << 20, {256, 256}, {-1, 256 * 256 * 3 / 2});
    EXPECT_TRUE(decodes(units));
    EXPECT_FALSE(decodes(units));
}

} // namespace
