// Figures from many measurements: percentiles, medians, the distributions that
// scripts/bench plots, and the cells of the results table.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct Stats {
    double p50, p99, max;
};

Stats StatsOf(std::vector<double> v);
double Median(std::vector<double> v);

// How far chance alone moves the program's p99 over the reference's: the 5th
// and 95th percentile of that difference over resamplings of both, each drawn
// with replacement from the presses measured. Beside a busy loop on every
// processor the p99 of a few hundred presses is their few worst, and the same
// program measured twice differs by more than the tolerance.
struct Range {
    double low, high;
};
Range P99OverReferenceRange(const std::vector<double>& program, const std::vector<double>& reference);

// Each series' values in ascending order with the share of them up to each,
// as blocks that gnuplot's "index" picks.
void WriteDistributions(const char* path, const std::vector<std::pair<std::string, std::vector<double>>>& series);

template <class... Values>
std::string Text(const char* format, Values... values)
{
    char buffer[200];
    snprintf(buffer, sizeof(buffer), format, values...);
    return buffer;
}
