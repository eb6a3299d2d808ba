#pragma once
// The weights of an average over the area of each cell of a smaller (or larger) grid of pixels
// laid over a picture's: how pictures are scaled down when they are decoded.

#include <algorithm>
#include <cmath>
#include <cstddef>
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
