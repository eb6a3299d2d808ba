#pragma once
// A phone-like movie made by the tests and the benchmark: H.264 frames with moving detail at a
// high bit rate, an optional AAC tone, an optional display turn and container metadata (a
// location among it, as phones write it), and tracks beside them where cameras put a place too.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace MovieFixture {

// A track of one sample for the movie's whole length: a still picture (JPEG bytes, with their
// Exif), a timed text as dashcams write their positions, or a camera's timed metadata (GoPro's
// "gpmd" track).
struct Track {
    enum class Kind { still, text, data };
    Kind kind;
    QByteArray bytes;
};

struct Options {
    int width = 1920;
    int height = 1080;
    double seconds = 1;
    int fps = 30;
    bool sound = true;
    int clockwise = 0;                // display turn: 0, 90, 180, 270
    std::optional<QString> location;  // "+48.8584+002.2945/"
    qint64 videoBitRate = 16'000'000; // about what a phone records at 1080p
    QList<Track> tracks;
    const char* container = "mov"; // "mp4" for MPEG-4
};

bool write(const QString& path, const Options& options);

// A short 10-bit HDR clip as recent phones record it: HLG transfer, BT.2020 primaries and
// matrix (FFV1 in Matroska, lossless). Its left half shows `left` and its right half `right`,
// colours of BT.709 placed at the HLG level of SDR white (75 %).
bool writeHlg(const QString& path, int width, int height, QColor left, QColor right);

} // namespace MovieFixture
