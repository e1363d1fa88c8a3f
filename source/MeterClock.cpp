/*
 * Runs its timer only while clients are registered: the first one added starts it and the last one
 * removed stops it. A Subscription does both through its own lifetime.
 */
#include "MeterClock.h"

MeterClock::Subscription::Subscription (Client& c) : client (c)
{
    clock->add (client);
}

MeterClock::Subscription::~Subscription()
{
    clock->remove (client);
}

MeterClock::MeterClock() = default;

MeterClock::~MeterClock() = default;

void MeterClock::add (Client& client)
{
    clients.add (&client);

    if (! isTimerRunning())
        startTimer (periodMs);
}

void MeterClock::remove (Client& client)
{
    clients.remove (&client);

    if (clients.isEmpty())
        stopTimer();
}

void MeterClock::timerCallback()
{
    clients.call ([] (Client& client) { client.timerCallback(); });
}
