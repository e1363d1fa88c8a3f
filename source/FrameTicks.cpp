#include "FrameTicks.h"

namespace
{
// Frame times wobble; a frame this early still counts as on time.
constexpr double slackSeconds = 0.002;
} // namespace

FrameTicks::FrameTicks (juce::Component& meter, std::function<void()> t)
    : tick (std::move (t)),
      frames (&meter, [this] (double seconds)
              {
                  if (frameAt (seconds))
                      tick();
              })
{
}

bool FrameTicks::frameAt (double seconds)
{
    // The first frame, or the first after a pause (the window was hidden):
    // one tick now rather than a burst to catch up.
    if (! started || seconds - nextTick > periodSeconds)
    {
        started = true;
        nextTick = seconds + periodSeconds;
        return true;
    }

    if (seconds + slackSeconds < nextTick)
        return false;

    // From the planned time, not the frame's, so the ticks keep a 33 ms
    // average at any frame rate.
    nextTick += periodSeconds;
    return true;
}
