#pragma once
// The weights of an average over the area of each cell of a smaller (or larger) grid of pixels
// laid over a picture's: how pictures are scaled down when they are decoded.

#include <QPoint>
#include <QSize>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Where each of `to` cells laid over `from` samples starts, how many samples it covers and how
// much of each: the weights of an average over the area of the cell.
struct AreaSpans {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::size_t> at; // into `weight`
    std::vector<float> weight;
    std::vector<float> total; // of each cell's weights

    AreaSpans(int from, int to) {
        const double step = double(from) / to;
        for (int o = 0; o < to; ++o) {
            const double left = o * step;
            const double right = o + 1 == to ? from : (o + 1) * step;
            const int i0 = std::clamp(int(left), 0, from - 1);
            const int i1 = std::clamp(int(std::ceil(right)) - 1, i0, from - 1);
            first.push_back(i0);
            count.push_back(i1 - i0 + 1);
            at.push_back(weight.size());
            float sum = 0;
            for (int i = i0; i <= i1; ++i) {
                const float w = float(std::min(right, i + 1.0) - std::max(left, double(i)));
                weight.push_back(w);
                sum += w;
            }
            total.push_back(sum > 0 ? sum : 1);
        }
    }
};

// The means of one plane of a picture over the pixels of a smaller one, summed a piece (a tile, a
// grid's cell) at a time, so that the whole plane is never held.
class PlaneSums {
public:
    PlaneSums(QSize plane, QSize size)
        : m_plane(plane), m_across(plane.width(), size.width()), m_down(plane.height(), size.height()),
          m_sum(std::size_t(size.width()) * std::size_t(size.height()), 0.0) {}

    // Adds the samples of a tile's plane whose top left sample is at `at` of the whole plane.
    template <class Sample> void add(const uint8_t* data, int stride, QPoint at, QSize size) {
        const int x0 = at.x(), y0 = at.y();
        const int x1 = std::min(x0 + size.width(), m_plane.width());
        const int y1 = std::min(y0 + size.height(), m_plane.height());
        if (x0 >= x1 || y0 >= y1)
            return;
        const auto [left, right] = overlapping(m_across, x0, x1);
        const auto [top, bottom] = overlapping(m_down, y0, y1);
        const int width = int(m_across.first.size());
        for (int oy = top; oy < bottom; ++oy) {
            double* out = m_sum.data() + std::size_t(oy) * std::size_t(width);
            for (int k = 0; k < m_down.count[std::size_t(oy)]; ++k) {
                const int y = m_down.first[std::size_t(oy)] + k;
                if (y < y0 || y >= y1)
                    continue;
                const float wy = m_down.weight[m_down.at[std::size_t(oy)] + std::size_t(k)];
                const auto* line = reinterpret_cast<const Sample*>(data + qsizetype(y - y0) * stride);
                for (int ox = left; ox < right; ++ox) {
                    const int first = m_across.first[std::size_t(ox)];
                    const float* w = m_across.weight.data() + m_across.at[std::size_t(ox)];
                    const int from = std::max(first, x0),
                              to = std::min(first + m_across.count[std::size_t(ox)], x1);
                    float s = 0;
                    for (int x = from; x < to; ++x)
                        s += w[x - first] * float(line[x - x0]);
                    out[ox] += double(wy) * s;
                }
            }
        }
    }

    // The mean of the result's pixel `x`, `y`.
    double mean(int x, int y) const {
        const std::size_t at = std::size_t(y) * m_across.first.size() + std::size_t(x);
        return m_sum[at] / (double(m_across.total[std::size_t(x)]) * m_down.total[std::size_t(y)]);
    }

private:
    // The cells of `spans` that cover some of the samples [from, to).
    static std::pair<int, int> overlapping(const AreaSpans& spans, int from, int to) {
        const int cells = int(spans.first.size());
        int begin = 0;
        while (begin < cells && spans.first[std::size_t(begin)] + spans.count[std::size_t(begin)] <= from)
            ++begin;
        int end = begin;
        while (end < cells && spans.first[std::size_t(end)] < to)
            ++end;
        return {begin, end};
    }

    QSize m_plane;
    AreaSpans m_across;
    AreaSpans m_down;
    std::vector<double> m_sum;
};
