#pragma once

#include <juce_events/juce_events.h>
#include <juce_core/juce_core.h>

/** The one 33 ms clock that every meter in the process ticks on. Each timer
    of its own would cost the framework's timer thread a wake-up and the
    message thread a message per period; sharing one, the three meters of an
    editor, or of forty editors in a session, cost one. Meters reach it
    through a juce::SharedResourcePointer. */
class MeterClock : private juce::Timer
{
public:
    static constexpr int periodMs = 33;

    /** What the clock ticks: a meter's ballistics and repaint. */
    class Client
    {
    public:
        virtual ~Client() = default;
        virtual void timerCallback() = 0;
    };

    /** Ticks a client from the shared clock for as long as it lives. */
    class Subscription
    {
    public:
        explicit Subscription (Client&);
        ~Subscription();

    private:
        juce::SharedResourcePointer<MeterClock> clock;
        Client& client;

        JUCE_DECLARE_NON_COPYABLE (Subscription)
    };

    MeterClock();
    ~MeterClock() override;

    void add (Client&);
    void remove (Client&);

private:
    void timerCallback() override;

    juce::ListenerList<Client> clients;

    JUCE_DECLARE_NON_COPYABLE (MeterClock)
};
