/*
 * Builds binary property lists with PlistWriter, some sound and some bent in a single field, and
 * checks what BPlist makes of them. The path is the same in nearly every test: objects are added
 * to a writer, its trailer fields are adjusted, build() gives the bytes, BPlist::parse accepts or
 * refuses them, and object(index, depth) decodes one object into a PV to compare. Limits are
 * tested from both sides: the largest object count, the largest container and the nesting depth
 * each have a case that passes and one that does not. One test takes its bytes from PropertyList
 * instead, so the reader is also held against another writer.
 */
#include "backup/BPlist.h"

#include "PlistWriter.h"
#include "platform/PropertyList.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A one-object file holding `true`, with the trailer shaped by `shape`.
QByteArray oneObject(const std::function<void(PlistWriter&)>& shape) {
    // The object goes in first and `shape` runs just before build(), so a test can override any
    // trailer field of an otherwise sound file. Unshaped, the result is 42 bytes: 8 of header, 1
    // marker, 1 table entry and 32 of trailer.
    PlistWriter writer;
    writer.boolean(true);
    shape(writer);
    return writer.build();
}

// Null comes back both when parse refuses the data and when the top object itself decodes to null,
// so a test that expects null here does not tell the two apart.
PV decodeTop(const QByteArray& data) {
    const auto plist = BPlist::parse(data);
    return plist ? plist->object(plist->top(), 0) : PV();
}

// How deep a chain of first elements goes before a non-array.
int arrayDepth(const PV& value) {
    // Null or a scalar gives 0, and an empty array still counts as one level. The walk keeps
    // pointers into `value`, so nothing is copied even for very wide trees.
    int depth = 0;
    const PV* current = &value;
    while (const PV::Array* array = current->arrayValue()) {
        ++depth;
        // An empty array has no front() to step into, so the walk has to end before asking for it.
        if (array->empty())
            break;
        current = &array->front();
    }
    return depth;
}

} // namespace

TEST(BPlist, RefusesMalformedFiles) {
    const QByteArray good = oneObject([](PlistWriter&) {});
    // The unshaped file must parse, or the refusals below would prove nothing: each case differs
    // from it in one respect.
    ASSERT_TRUE(BPlist::parse(good));

    QByteArray badMagic = good;
    // Only the case of one letter changes, so the signature has to match exactly.
    badMagic[5] = 'T';
    // A one-entry table starting at the last byte ends exactly at the end; one byte later is too far.
    const QByteArray tableOnePast = oneObject([&](PlistWriter& w) { w.tableStart = quint64(good.size()); });
    // The large numbers aim at arithmetic. A count of ~0 is -1 once read as signed and would slip
    // under a plain upper limit, and a table start of 2^63 - 1 wraps as soon as the table's length
    // is added to it. The 40-byte case is one byte short of the smallest file accepted in the next
    // test.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"40 bytes", good.left(40)},
        {"bad magic", badMagic},
        {"offset width 0", oneObject([](PlistWriter& w) { w.offsetWidthField = 0; })},
        {"offset width 9", oneObject([](PlistWriter& w) { w.offsetWidthField = 9; })},
        {"reference width 0", oneObject([](PlistWriter& w) { w.refSizeField = 0; })},
        {"reference width 9", oneObject([](PlistWriter& w) { w.refSizeField = 9; })},
        {"no objects", oneObject([](PlistWriter& w) { w.objectCount = 0; })},
        {"5,000,000 objects", oneObject([](PlistWriter& w) { w.objectCount = 5'000'000; })},
        {"count past 2^63", oneObject([](PlistWriter& w) { w.objectCount = ~quint64(0); })},
        {"table one byte past the end", tableOnePast},
        {"table start overflows", oneObject([](PlistWriter& w) { w.tableStart = 0x7FFFFFFFFFFFFFFFull; })},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(BPlist::parse(c.data)) << c.name;
}

TEST(BPlist, AcceptsTheSmallestFileAndATableEndingAtTheEnd) {
    // 8 header bytes, the marker, the trailer: the one-byte table is the trailer's first byte,
    // which holds the object's offset (trailer bytes 0-5 are not examined).
    QByteArray smallest("bplist00\x09", 9);
    // The trailer in order: byte 0 is 8, the offset of the marker; five zero bytes; offset width 1
    // and reference width 1; then the object count 1, the top object 0 and the table start 9,
    // which points back at trailer byte 0.
    smallest += PlistWriter::be(8, 1) + QByteArray(5, '\0') + char(1) + char(1) + PlistWriter::be(1, 8) +
                PlistWriter::be(0, 8) + PlistWriter::be(9, 8);
    ASSERT_EQ(smallest.size(), 41);
    EXPECT_EQ(decodeTop(smallest), PV::makeBool(true));

    // A table of one entry that is the data's last byte: the table start's own low byte, 41.
    const QByteArray atEnd = oneObject([](PlistWriter& w) { w.tableStart = 41; });
    ASSERT_EQ(atEnd.size(), 42);
    const auto plist = BPlist::parse(atEnd);
    ASSERT_TRUE(plist);
    // The table entry is the byte with value 41, so the offset read is 41 as well. Only the offset
    // is checked, since no real object lies there.
    EXPECT_EQ(plist->offset(0), 41);
}

TEST(BPlist, AcceptsTheLargestObjectCount) {
    PlistWriter writer;
    writer.integer(7);
    // One below the 5,000,000 that is refused above. The writer has only one object and so writes
    // one table entry; the claimed count needs 4,999,998 more, which are put in before the 32-byte
    // trailer.
    writer.objectCount = 4'999'999;
    QByteArray data = writer.build();
    data.insert(data.size() - 32, QByteArray(4'999'998, '\0')); // the rest of the offset table
    const auto plist = BPlist::parse(data);
    ASSERT_TRUE(plist);
    EXPECT_EQ(plist->objectCount(), 4'999'999);
    EXPECT_EQ(plist->object(0, 0), PV::makeInt(7));
    // The last index reads one of the inserted zero bytes, which shows that the whole table can be
    // reached.
    EXPECT_EQ(plist->offset(4'999'998), 0);
}

TEST(BPlist, DecodesEachObjectKind) {
    PlistWriter w;
    // The 300-byte data object pushes later offsets past 255, so one-byte table entries would not
    // hold them.
    w.offsetWidth = 2;
    // Each initializer adds its object as it is evaluated, and a braced list is evaluated from
    // left to right, so `index` matches the order in the file. The cases past the end rely on
    // being near the end: the string claims 200 bytes where only 128 follow it, table and trailer
    // included. A row added after them lengthens what follows.
    const struct {
        const char* name;
        int index;
        PV expected;
    } cases[] = {
        {"false", w.boolean(false), PV::makeBool(false)},
        {"true", w.boolean(true), PV::makeBool(true)},
        {"null marker", w.raw(QByteArray(1, '\0')), PV()},
        {"fill marker", w.raw(QByteArray(1, '\x0F')), PV()},
        {"one-byte int", w.raw(QByteArray("\x10\xFF", 2)), PV::makeInt(255)},
        {"two-byte int", w.integer(0x1234, 1), PV::makeInt(0x1234)},
        {"four-byte int is unsigned", w.integer(0xFFFFFFFF, 2), PV::makeInt(0xFFFFFFFF)},
        {"eight-byte int", w.raw(QByteArray("\x13") + QByteArray(8, '\xFF')), PV::makeInt(-1)},
        {"sixteen-byte int reads its first 8",
         w.raw(QByteArray("\x14") + PlistWriter::be(5, 8) + QByteArray(8, '\x01')), PV::makeInt(5)},
        {"double", w.real(2.5), PV::makeReal(2.5)},
        {"float", w.raw(QByteArray("\x22\x40\x20\x00\x00", 5)), PV::makeReal(0)},
        {"date", w.raw(QByteArray("\x33") + QByteArray(8, '\x01')), PV()},
        {"data", w.data("\x01\x02\x03"), PV::makeData("\x01\x02\x03")},
        {"long data", w.data(QByteArray(300, 'x')), PV::makeData(QByteArray(300, 'x'))},
        {"ascii", w.string("Size"), PV::makeString("Size")},
        {"ill-formed UTF-8", w.string("a\xFF"), PV::makeString(QString("a") + QChar(0xFFFD))},
        {"UTF-16", w.utf16(QString::fromUtf8("é€😀")), PV::makeString(QString::fromUtf8("é€😀"))},
        {"UTF-16 lone surrogate", w.raw(QByteArray("\x61\xD8\x00", 3)), PV::makeString(QString())},
        {"uid", w.uid(0x0102, 2), PV::makeUid(0x0102)},
        {"set", w.raw(QByteArray("\xC1\x00", 2)), PV()},
        {"type 7", w.raw(QByteArray("\x70", 1)), PV()},
        {"string past the end", w.raw(QByteArray("\x5F\x10\xC8") + "short"), PV()},
        {"data past the end", w.raw(QByteArray("\x4F\x11\x7F\xFF", 4)), PV()},
        {"UTF-16 past the end", w.raw(QByteArray("\x6F\x10\xC8", 3)), PV()},
        {"negative count", w.raw(QByteArray("\x5F\x13") + QByteArray(8, '\xFF')), PV()},
        {"array with negative count", w.raw(QByteArray("\xAF\x13") + QByteArray(8, '\xFF')), PV()},
        {"dict with negative count", w.raw(QByteArray("\xDF\x13") + QByteArray(8, '\xFF')), PV()},
    };
    const auto plist = BPlist::parse(w.build());
    ASSERT_TRUE(plist);
    for (const auto& c : cases)
        EXPECT_EQ(plist->object(c.index, 0), c.expected) << c.name;
    // An index outside the table gives null, which lets a container with a bad reference still
    // decode.
    EXPECT_TRUE(plist->object(-1, 0).isNull());
    EXPECT_TRUE(plist->object(w.next(), 0).isNull());
}

TEST(BPlist, DecodesContainers) {
    PlistWriter w;
    const int one = w.integer(1);
    const int two = w.integer(2);
    const int size = w.string("Size");
    const int other = w.string("Other");
    const int array = w.array({one, two, 200}); // an out-of-range reference is a null element
    // An integer key drops its pair; a repeated key keeps the later value.
    const int dict = w.dict({{size, one}, {one, two}, {other, array}, {size, two}});
    const auto plist = BPlist::parse(w.build());
    ASSERT_TRUE(plist);

    EXPECT_EQ(plist->object(array, 0), PV::makeArray({PV::makeInt(1), PV::makeInt(2), PV()}));
    const PV decoded = plist->object(dict, 0);
    ASSERT_TRUE(decoded.dictValue());
    // Four pairs go in and two remain: the pair with the integer key is dropped, and the second
    // "Size" replaces the first, so its value is 2 and not 1.
    EXPECT_EQ(decoded.dictValue()->size(), 2u);
    EXPECT_EQ(*decoded.find("Size"), PV::makeInt(2));
    EXPECT_EQ(*decoded.find("Other"), plist->object(array, 0));
}

TEST(BPlist, ReadsWideReferencesAndOffsets) {
    PlistWriter w;
    w.refSize = 3;
    w.offsetWidth = 8;
    const int value = w.string("deep");
    const int array = w.array({value, value});
    // The string was added first, so the array has to be named as the top object.
    const auto plist = BPlist::parse(w.build(array));
    ASSERT_TRUE(plist);
    EXPECT_EQ(plist->object(plist->top(), 0),
              PV::makeArray({PV::makeString("deep"), PV::makeString("deep")}));
}

TEST(BPlist, StopsAtTheDepthLimit) {
    // Thirteen nested arrays: the thirteenth lies at depth 12 and is null.
    PlistWriter w;
    // Array i refers to object i + 1, so the last array, object 12, holds the integer, object 13.
    // Decoding from object 0 puts each object at a depth equal to its index.
    for (int i = 0; i < 13; ++i)
        w.array({i + 1});
    w.integer(1);
    const auto plist = BPlist::parse(w.build());
    ASSERT_TRUE(plist);
    EXPECT_EQ(arrayDepth(plist->object(0, 0)), 12);
    EXPECT_EQ(arrayDepth(plist->object(2, 0)), 11); // what remains below the second array, then the integer
    // The depth passed in counts as already used: the same object that decodes from depth 0 is
    // null when asked for at depth 12.
    EXPECT_TRUE(plist->object(0, 12).isNull());
}

TEST(BPlist, SelfReferencesEndAtTheDepthLimitWithBoundedWork) {
    // An array of sixteen references to itself: decoded naively this is 16^12 objects.
    PlistWriter w;
    w.array(std::vector<qint64>(16, 0));
    const QByteArray data = w.build();
    EXPECT_LT(data.size(), 100);
    const PV top = decodeTop(data);
    EXPECT_EQ(arrayDepth(top), 12);
    const PV::Array* first = top.arrayValue();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 16u);
    // The last element is looked at too, so sharing or cutting work must not leave later elements
    // thinner than the first.
    EXPECT_EQ(first->back().arrayValue()->size(), 16u);

    // The same with a dictionary whose keys and values are itself and a string.
    PlistWriter d;
    // Both pairs have object 1, the string, as key and object 0, the dictionary itself, as value.
    d.dict({{1, 0}, {1, 0}});
    d.string("me");
    const PV dict = decodeTop(d.build());
    int depth = 0;
    for (const PV* current = &dict; current && current->dictValue(); current = current->find("me"))
        ++depth;
    EXPECT_EQ(depth, 12);
}

TEST(BPlist, ContainerSizeLimit) {
    for (const qint64 count : {qint64(999'999), qint64(1'000'000)}) {
        PlistWriter w;
        // The integer lies about a million bytes in, beyond what a two-byte offset can express.
        w.offsetWidth = 4;
        // Every reference byte is 1, the index of the integer. All the claimed references are
        // really present, so the refusal of 1,000,000 comes from the count and not from missing
        // bytes.
        w.raw(PlistWriter::marker(0xA, count) + QByteArray(count, '\x01'));
        w.integer(3);
        const PV top = decodeTop(w.build());
        if (count == 999'999) {
            ASSERT_TRUE(top.arrayValue());
            EXPECT_EQ(top.arrayValue()->size(), 999'999u);
            EXPECT_EQ(top.arrayValue()->back(), PV::makeInt(3));
        } else {
            EXPECT_TRUE(top.isNull());
        }
    }
}

TEST(BPlist, ReadsWhatLibplistWrites) {
    // The values are chosen to show losses: 0.1 has no exact binary form, so narrowing it to a
    // float would change it, and the data starts with a zero byte, which would end a C string.
    const QVariantMap map{{"name", "Téléphone"},
                          {"count", 42},
                          {"negative", qint64(-5)},
                          {"ratio", 0.1},
                          {"flag", true},
                          {"bytes", QByteArray("\x00\xFF", 2)},
                          {"list", QVariantList{1, "two", QVariantMap{{"three", 3}}}}};
    const QByteArray data = PropertyList::toBinary(map);
    ASSERT_FALSE(data.isEmpty());
    const PV top = decodeTop(data);
    ASSERT_TRUE(top.dictValue());
    EXPECT_EQ(*top.find("name"), PV::makeString(QString::fromUtf8("Téléphone")));
    EXPECT_EQ(*top.find("count"), PV::makeInt(42));
    EXPECT_EQ(*top.find("negative"), PV::makeInt(-5));
    EXPECT_EQ(*top.find("ratio"), PV::makeReal(0.1));
    EXPECT_EQ(*top.find("flag"), PV::makeBool(true));
    EXPECT_EQ(*top.find("bytes"), PV::makeData(QByteArray("\x00\xFF", 2)));
    EXPECT_EQ(*top.find("list"), PV::makeArray({PV::makeInt(1), PV::makeString("two"),
                                                PV::makeDict({{"three", PV::makeInt(3)}})}));
}

TEST(BPlist, RefusesFilesClaimingMoreReferencesThanTheyHold) {
    // Forty arrays that each claim 999,999 references, which run past the end and read as 0:
    // a few hundred bytes that would otherwise expand to 480 million elements.
    PlistWriter w;
    // Each array is only its marker and count. The 480 million is 40 arrays times 12 depths times
    // 999,999 elements, so decoding each array just once per depth would not be enough of a bound.
    for (int i = 0; i < 40; ++i)
        w.raw(PlistWriter::marker(0xA, 999'999));
    const QByteArray data = w.build();
    EXPECT_LT(data.size(), 400);
    EXPECT_TRUE(decodeTop(data).isNull());
}
