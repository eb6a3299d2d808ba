/*
 * Keeps the HEVC and AV1 decoders within a budget of memory and work that belongs to the current
 * thread. A Scope puts its State in a thread-local pointer, and here() finds it or falls back to
 * one process-wide State. Coded data is charged through feed() and pictures through take().
 * libde265 reaches take() from the allocation callbacks that bound() installs, while decodeAv1()
 * limits dav1d's frame size and charges the finished frame. The two libheif plugins are built on
 * these same functions, so a Scope must be open before libheif creates a decoder and must outlast
 * it.
 */
#include "platform/linux/DecoderAllowance.h"
#include "platform/linux/FrameBytes.h"

#include "platform/ImageIO.h"
#include "platform/PlatformLog.h"

#include <QByteArray>

#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace DecoderAllowance {
namespace {

using State = Scope::State;

// Points at the State inside the innermost live Scope of this thread, or is null without one; it
// owns nothing.
thread_local State* current = nullptr;

// The bound of a decode that no read set: the largest picture the program reads, in samples of
// 16 bits with full chroma.
State& absolute() {
    // Three planes of two bytes a sample give the factor 3 * 2. The Work stays at -1 because its
    // totals are shared by the decodes without a Scope and do not go down when a picture is
    // released: a limit here would be used up in the end.
    static State state{ImageIO::maxPixels * 3 * 2, QSize(16384, 12288), {}};
    return state;
}

State& here() {
    return current ? *current : absolute();
}

// Adds `amount` to `used` unless that passes `bound` (negative: none); false then.
bool count(std::atomic<qint64>& used, qint64 amount, qint64 bound) {
    // Added first and checked after, so two threads cannot both pass on the same remainder. With
    // 90 used and a bound of 100, 20 more makes 110 and is taken back to 90, while 10 more reaches
    // 100 and is allowed.
    const qint64 total = used.fetch_add(amount) + amount;
    if (bound < 0 || total <= bound)
        return true;
    used -= amount;
    return false;
}

// Takes `bytes` for a picture of `size` from `state`; false, logged, when it passes the bound.
bool take(State& state, QSize size, qint64 bytes, const char* decoder) {
    // Width and height are checked separately, so a long narrow picture is refused even when its
    // area would fit.
    if (size.width() <= state.largest.width() && size.height() <= state.largest.height()) {
        // Pixels measure work done, so they are not given back when a picture is released, unlike
        // `held`.
        if (!count(state.allocated, qint64(size.width()) * size.height(), state.work.pixels)) {
            ++state.refused;
            qCWarning(lcPlatform) << decoder << "asked for a picture of" << size << "past the"
                                  << state.work.pixels << "pixels its read allows in all: refused";
            return false;
        }
        // A failed exchange reloads `held`, and the loop then tests the bound again with the new
        // value. With 100 bytes allowed and 60 held, a request for 50 ends the loop and is
        // refused.
        qint64 held = state.held.load();
        while (held + bytes <= state.bytes)
            if (state.held.compare_exchange_weak(held, held + bytes))
                return true;
    }
    ++state.refused;
    qCWarning(lcPlatform) << decoder << "asked for a picture of" << size << "(" << bytes
                          << "bytes) beyond what its read priced:" << state.largest << state.bytes
                          << "bytes: refused";
    return false;
}

// libde265's pictures: each is checked, then allocated by libde265's own functions.
struct Held {
    // What each live libde265 picture was charged, and to which State. The release callback gets
    // only the image, so the amount is kept here; the map serves the decoders of all threads,
    // hence the mutex.
    std::mutex mutex;
    std::unordered_map<const de265_image*, std::pair<State*, qint64>> pictures;
};
Held& held() {
    static Held h;
    return h;
}

// Prices the picture, charges it, lets libde265 allocate it and records the charge for
// releaseBuffer(). Returning 0 tells libde265 that there is no buffer, which fails the decode.
int getBuffer(de265_decoder_context* context, de265_image_spec* spec, de265_image* image, void* userdata) {
    // The State comes through the user data and not from here(), since libde265 may call back on a
    // thread of its own, where the thread-local pointer is not set.
    auto* state = static_cast<State*>(userdata);
    // Luma and chroma may differ in depth; the deeper one prices both, so the charge is not too
    // low.
    const int bits = std::max(de265_get_bits_per_pixel(image, 0), de265_get_bits_per_pixel(image, 1));
    // A negative size from the stream becomes 0 before it enters the calculation.
    const QSize size(std::max(spec->width, 0), std::max(spec->height, 0));
    const FrameBytes::Chroma chroma = spec->format == de265_image_format_mono8      ? FrameBytes::Chroma::none
                                      : spec->format == de265_image_format_YUV420P8 ? FrameBytes::Chroma::half
                                      : spec->format == de265_image_format_YUV422P8
                                          ? FrameBytes::Chroma::halfAcross
                                          : FrameBytes::Chroma::whole;
    // A depth libde265 does not say is counted at two bytes a sample.
    const qint64 bytes = FrameBytes::of(size, chroma, bits <= 0 ? 16 : bits, spec->alignment);
    if (!take(*state, size, bytes, "HEVC decoder"))
        return 0;
    const int made = de265_get_default_image_allocation_functions()->get_buffer(context, spec, image, nullptr);
    if (!made) {
        // No picture exists to be released later, so its bytes are given back at once.
        state->held -= bytes;
        return 0;
    }
    const std::lock_guard lock(held().mutex);
    held().pictures[image] = {state, bytes};
    return made;
}

void releaseBuffer(de265_decoder_context* context, de265_image* image, void*) {
    // The memory is freed before its bytes are given back, so `held` does not fall while the
    // picture still takes up space.
    de265_get_default_image_allocation_functions()->release_buffer(context, image, nullptr);
    const std::lock_guard lock(held().mutex);
    const auto found = held().pictures.find(image);
    if (found == held().pictures.end())
        return;
    found->second.first->held -= found->second.second;
    held().pictures.erase(found);
}

// One table serves every decoder; what differs from read to read is the State passed with it in
// bound().
de265_image_allocation allocation{getBuffer, releaseBuffer};

constexpr heif_error ok{heif_error_Ok, heif_suberror_Unspecified, "Success"};

// heif_error keeps only the pointer, so `message` must outlive the call, as a string literal does.
heif_error failed(const char* message) {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

// Copies the rows of one plane of `width` x `height` samples of `bits` into a new plane of `out`.
bool copyPlane(heif_image* out, heif_channel channel, const uint8_t* from, qsizetype stride, int width, int height,
               int bits) {
    // A plane the decoder does not have counts as a failure. On false the caller still owns `out`
    // and has to release it.
    if (!from || heif_image_add_plane(out, channel, width, height, bits).code != heif_error_Ok)
        return false;
    int outStride = 0;
    uint8_t* to = heif_image_get_plane(out, channel, &outStride);
    if (!to)
        return false;
    // Only the samples are copied, without the padding of either side: 100 samples of 10 bits make
    // 200 bytes, 100 of 8 bits make 100.
    const size_t row = size_t(width) * (bits > 8 ? 2 : 1);
    // Row by row, because the two strides may differ.
    for (int y = 0; y < height; ++y)
        std::memcpy(to + qsizetype(y) * outStride, from + qsizetype(y) * stride, row);
    return true;
}

// The colour description is optional: if it cannot be made or set, the picture is still delivered.
void setColours(heif_image* image, int matrix, int primaries, int transfer, bool fullRange) {
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (!nclx)
        return;
    // A value the stream may hold that libheif does not know is left unspecified, as libheif does.
    if (heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(matrix)).code != heif_error_Ok)
        heif_nclx_color_profile_set_matrix_coefficients(nclx, 2);
    if (heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(primaries)).code != heif_error_Ok)
        heif_nclx_color_profile_set_color_primaries(nclx, 2);
    if (heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(transfer)).code != heif_error_Ok)
        heif_nclx_color_profile_set_transfer_characteristics(nclx, 2);
    nclx->full_range_flag = fullRange ? 1 : 0;
    if (heif_image_set_nclx_color_profile(image, nclx).code != heif_error_Ok)
        qCWarning(lcPlatform) << "Decoded picture keeps no colour description";
    heif_nclx_color_profile_free(nclx);
}

// The numbers 0 to 3 are libde265's chroma formats; decodeAv1Item() translates dav1d's layouts
// into the same numbers.
heif_chroma heifChroma(int layout) {
    switch (layout) {
    case 0:
        return heif_chroma_monochrome;
    case 1:
        return heif_chroma_420;
    case 2:
        return heif_chroma_422;
    default:
        return heif_chroma_444;
    }
}

// HEVC through libde265, its pictures allocated within the allowance -----------------------------

struct HevcDecoder {
    de265_decoder_context* context = nullptr;
};

// libheif holds the result as an opaque pointer until it passes it to freeHevcDecoder().
heif_error newHevcDecoder(void** decoder) {
    auto* made = new HevcDecoder{de265_new_decoder()};
    if (!made->context) {
        delete made;
        return failed("libde265 cannot start");
    }
    // Done before any data is pushed, so the first picture is already charged. The State bound is
    // that of the thread running this function.
    bound(made->context);
    *decoder = made;
    return ok;
}

void freeHevcDecoder(void* decoder) {
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    de265_free_decoder(hevc->context);
    delete hevc;
}

// libheif hands over the units of the configuration and of the data, each after a length of four
// bytes.
heif_error pushHevc(void* decoder, const void* data, size_t size) {
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    // The whole push is charged at once, length fields included, before a single unit reaches
    // libde265.
    if (size > size_t(INT_MAX) || !feed(qint64(size)))
        return failed("HEVC data beyond what the read allows");
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t at = 0;
    // `at` never passes `size`, so the subtraction cannot wrap. A unit of 5 bytes moves `at` from
    // 0 to 4, then to 9; fewer than 4 bytes left at the end are ignored.
    while (size - at >= 4) {
        const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 |
                              size_t(bytes[at + 3]);
        at += 4;
        // Compared with what remains instead of adding to `at`, so a huge length cannot overflow
        // the sum.
        if (length > size - at || length > size_t(INT_MAX))
            return failed("HEVC unit longer than its data");
        if (!de265_isOK(de265_push_NAL(hevc->context, bytes + at, int(length), 0, nullptr)))
            return failed("HEVC unit not taken");
        at += length;
    }
    return ok;
}

heif_error decodeHevc(void* decoder, heif_image** out) {
    auto* hevc = static_cast<HevcDecoder*>(decoder);
    // Tells libde265 that no more data follows, so it need not hold a picture back for later
    // units.
    if (!de265_isOK(de265_flush_data(hevc->context)))
        return failed("HEVC data not taken");
    int more = 1;
    while (more) {
        const de265_error error = de265_decode(hevc->context, &more);
        // Waiting for input is not a failure yet: a finished picture may still be ready to fetch
        // below.
        if (!de265_isOK(error) && error != DE265_ERROR_WAITING_FOR_INPUT_DATA)
            return failed("HEVC picture not decoded");
        // The picture stays with the decoder until it is released, so its planes and colour values
        // are copied out first. Only the first picture is delivered.
        if (const de265_image* image = de265_get_next_picture(hevc->context)) {
            const int layout = int(de265_get_chroma_format(image));
            const int width = de265_get_image_width(image, 0), height = de265_get_image_height(image, 0);
            heif_image* made = nullptr;
            if (heif_image_create(width, height, layout == 0 ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                  heifChroma(layout), &made)
                    .code != heif_error_Ok)
                return failed("HEVC picture not made");
            const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
            for (int c = 0; c < (layout == 0 ? 1 : 3); ++c) {
                int stride = 0;
                const uint8_t* plane = de265_get_image_plane(image, c, &stride);
                if (!copyPlane(made, channels[c], plane, stride, de265_get_image_width(image, c),
                               de265_get_image_height(image, c), de265_get_bits_per_pixel(image, c))) {
                    heif_image_release(made);
                    return failed("HEVC picture not copied");
                }
            }
            setColours(made, de265_get_image_matrix_coefficients(image), de265_get_image_colour_primaries(image),
                       de265_get_image_transfer_characteristics(image), de265_get_image_full_range_flag(image) != 0);
            de265_release_next_picture(hevc->context);
            *out = made;
            return ok;
        }
        // All data was flushed above, so a decoder still waiting will get nothing more, and
        // looping on would not help.
        if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA)
            break;
    }
    return failed("HEVC data gives no picture");
}

// AV1 through dav1d, frames above the allowance refused by dav1d itself -------------------------

struct Av1Decoder {
    // The pushes are gathered here, as dav1d is opened only when the picture is asked for.
    QByteArray data;
};

heif_error newAv1Decoder(void** decoder) {
    *decoder = new Av1Decoder;
    return ok;
}

void freeAv1Decoder(void* decoder) {
    delete static_cast<Av1Decoder*>(decoder);
}

heif_error pushAv1(void* decoder, const void* data, size_t size) {
    auto& av1 = static_cast<Av1Decoder*>(decoder)->data;
    // The total stays within INT_MAX, so the subtraction cannot wrap. The size is tested first, so
    // data too large to hold is not charged.
    if (size > size_t(INT_MAX) - size_t(av1.size()) || !feed(qint64(size)))
        return failed("AV1 data beyond what the read allows");
    av1.append(static_cast<const char*>(data), qsizetype(size));
    return ok;
}

heif_error decodeAv1Item(void* decoder, heif_image** out) {
    const QByteArray& data = static_cast<Av1Decoder*>(decoder)->data;
    // The frame dav1d makes and the copy made of it here.
    const bool decoded = DecoderAllowance::decodeAv1(data, 2, [out](const Dav1dPicture& picture) {
        const int layout = picture.p.layout == DAV1D_PIXEL_LAYOUT_I400   ? 0
                           : picture.p.layout == DAV1D_PIXEL_LAYOUT_I420 ? 1
                           : picture.p.layout == DAV1D_PIXEL_LAYOUT_I422 ? 2
                                                                         : 3;
        const int width = picture.p.w, height = picture.p.h;
        heif_image* made = nullptr;
        if (heif_image_create(width, height, layout == 0 ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                              heifChroma(layout), &made)
                .code != heif_error_Ok)
            return false;
        const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
        bool copied = true;
        for (int c = 0; c < (layout == 0 ? 1 : 3) && copied; ++c) {
            // Halved chroma is rounded up: a width of 5 has 3 chroma samples. 4:2:2 halves the
            // width only, 4:2:0 halves both.
            const int w = c == 0 || layout == 3 ? width : (width + 1) / 2;
            const int h = c == 0 || layout != 1 ? height : (height + 1) / 2;
            // dav1d keeps one stride for luma and one shared by both chroma planes.
            copied = copyPlane(made, channels[c], static_cast<const uint8_t*>(picture.data[c]),
                               qsizetype(picture.stride[c == 0 ? 0 : 1]), w, h, picture.p.bpc);
        }
        if (!copied) {
            heif_image_release(made);
            return false;
        }
        if (picture.seq_hdr)
            setColours(made, picture.seq_hdr->mtrx, picture.seq_hdr->pri, picture.seq_hdr->trc,
                       picture.seq_hdr->color_range != 0);
        *out = made;
        return true;
    });
    return decoded ? ok : failed("AV1 picture not decoded");
}

const char* hevcName() {
    return "libde265 within the decoding budget";
}
const char* av1Name() {
    return "dav1d within the decoding budget";
}

// Ahead of libheif's own decoders, whose priority is 100.
int supportsHevc(heif_compression_format format) {
    // 0 tells libheif that the format is not handled here, which leaves it to other decoders.
    return format == heif_compression_HEVC ? 200 : 0;
}
int supportsAv1(heif_compression_format format) {
    return format == heif_compression_AV1 ? 200 : 0;
}

// Fills its slot in the plugin tables; libheif's strictness setting is ignored.
void strictness(void*, int) {}

// The two nulls are the optional set-up and tear-down hooks. The tables are static because libheif
// goes on using them after registration.
const heif_decoder_plugin hevcPlugin{3,           hevcName,   nullptr,  nullptr,      supportsHevc,
                                     newHevcDecoder, freeHevcDecoder, pushHevc, decodeHevc, strictness,
                                     "ferrolin-libde265"};
const heif_decoder_plugin av1Plugin{3,          av1Name,   nullptr, nullptr,   supportsAv1,
                                    newAv1Decoder, freeAv1Decoder, pushAv1, decodeAv1Item, strictness,
                                    "ferrolin-dav1d"};

} // namespace

// The outer State is saved so that scopes can nest. An inner one counts from zero and charges
// nothing to the outer, and scopes must end on their own thread in reverse order.
Scope::Scope(qint64 bytes, QSize largest, Work work) : m_outer(current) {
    m_state.bytes = bytes;
    m_state.largest = largest;
    m_state.work = work;
    current = &m_state;
}

Scope::~Scope() {
    current = m_outer;
}

int refusedHere() {
    // Without a Scope this is the shared count of the process, which other threads may raise too.
    return here().refused.load();
}

void bound(de265_decoder_context* decoder) {
    // The decoder keeps the address of the State, and releasing pictures writes to it, so the
    // decoder must be freed before the Scope ends.
    de265_set_image_allocation_functions(decoder, &allocation, &here());
}

bool feed(qint64 bytes) {
    State& state = here();
    if (count(state.fed, bytes, state.work.codedBytes))
        return true;
    // Refused data raises the same count as refused pictures, so refusedHere() reports both.
    ++state.refused;
    qCWarning(lcPlatform) << "Picture decoders given more coded data than the" << state.work.codedBytes
                          << "bytes their read allows in all: refused";
    return false;
}

bool decodeAv1(QByteArrayView data, int copies, const std::function<bool(const Dav1dPicture&)>& use) {
    State& state = here();
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // One thread and a frame delay of 1 let the first picture come out without dav1d queueing
    // later frames.
    settings.n_threads = 1;
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    // dav1d limits the area, not the sides: where 4000 x 4000 is the largest, a frame of 8000 x
    // 2000 passes here, and take() refuses it by its width below.
    settings.frame_size_limit =
        unsigned(std::min<qint64>(qint64(state.largest.width()) * state.largest.height(), UINT_MAX));
    Dav1dContext* context = nullptr;
    if (dav1d_open(&context, &settings) < 0) {
        qCWarning(lcPlatform) << "dav1d cannot start";
        return false;
    }
    Dav1dData input{};
    // dav1d reads from a buffer of its own, owned by `input`, so `data` need not outlive this
    // call.
    uint8_t* copy = dav1d_data_create(&input, size_t(data.size()));
    if (!copy) {
        dav1d_close(&context);
        qCWarning(lcPlatform) << "AV1 data not taken by dav1d";
        return false;
    }
    std::memcpy(copy, data.data(), size_t(data.size()));
    Dav1dPicture picture{};
    int result = 0;
    // Sending may consume only part of the input, and EAGAIN from it means that pictures must be
    // fetched first. The loop ends with a picture, an error, or all data sent.
    for (;;) {
        if (input.sz > 0) {
            result = dav1d_send_data(context, &input);
            if (result < 0 && result != DAV1D_ERR(EAGAIN))
                break;
        }
        result = dav1d_get_picture(context, &picture);
        if (result != DAV1D_ERR(EAGAIN) || input.sz == 0)
            break;
    }
    if (result == DAV1D_ERR(EAGAIN)) // all sent: what is left comes out now
        result = dav1d_get_picture(context, &picture);
    // Frees what was not consumed when a picture or an error came before the end of the data.
    dav1d_data_unref(&input);
    bool used = false;
    if (result == 0) {
        const FrameBytes::Chroma chroma =
            picture.p.layout == DAV1D_PIXEL_LAYOUT_I400   ? FrameBytes::Chroma::none
            : picture.p.layout == DAV1D_PIXEL_LAYOUT_I420 ? FrameBytes::Chroma::half
            : picture.p.layout == DAV1D_PIXEL_LAYOUT_I422 ? FrameBytes::Chroma::halfAcross
                                                          : FrameBytes::Chroma::whole;
        // Each copy of the frame, which dav1d made within its frame size limit.
        const qint64 bytes = FrameBytes::of(QSize(picture.p.w, picture.p.h), chroma, picture.p.bpc) * copies;
        // The charge lasts only while `use` runs. `use` has to copy what it wants to keep, as the
        // picture is released right after.
        if (take(state, QSize(picture.p.w, picture.p.h), bytes, "AV1 decoder")) {
            used = use(picture);
            state.held -= bytes;
        }
        dav1d_picture_unref(&picture);
    } else {
        qCWarning(lcPlatform) << "AV1 picture not decoded:" << result;
    }
    dav1d_close(&context);
    return used;
}

void registerWithLibheif() {
    static std::once_flag once;
    // Registration holds for the whole process, so it runs once even when several threads ask. If
    // one plugin fails, the other is still tried.
    std::call_once(once, [] {
        for (const heif_decoder_plugin* plugin : {&hevcPlugin, &av1Plugin})
            if (const heif_error error = heif_register_decoder_plugin(plugin); error.code != heif_error_Ok)
                qCWarning(lcPlatform) << "Bounded picture decoder not registered:" << error.message;
    });
}

} // namespace DecoderAllowance
