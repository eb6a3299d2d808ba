#pragma once
// What the decoders of the picture read on this thread may allocate for its pictures, checked
// where they allocate rather than believed from the file: no picture larger than the largest one
// priced from the headers, and no more bytes of pictures at once than the read reserved. libde265
// allocates its pictures through the functions set here, and libheif decodes HEVC and AV1 through
// decoders registered here (libde265 again, and dav1d with its own frame size limit), so that a
// parameter set or sequence header met anywhere in a file allocates no more than was priced: the
// decoder is refused the picture and the decode fails, whatever the file says. The work of a read
// is bounded the same way, where the decoders take their data and make their pictures: no more
// coded data in all than the read allows (its file read once, and the configurations again for
// each cell of a grid that repeats a tile), and no more pixels in all than its pictures have, so
// that a small file cannot keep a decoder busy for minutes by showing one tile in every cell.

#include <QByteArrayView>
#include <QSize>
#include <QtGlobal>

#include <atomic>
#include <functional>

#include <dav1d/dav1d.h>
#include <libde265/de265.h>

namespace DecoderAllowance {

// What the decoders of one read may do in all; a negative value bounds nothing.
struct Work {
    qint64 codedBytes = -1; // coded data they are given
    qint64 pixels = -1;     // pixels of the pictures they allocate
};

// While it lives, the decodes of this thread may allocate pictures of at most `largest` and at
// most `bytes` of them at once, within `work`. Without one, the absolute bound of every decode
// holds: a picture of ImageIO::maxPixels at the most.
class Scope {
public:
    Scope(qint64 bytes, QSize largest, Work work = {});
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    struct State {
        qint64 bytes = 0;
        QSize largest;
        Work work;
        std::atomic<qint64> held = 0;
        std::atomic<qint64> fed = 0;       // coded bytes given to decoders so far
        std::atomic<qint64> allocated = 0; // pixels of pictures allocated so far
        std::atomic<int> refused = 0;
    };

private:
    State m_state;
    State* m_outer;
};

// How many pictures the decoders of the scope now open on this thread were refused.
int refusedHere();

// Has `decoder` allocate its pictures within the allowance of this thread.
void bound(de265_decoder_context* decoder);

// Counts `bytes` of coded data about to be given to a decoder of this thread; false, logged, when
// they pass what the read allows: the data is then not given.
bool feed(qint64 bytes);

// Decodes the AV1 units `data` with dav1d, no frame larger than the largest picture this
// thread's allowance prices, and hands the first picture to `use` once `copies` copies of its
// planes are taken from the allowance; what `use` returns, or false (logged) when no picture comes
// out or the allowance refuses it.
bool decodeAv1(QByteArrayView data, int copies, const std::function<bool(const Dav1dPicture&)>& use);

// Registers the bounded HEVC and AV1 decoders with libheif ahead of its own, once.
void registerWithLibheif();

} // namespace DecoderAllowance
