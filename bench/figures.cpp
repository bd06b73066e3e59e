#include "figures.h"

#include <algorithm>
#include <cmath>
#include <random>

Stats StatsOf(std::vector<double> v)
{
    if (v.empty())
        return { 0, 0, 0 };
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * v.size())) - 1)]; };
    return { at(0.50), at(0.99), v.back() };
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Range P99OverReferenceRange(const std::vector<double>& program, const std::vector<double>& reference)
{
    if (program.empty() || reference.empty())
        return { 0, 0 };
    const int kResamplings = 2000;
    // A fixed seed: the same presses always give the same range.
    std::mt19937 random(1);
    auto resampledP99 = [&](const std::vector<double>& v) {
        std::uniform_int_distribution<size_t> pick(0, v.size() - 1);
        std::vector<double> resampled(v.size());
        for (double& x : resampled)
            x = v[pick(random)];
        return StatsOf(resampled).p99;
    };
    std::vector<double> differences(kResamplings);
    for (double& d : differences)
        d = resampledP99(program) - resampledP99(reference);
    std::sort(differences.begin(), differences.end());
    return { differences[kResamplings / 20], differences[kResamplings - 1 - kResamplings / 20] };
}

void WriteDistributions(const char* path, const std::vector<std::pair<std::string, std::vector<double>>>& series)
{
    FILE* file = fopen(path, "w");
    if (file == nullptr)
        return;
    for (const auto& s : series) {
        std::vector<double> v = s.second;
        std::sort(v.begin(), v.end());
        fprintf(file, "# %s\n", s.first.c_str());
        for (size_t i = 0; i < v.size(); ++i)
            fprintf(file, "%.4f %.4f\n", std::max(v[i], 0.001), (i + 1.0) / v.size());
        fprintf(file, "\n\n");
    }
    fclose(file);
}
