#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <optional>

namespace ostrel::lv2
{
/** Keeps the framework's message thread for plug-ins running while it lives:
    one thread for every instance in the process, which runs the processor's
    timers and the parameters' announcements. */
class MessageThread
{
public:
    MessageThread();
    ~MessageThread();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

/** While it lives, the host's UI thread is the message thread (the framework's
    own one stops); the host gives it time through dispatchPending(). */
class HostDrivenMessageLoop
{
public:
    HostDrivenMessageLoop();
    ~HostDrivenMessageLoop();

    void dispatchPending();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

/** True when this thread holds the message manager lock or is the message
    thread. */
bool holdsMessageThreadLock();

/** The message manager lock, unless this thread holds it already (a host's UI
    thread runs the message loop while a UI is open): taken there, the
    framework's lock would leave its own mutex locked when it goes. */
std::optional<juce::MessageManagerLock> lockMessageThread();
} // namespace ostrel::lv2
