#pragma once
// The spread of a benchmark's samples: the median, the 90th percentile, the largest and the mean
// (a quantile q is the sorted sample at index q * count, the last one at most).

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qm::bench {

struct Spread {
    double p50 = 0;
    double p90 = 0;
    double max = 0;
    double mean = 0;
};

// All zero for no samples.
inline Spread spread(std::vector<double> values) {
    if (values.empty())
        return {};
    std::ranges::sort(values);
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
    };
    double sum = 0;
    for (const double v : values)
        sum += v;
    return {at(0.5), at(0.9), values.back(), sum / static_cast<double>(values.size())};
}

}  // namespace qm::bench
