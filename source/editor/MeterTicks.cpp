#include "MeterTicks.h"

/** The one timer behind every meter's ticks; it runs while any meter exists. */
class MeterTicks::Clock : private juce::Timer
{
public:
    Clock() { startTimer (periodMs); }
    ~Clock() override { stopTimer(); }

    void add (MeterTicks& ticks) { meters.add (&ticks); }
    void remove (MeterTicks& ticks) { meters.remove (&ticks); }

private:
    void timerCallback() override
    {
        meters.call ([] (MeterTicks& ticks) { ticks.clockTicked(); });
    }

    juce::ListenerList<MeterTicks> meters;
};

MeterTicks::MeterTicks (juce::Component& m, std::function<void()> t)
    : meter (m), tick (std::move (t))
{
    clock->add (*this);
}

MeterTicks::~MeterTicks()
{
    clock->remove (*this);
}

void MeterTicks::clockTicked()
{
    // Only a meter in a window has anything to show. (Whether the window is
    // minimised would take a round trip to the X server on every tick.)
    if (meter.getPeer() != nullptr)
        tick();
}
