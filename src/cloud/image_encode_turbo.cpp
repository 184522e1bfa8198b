#include "image_encode_turbo.h"

#include <QImageReader>

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace somvale::ImageEncode {

namespace {

// One 8-bit sample plane.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;

    Plane() = default;
    Plane(int w, int h)
        : width(w)
        , height(h)
        , samples(std::size_t(w) * std::size_t(h)) {}
    std::uint8_t* row(int y) { return samples.data() + std::size_t(y) * std::size_t(width); }
    const std::uint8_t* row(int y) const { return samples.data() + std::size_t(y) * std::size_t(width); }
};

constexpr int weightBits = 14;

// The taps of a triangle filter from `in` samples to `out` (out <= in): a bilinear blend of the two
// nearest samples while the step is below 2 (what the decoder's scaling leaves), widened to the step
// beyond, so that every source sample counts (an area-like average). Weights in 1/2^14, each output's
// summing to exactly 1.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> weights; // `width` per output
    int width = 0;
};

Taps tapsFor(int in, int out) {
    Taps taps;
    const double step = double(in) / double(out);
    const double support = step < 2.0 ? 1.0 : step;
    taps.width = int(std::ceil(2 * support)) + 1;
    taps.first.resize(std::size_t(out));
    taps.count.resize(std::size_t(out));
    taps.weights.assign(std::size_t(out) * std::size_t(taps.width), 0);
    std::vector<double> raw(std::size_t(taps.width));
    for (int o = 0; o < out; ++o) {
        const double centre = (o + 0.5) * step;
        // The samples (centred at i + 0.5) strictly within `support` of the centre.
        const int lo = std::max(0, int(std::floor(centre - 0.5 - support)) + 1);
        const int hi = std::min(in, int(std::ceil(centre - 0.5 + support)));
        int n = 0;
        double sum = 0;
        for (int i = lo; i < hi && n < taps.width; ++i, ++n) {
            raw[std::size_t(n)] = std::max(0.0, 1.0 - std::abs((i + 0.5 - centre) / support));
            sum += raw[std::size_t(n)];
        }
        if (sum <= 0) { // cannot happen for out <= in; keep one sample to be safe
            raw[0] = 1;
            n = 1;
            sum = 1;
        }
        int* w = &taps.weights[std::size_t(o) * std::size_t(taps.width)];
        int total = 0;
        for (int k = 0; k < n; ++k) {
            w[k] = int(std::lround(raw[std::size_t(k)] / sum * (1 << weightBits)));
            total += w[k];
        }
        w[std::max_element(w, w + n) - w] += (1 << weightBits) - total;
        taps.first[std::size_t(o)] = lo;
        taps.count[std::size_t(o)] = n;
    }
    return taps;
}

// Weights are never negative and sum to 1, so the result stays within 0…255.
std::uint8_t rounded(int accumulated) {
    return std::uint8_t((accumulated + (1 << (weightBits - 1))) >> weightBits);
}

// The plane resampled to exactly w x h (never larger than the source), rows first, then columns; a
// plane already of that size is handed back as it is.
Plane resampled(Plane source, int w, int h) {
    if (source.width == w && source.height == h)
        return source;
    const Taps across = tapsFor(source.width, w);
    const Taps down = tapsFor(source.height, h);
    Plane wide(w, source.height);
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* __restrict in = source.row(y);
        std::uint8_t* __restrict out = wide.row(y);
        for (int x = 0; x < w; ++x) {
            const int* weight = &across.weights[std::size_t(x) * std::size_t(across.width)];
            const std::uint8_t* sample = in + across.first[std::size_t(x)];
            int sum = 0;
            for (int k = 0; k < across.count[std::size_t(x)]; ++k)
                sum += weight[k] * sample[k];
            out[x] = rounded(sum);
        }
    }
    Plane result(w, h);
    std::vector<int> sums(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const int* weight = &down.weights[std::size_t(y) * std::size_t(down.width)];
        for (int k = 0; k < down.count[std::size_t(y)]; ++k) {
            const std::uint8_t* __restrict in = wide.row(down.first[std::size_t(y)] + k);
            int* __restrict sum = sums.data();
            const int wk = weight[k];
            for (int x = 0; x < w; ++x)
                sum[x] += wk * in[x];
        }
        std::uint8_t* __restrict out = result.row(y);
        const int* __restrict sum = sums.data();
        for (int x = 0; x < w; ++x)
            out[x] = rounded(sum[x]);
    }
    return result;
}

// The plane turned upright: mirrored and flipped as stored, then a quarter turn clockwise.
Plane turned(Plane source, QImageIOHandler::Transformations turn) {
    const bool mirror = turn.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = turn.testFlag(QImageIOHandler::TransformationFlip);
    const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
    if (!mirror && !flip && !quarter)
        return source;
    const int w = source.width;
    const int h = source.height;
    Plane result = quarter ? Plane(h, w) : Plane(w, h);
    for (int y = 0; y < result.height; ++y) {
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < result.width; ++x) {
            // (sx, sy): the sample in the mirrored and flipped picture; a clockwise quarter turn
            // shows its point (y, h - 1 - x) at (x, y).
            const int sx = quarter ? y : x;
            const int sy = quarter ? h - 1 - x : y;
            out[x] = source.row(flip ? h - 1 - sy : sy)[mirror ? w - 1 - sx : sx];
        }
    }
    return result;
}

// The plane grown to w x h (not smaller), its last column and row repeated: the encoder reads luma
// planes of even sides for 4:2:0.
Plane padded(Plane source, int w, int h) {
    if (source.width >= w && source.height >= h)
        return source;
    Plane result(std::max(w, source.width), std::max(h, source.height));
    for (int y = 0; y < result.height; ++y) {
        const std::uint8_t* in = source.row(std::min(y, source.height - 1));
        std::uint8_t* out = result.row(y);
        std::copy(in, in + source.width, out);
        std::fill(out + source.width, out + result.width, in[source.width - 1]);
    }
    return result;
}

using Handle = std::unique_ptr<void, int (*)(tjhandle)>;

bool succeeded(int status, tjhandle handle) {
    return status == 0 || tjGetErrorCode(handle) == TJERR_WARNING;
}

} // namespace

std::optional<QByteArray> turboReencode(const QByteArray& jpeg, QSize stored,
                                        QImageIOHandler::Transformations turn, int quality) {
    if (stored.width() < 1 || stored.height() < 1)
        return std::nullopt;
    const Handle decoder(tjInitDecompress(), tjDestroy);
    if (!decoder)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto length = static_cast<unsigned long>(jpeg.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (!succeeded(
            tjDecompressHeader3(decoder.get(), bytes, length, &width, &height, &subsampling, &colourspace),
            decoder.get()) ||
        colourspace != TJCS_YCbCr || subsampling < 0 || subsampling == TJSAMP_GRAY ||
        width < stored.width() || height < stored.height())
        return std::nullopt;

    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    if (!factors)
        return std::nullopt;
    QSize scaled(width, height);
    for (int i = 0; i < count; ++i) {
        const QSize candidate(TJSCALED(width, factors[i]), TJSCALED(height, factors[i]));
        if (candidate.width() >= stored.width() && candidate.height() >= stored.height() &&
            qint64(candidate.width()) * candidate.height() < qint64(scaled.width()) * scaled.height())
            scaled = candidate;
    }
    // Stay within the limit Qt's own reader keeps (MiB; 0: none): above it, Qt's reader decides.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limit > 0 && qint64(scaled.width()) * scaled.height() * 3 > limit)
        return std::nullopt;

    std::array<Plane, 3> planes;
    std::array<unsigned char*, 3> decodeTo{};
    std::array<int, 3> strides{};
    for (int c = 0; c < 3; ++c) {
        planes[c] = Plane(tjPlaneWidth(c, scaled.width(), subsampling),
                          tjPlaneHeight(c, scaled.height(), subsampling));
        if (planes[c].width <= 0 || planes[c].height <= 0)
            return std::nullopt;
        decodeTo[c] = planes[c].samples.data();
        strides[c] = planes[c].width;
    }
    if (!succeeded(tjDecompressToYUVPlanes(decoder.get(), bytes, length, decodeTo.data(), scaled.width(),
                                           strides.data(), scaled.height(), TJFLAG_ACCURATEDCT),
                   decoder.get()))
        return std::nullopt;

    // 4:2:0 output: chroma planes of half the size, rounded up.
    const QSize chroma((stored.width() + 1) / 2, (stored.height() + 1) / 2);
    for (int c = 0; c < 3; ++c) {
        const QSize target = c == 0 ? stored : chroma;
        planes[c] = turned(resampled(std::move(planes[c]), target.width(), target.height()), turn);
    }
    const QSize output =
        turn.testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;

    const Handle encoder(tjInitCompress(), tjDestroy);
    if (!encoder)
        return std::nullopt;
    std::array<const unsigned char*, 3> encodeFrom{};
    for (int c = 0; c < 3; ++c) {
        planes[c] = padded(std::move(planes[c]), tjPlaneWidth(c, output.width(), TJSAMP_420),
                           tjPlaneHeight(c, output.height(), TJSAMP_420));
        encodeFrom[c] = planes[c].samples.data();
        strides[c] = planes[c].width;
    }
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    const int status = tjCompressFromYUVPlanes(encoder.get(), encodeFrom.data(), output.width(),
                                               strides.data(), output.height(), TJSAMP_420, &encoded,
                                               &encodedSize, std::clamp(quality, 0, 100), TJFLAG_ACCURATEDCT);
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(encoded, tjFree);
    if (status != 0 || !encoded || encodedSize == 0)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(encoded), qsizetype(encodedSize));
}

} // namespace somvale::ImageEncode
