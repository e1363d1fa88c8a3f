#pragma once

#include <cstdio>

namespace ostrel::render
{
/** A one-line progress bar redrawn in place on a terminal's standard error.
    It stays silent when standard error is not a terminal (a log file or a
    pipe would only collect carriage returns) and for short files, which
    finish before a bar could be read. */
class ProgressBar
{
public:
    explicit ProgressBar (double audioSeconds);
    ~ProgressBar();

    /** fraction runs from 0 to 1; the bar is redrawn only when it moves. */
    void update (double fraction);

private:
    static constexpr double shortestShownSeconds = 10.0;
    static constexpr int width = 40;

    bool visible = false;
    int shownPercent = -1;
};
} // namespace ostrel::render
