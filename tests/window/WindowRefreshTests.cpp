#include "EditorProbe.h"
#include "MessagePump.h"
#include "MeterProbes.h"
#include "editor/MeterTicks.h"
#include "X11HostEnvironment.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
// No window manager runs on the test display; see X11HostEnvironment.
const auto* const x11 = testing::AddGlobalTestEnvironment (new X11HostEnvironment);

// Long enough for a window with nothing to draw to stop its frames
// altogether: it keeps its paint image for 3 s after the last paint.
constexpr int longIdleMs = 3500;

void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    ostrel::test::dispatchMessagesUntil ([end] { return juce::Time::getMillisecondCounter() >= end; },
                                         milliseconds + 1000);
}

/** Runs the message loop for this long and counts the times it woke with
    something to do. */
int wakeUpsDuring (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    int wakeUps = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (juce::detail::dispatchNextMessageOnSystemQueue (true))
            ++wakeUps;
        else
            juce::Thread::sleep (1);
    }

    return wakeUps;
}

/** The editor alone in a window of its own, as the app shows it. */
struct ShownEditor
{
    ShownEditor()
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    juce::uint64 framesPainted() const { return editor.getPeer()->getNumFramesPainted(); }

    /** Runs the message loop until no frame has been painted for quietMs
        (a loaded machine may take longer over the first paints); false if
        that does not happen within timeoutMs. */
    bool waitUntilAtRest (int quietMs, int timeoutMs)
    {
        auto frames = framesPainted();
        auto lastChange = juce::Time::getMillisecondCounter();

        return ostrel::test::dispatchMessagesUntil (
            [&]
            {
                const auto now = juce::Time::getMillisecondCounter();

                if (std::exchange (frames, framesPainted()) != frames)
                    lastChange = now;

                return now - lastChange >= (juce::uint32) quietMs;
            },
            timeoutMs);
    }

    bool waitForAFrame (int timeoutMs)
    {
        const auto before = framesPainted();
        return ostrel::test::dispatchMessagesUntil ([&] { return framesPainted() > before; }, timeoutMs);
    }

    OstrelCompressorAudioProcessor processor;
    OstrelCompressorAudioProcessorEditor editor { processor };
    EditorProbe probe { editor };
};
} // namespace

TEST (WindowRefresh, AnEditorAtRestPaintsNothingAndWakesOnlyForTheMeterTicks)
{
    ShownEditor shown;
    ASSERT_TRUE (shown.waitForAFrame (5000));
    ASSERT_TRUE (shown.waitUntilAtRest (300, 5000));

    // Still within the time the window keeps its paint image after the last
    // paint, when its frame timer has nothing to do but wait for that.
    const auto before = shown.framesPainted();
    const int wakeUps = wakeUpsDuring (2000);
    EXPECT_EQ (shown.framesPainted(), before);

    // 61 ticks of the meters in 2 s and a few of the parameter tree's flush;
    // the window's frames, at 100 Hz on this display, would add 200.
    EXPECT_LT (wakeUps, 90);
}

TEST (WindowRefresh, TheMetersFollowTheAudioAfterTheWindowWentIdle)
{
    ShownEditor shown;
    ASSERT_TRUE (shown.waitForAFrame (5000));
    auto& inMeter = dynamic_cast<LcdMeter&> (shown.probe.component ("inMeter"));

    // A short pause, while the window still keeps its paint image, and a long
    // one, after which its frames have stopped.
    for (const auto& [idleMs, level] : { std::pair { 300, -30.0f }, std::pair { longIdleMs, -10.0f } })
    {
        runMessagesFor (idleMs);
        shown.processor.inputLevelLeftDb = level;

        // Within a few ticks, not after the window's next idle timeout.
        EXPECT_TRUE (shown.waitForAFrame (1000)) << "after " << idleMs << " ms";
        EXPECT_TRUE (ostrel::test::dispatchMessagesUntil ([&] { return juce::exactlyEqual (LcdMeterProbe::left (inMeter).shown, level); },
                                                          1000))
            << "after " << idleMs << " ms";
    }
}

TEST (MeterTicks, TicksAMeterInAWindowEvery33MillisecondsAndOneOutsideNever)
{
    juce::Component inWindow, outside;
    int inWindowTicks = 0, outsideTicks = 0;
    MeterTicks inWindowMeter { inWindow, [&] { ++inWindowTicks; } };
    MeterTicks outsideMeter { outside, [&] { ++outsideTicks; } };

    inWindow.setSize (40, 40);
    inWindow.addToDesktop (0);
    inWindow.setVisible (true);
    ostrel::test::dispatchMessagesUntil ([&] { return inWindowTicks > 0; }, 5000);

    const int before = inWindowTicks;
    runMessagesFor (2000);
    const int ticks = inWindowTicks - before;

    // 60.6 ticks in 2 s; a busy machine may delay some, never add any.
    EXPECT_LE (ticks, 62);
    EXPECT_GE (ticks, 30);
    EXPECT_EQ (outsideTicks, 0);
}
