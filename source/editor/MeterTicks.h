#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Calls a meter's tick every 33 ms while the meter is in a window. All meters
    in the process share one timer: however many editors are open, their
    meters wake the message thread thirty times a second between them, and
    the window's frames stop while nothing moves. */
class MeterTicks
{
public:
    static constexpr int periodMs = 33;

    MeterTicks (juce::Component& meter, std::function<void()> tick);
    ~MeterTicks();

private:
    class Clock;

    void clockTicked();

    juce::Component& meter;
    std::function<void()> tick;
    juce::SharedResourcePointer<Clock> clock;

    JUCE_DECLARE_NON_COPYABLE (MeterTicks)
};
