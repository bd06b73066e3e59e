#include "page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "figures.h"

namespace {

// The picture's scale: every hold error from a microsecond to a tenth of a
// second, in decades; an error outside it is drawn at the axis's end.
const double kLeastMs = 0.001, kMostMs = 100;
const int kPanelWidth = 450, kPanelHeight = 290;
const int kPlotLeft = 60, kPlotTop = 34, kPlotWidth = 360, kPlotHeight = 180;
const char kProgramColour[] = "#1f4f9f";
const char kReferenceColour[] = "#e07b00";

std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    return escaped;
}

double XOf(int panelLeft, double ms)
{
    double decades = std::log10(std::min(std::max(ms, kLeastMs), kMostMs) / kLeastMs);
    return panelLeft + kPlotLeft + decades / std::log10(kMostMs / kLeastMs) * kPlotWidth;
}

double YOf(double share)
{
    return kPlotTop + (1 - share) * kPlotHeight;
}

// The share of presses with at most each error, as steps: up at each error
// from the share below it to its own.
std::string Steps(int panelLeft, std::vector<double> errors, const char* who, const char* colour)
{
    std::sort(errors.begin(), errors.end());
    std::string points;
    for (size_t i = 0; i < errors.size(); ++i) {
        double x = XOf(panelLeft, errors[i]);
        points += Text("%.2f,%.2f %.2f,%.2f ", x, YOf(static_cast<double>(i) / errors.size()), x,
                       YOf((i + 1.0) / errors.size()));
    }
    return Text("<polyline class=\"series\" data-who=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2.5\" points=\"",
                who, colour)
        + points + "\"/>\n";
}

std::string Figures(int panelLeft, int row, const std::vector<double>& errors, const char* who, const char* colour)
{
    double y = kPlotTop + kPlotHeight + 56 + 18 * row;
    std::string swatch = Text("<rect x=\"%d\" y=\"%.0f\" width=\"18\" height=\"4\" fill=\"%s\"/>", panelLeft + kPlotLeft,
                              y - 5, colour);
    Stats s = StatsOf(errors);
    std::string text = errors.empty() ? std::string(who) + ": no presses"
                                      : Text("%s: p50 %.3f, p99 %.3f, max %.3f ms", who, s.p50, s.p99, s.max);
    return swatch
        + Text("<text class=\"figures\" data-who=\"%s\" x=\"%d\" y=\"%.0f\">", who, panelLeft + kPlotLeft + 26, y)
        + text + "</text>\n";
}

std::string Panel(int panelLeft, const char* where, bool measured, const std::vector<double>& program,
                  const std::vector<double>& reference, const std::string& grade)
{
    std::string svg = Text("<g class=\"panel\" data-where=\"%s\">\n", where);
    svg += Text("<text class=\"title\" x=\"%d\" y=\"20\">at the %s: %s</text>\n", panelLeft + kPlotLeft,
                where, Escaped(measured ? grade : "not measured").c_str());
    svg += Text("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#ffffff\" stroke=\"#888888\"/>\n",
                panelLeft + kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight);
    if (!measured) {
        svg += Text("<text class=\"absent\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">measured only in a run with "
                    "the word witness</text>\n</g>\n",
                    panelLeft + kPlotLeft + kPlotWidth / 2, kPlotTop + kPlotHeight / 2);
        return svg;
    }
    for (double ms = kLeastMs; ms <= kMostMs * 1.001; ms *= 10) {
        double x = XOf(panelLeft, ms);
        svg += Text("<line x1=\"%.2f\" y1=\"%d\" x2=\"%.2f\" y2=\"%d\" stroke=\"#dddddd\"/>", x, kPlotTop, x,
                    kPlotTop + kPlotHeight);
        svg += Text("<text class=\"x-tick\" x=\"%.2f\" y=\"%d\" text-anchor=\"middle\">%g</text>\n", x,
                    kPlotTop + kPlotHeight + 16, ms);
    }
    svg += Text("<text class=\"x-label\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">hold error, ms</text>\n",
                panelLeft + kPlotLeft + kPlotWidth / 2, kPlotTop + kPlotHeight + 34);
    svg += Text("<text class=\"y-label\" transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">share of "
                "presses</text>\n",
                panelLeft + 18, kPlotTop + kPlotHeight / 2);
    for (double share : { 0.0, 0.5, 1.0 }) {
        double y = YOf(share);
        svg += Text("<line x1=\"%d\" y1=\"%.2f\" x2=\"%d\" y2=\"%.2f\" stroke=\"#dddddd\"/>", panelLeft + kPlotLeft, y,
                    panelLeft + kPlotLeft + kPlotWidth, y);
        svg += Text("<text class=\"y-tick\" x=\"%d\" y=\"%.2f\" text-anchor=\"end\" dominant-baseline=\"middle\">%g"
                    "</text>\n",
                    panelLeft + kPlotLeft - 6, y, share);
    }
    svg += Steps(panelLeft, reference, "reference", kReferenceColour);
    svg += Steps(panelLeft, program, "Quorvel", kProgramColour);
    svg += Figures(panelLeft, 0, program, "Quorvel", kProgramColour);
    svg += Figures(panelLeft, 1, reference, "reference", kReferenceColour);
    return svg + "</g>\n";
}

}  // namespace

void WritePage(const char* path, const std::string& about, const std::string& verdict,
               const std::vector<PageLine>& lines)
{
    FILE* file = fopen(path, "w");
    if (file == nullptr)
        return;
    bool good = verdict == "good";
    fprintf(file,
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            // Nothing from anywhere: the page is whole in itself.
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
            "<title>Quorvel benchmark</title>\n<style>\n"
            "body { margin: 0; font-family: sans-serif; color: #222222; background: #ffffff; }\n"
            ".verdict { margin: 0; padding: 18px 24px; min-height: 28px; font-size: 22px; color: #ffffff; }\n"
            ".good { background: #2e7d32; }\n.not-good { background: #c62828; }\n"
            "main { padding: 8px 24px; }\npre { font-size: 13px; }\nh2 { font-size: 18px; margin: 18px 0 4px 0; }\n"
            "h2 span { font-weight: normal; font-size: 15px; }\n"
            "svg text { font-size: 13px; fill: #222222; }\n"
            "</style>\n</head>\n<body>\n");
    fprintf(file, "<h1 class=\"verdict %s\">verdict: %s</h1>\n<main>\n", good ? "good" : "not-good",
            Escaped(verdict).c_str());
    fprintf(file, "<p>The share of presses whose hold was off by at most so much (log scale), for Quorvel and for "
                  "the benchmark's reference presses of the same run, under the same load: the further left and the "
                  "steeper, the better.</p>\n<pre>%s</pre>\n",
            Escaped(about).c_str());
    for (const PageLine& line : lines) {
        fprintf(file, "<h2>%s <span class=\"line-verdict\">%s</span></h2>\n", Escaped(line.name).c_str(),
                Escaped(line.verdict).c_str());
        fprintf(file,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"holds\" data-line=\"%s\" width=\"%d\" "
                "height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                Escaped(line.name).c_str(), 2 * kPanelWidth, kPanelHeight, 2 * kPanelWidth, kPanelHeight);
        fputs(Panel(0, "first hook", line.witnessed, line.atHook, line.referenceAtHook, line.hookGrade).c_str(),
              file);
        fputs(Panel(kPanelWidth, "window", true, line.atWindow, line.referenceAtWindow, line.windowGrade).c_str(),
              file);
        fputs("</svg>\n", file);
    }
    fputs("</main>\n</body>\n</html>\n", file);
    fclose(file);
}
