#include "ProgressBar.h"

#include <algorithm>
#include <string>
#include <unistd.h>

namespace ostrel::render
{
ProgressBar::ProgressBar (double audioSeconds)
    : visible (audioSeconds >= shortestShownSeconds && isatty (STDERR_FILENO) == 1)
{
}

ProgressBar::~ProgressBar()
{
    // Wipe the bar so that the summary or an error starts on a clean line.
    if (visible && shownPercent >= 0)
        std::fprintf (stderr, "\r%*s\r", width + 8, "");
}

void ProgressBar::update (double fraction)
{
    const auto percent = (int) (100.0 * std::clamp (fraction, 0.0, 1.0));

    if (! visible || percent == shownPercent)
        return;

    shownPercent = percent;
    const auto filled = (std::size_t) (percent * width / 100);
    const auto bar = std::string (filled, '#') + std::string ((std::size_t) width - filled, '-');
    std::fprintf (stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush (stderr);
}
} // namespace ostrel::render
