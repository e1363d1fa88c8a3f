#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Calls a meter's tick every 33 ms on average, on the frames of the display
    the meter is shown on. The window's own frame callbacks wake the message
    thread anyway, so the meters need no timer, and no wake-up, of their own;
    while the meter is not on screen it does not tick. */
class FrameTicks
{
public:
    static constexpr double periodSeconds = 0.033;

    FrameTicks (juce::Component& meter, std::function<void()> tick);

    /** Whether the frame at this time, in seconds, brings a tick. */
    bool frameAt (double seconds);

private:
    std::function<void()> tick;
    double nextTick = 0.0;
    bool started = false;
    juce::VBlankAttachment frames;
};
