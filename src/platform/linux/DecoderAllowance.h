#pragma once
// What the decoders of the picture read on this thread may allocate for its pictures, checked
// where they allocate rather than believed from the file: no picture larger than the largest one
// priced from the headers, and no more bytes of pictures at once than the read reserved. libde265
// allocates its pictures through the functions set here, and libheif decodes HEVC and AV1 through
// decoders registered here (libde265 again, and dav1d with its own frame size limit), so that a
// parameter set or sequence header met anywhere in a file allocates no more than was priced: the
// decoder is refused the picture and the decode fails, whatever the file says.

#include <QSize>
#include <QtGlobal>

#include <atomic>

#include <libde265/de265.h>

namespace DecoderAllowance {

// While it lives, the decodes of this thread may allocate pictures of at most `largest` and at
// most `bytes` of them at once. Without one, the absolute bound of every decode holds: a picture
// of ImageIO::maxPixels at the most.
class Scope {
public:
    Scope(qint64 bytes, QSize largest);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    struct State {
        qint64 bytes = 0;
        QSize largest;
        std::atomic<qint64> held = 0;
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

// Registers the bounded HEVC and AV1 decoders with libheif ahead of its own, once.
void registerWithLibheif();

} // namespace DecoderAllowance
