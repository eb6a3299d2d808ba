#pragma once
// What the picture decoders will hold, read from a file's own header before anything is decoded:
// which format the content is, whether a JPEG keeps all its coefficients in memory (a progressive
// or multi-scan JPEG does, whatever the size it is decoded at), whether a PNG is interlaced (then
// read whole before it is scaled), what Qt's GIF reader allocates, and how a HEIF item is stored
// (a grid of tiles or one coded picture, and the size it is really coded at) and turned upright
// (its rotation and mirroring, in the order libheif applies them). Each reads a bounded head of
// the file; a header it cannot follow gives no value.

#include "platform/FileReader.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace PictureHeaders {

// The name of Qt's reader for the picture format that a file's first bytes (`head`, 12 of them
// or all the file has) show, among those the program reads through Qt (JPEG, PNG, GIF, BMP, TIFF,
// WebP): "jpeg", "png", ...; empty for any other content, whatever the file's name says.
QByteArray qtFormat(QByteArrayView head);

// True for a WebP whose extended header says it is animated: Qt's reader then composes its frames
// on a canvas of their own.
bool webpAnimated(const FileReader& file);

struct JpegLayout {
    QSize size;
    // Bytes of DCT coefficients that libjpeg holds for the whole picture before the first line
    // comes out (0 for a baseline JPEG read in one scan).
    qint64 coefficientBytes = 0;
};
std::optional<JpegLayout> jpegLayout(const FileReader& file);

struct PngLayout {
    QSize size;
    bool interlaced = false;
};
// None, besides a header that cannot be read, when a chunk before the picture's data claims more
// bytes than the file holds.
std::optional<PngLayout> pngLayout(const FileReader& file);

// What libtiff holds beside the picture while Qt's reader reads a TIFF's first one: a strip or a
// tile at a time, decoded into a buffer of its own, after its coded bytes read into another; a
// TIFF written as one strip holds the whole picture there once more. None for a header that
// cannot be followed (a BigTIFF's among them).
struct TiffLayout {
    QSize size;
    qint64 bufferBytes = 0; // of the largest strip or tile decoded, with its coded bytes
};
std::optional<TiffLayout> tiffLayout(const FileReader& file);

// The picture Qt's GIF reader allocates before it decodes the first frame: the logical screen,
// unless it is far larger than the frame (then the frame's extent), as Qt decides; and that
// frame's own rectangle, which it may keep a copy of.
struct GifLayout {
    QSize canvas;
    QSize frame;
};
std::optional<GifLayout> gifLayout(const FileReader& file);

struct HeifStep {
    enum class Kind { rotate, mirror };
    Kind kind;
    int value; // rotate: degrees counter-clockwise (90, 180, 270); mirror: the "imir" axis bit
};

struct HeifItemLayout {
    bool grid = false;     // a grid of tiles, composed by libheif in planar RGB
    bool cropped = false;  // a clean aperture, which only libheif applies
    QList<HeifStep> steps; // rotations and mirrorings, in order
    // The size the item's coded stream codes it at, which is what the decoder allocates (none for
    // a grid).
    std::optional<QSize> coded;
    // The largest picture a decoder allocates for it: the coded size of the item, or of a grid's
    // tiles.
    QSize tile;
    // The pixels the decoders allocate for it in all: its coded size, or that of each cell of a grid.
    qint64 pixels = 0;
    // Why the picture is not decoded, for the log; empty when it may be. Every sequence parameter
    // set (HEVC) or sequence header (AV1) of each coded item of the file, in its configuration as
    // in its data, must code the size its "ispe" property states, and a grid's description the
    // size the grid's states, or a decoder would allocate what nothing priced; and only coded
    // items and grids of them are decoded.
    QString refusal;
};
std::optional<HeifItemLayout> heifItemLayout(const FileReader& file, quint32 item);

// An HEIF item coded in HEVC or AV1 as one picture or as a grid of tiles of one size, each coded
// item's data wholly in the file and every sequence parameter set or sequence header of its
// configuration and of its data coding the size its "ispe" states.
struct CodedPicture {
    struct Tile {
        bool av1 = false; // else HEVC
        // The decoder configuration: the "hvcC" property's body, or the units of AV1 that "av1C" holds.
        QByteArray config;
        QList<std::pair<quint64, quint64>> extents; // of its coded data in the file: offset, length
        QSize size;  // that it shows
        QSize coded; // that the decoder allocates
        int chroma = 1;   // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
        int bitDepth = 8; // the most bits a sample of its planes
        QPoint at;        // of its top left corner in the picture
        // Its own "nclx" colour description, if it has one: matrix coefficients and full range.
        std::optional<std::pair<int, bool>> colours;
    };
    QSize size; // that the picture shows, before it is turned
    QList<Tile> tiles;
};
std::optional<CodedPicture> codedPicture(const FileReader& file, quint32 item);

// Gives `unit` each parameter set of the HEVC decoder configuration `config` (an "hvcC" box's
// body), in order, until it answers false; the length of the size fields of the item's units
// then, or none when the configuration cannot be read whole, holds a length of 3, or `unit`
// refused one.
std::optional<int> hevcConfigUnits(QByteArrayView config, const std::function<bool(QByteArrayView)>& unit);

} // namespace PictureHeaders
