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
