// The run's page: one HTML file, its picture drawn inline as SVG, with no
// script and nothing fetched from anywhere, so that it opens by double-click
// and can be attached whole. Above, the verdict; below it, each line's hold
// errors beside the reference presses', at the first hook and at the window,
// as the share of presses with at most each error.
#pragma once

#include <string>
#include <vector>

struct PageLine {
    std::string name;
    std::string verdict;  // of this line alone: "good", or what is wrong
    std::vector<double> atWindow, referenceAtWindow;  // hold errors, ms
    std::string windowGrade;  // "good", or what is wrong
    bool witnessed;  // the holds at the first hook were measured
    std::vector<double> atHook, referenceAtHook;
    std::string hookGrade;
};

// about: the run's lines of "what: value", as the report gives them.
void WritePage(const char* path, const std::string& about, const std::string& verdict,
               const std::vector<PageLine>& lines);
