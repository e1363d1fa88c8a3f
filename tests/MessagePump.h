#pragma once

#include <juce_events/juce_events.h>

// The framework dispatches one pending message with this function; its own
// Linux plug-in message thread declares it the same way. Tests use it to run
// the message loop in small steps without modal loops.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace ostrel::test
{
/** Dispatches messages on this (the message) thread until done() is true or
    timeoutMs have passed; returns done(). */
template <typename Condition>
bool dispatchMessagesUntil (Condition done, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Dispatches whatever is pending now. */
inline void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace ostrel::test
