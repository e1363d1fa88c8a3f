/*
 * Checks how two level displays move by calling their timer callbacks by hand, so that time passes
 * in counted ticks. Levels go in through atomics: the fixture's own pair for the LcdMeter, the
 * processor's gainReductionDb for the needle. A tick moves the displayed state towards them, and
 * the probes read that state back, so a new level shows only after a tick.
 */
#include "MeterProbes.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace
{
struct LcdMeterTest : ::testing::Test
{
    // Declared before meter, which is built from them and reads them again at later ticks.
    std::atomic<float> left { -60.0f }, right { -60.0f };
    LcdMeter meter { "IN", left, right };

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            meter.timerCallback();
    }

    LcdMeterProbe::Channel leftChannel() const { return LcdMeterProbe::left (meter); }
};

TEST_F (LcdMeterTest, StartsAtTheFloorWithNoPeakAndDarkLamps)
{
    for (const auto& channel : { LcdMeterProbe::left (meter), LcdMeterProbe::right (meter) })
    {
        EXPECT_EQ (channel.shown, -60.0f);
        EXPECT_EQ (channel.peak, -60.0f);
        EXPECT_EQ (channel.clip, 0);
    }
}

TEST_F (LcdMeterTest, RisesAtOnceFallsAtFourteenTenthsPerTickAndHoldsThePeak)
{
    left = -6.0f;
    tick();
    EXPECT_EQ (leftChannel().shown, -6.0f);
    EXPECT_EQ (leftChannel().peak, -6.0f);

    left = -60.0f;

    // 80 ticks take both to the floor: the level falls 54 dB in 39 ticks, the peak is there at
    // tick 71 (44 held, 27 falling).
    for (int t = 1; t <= 80; ++t)
    {
        tick();
        const float expectedShown = std::max (-6.0f - 1.4f * (float) t, -60.0f);
        // Held for 44 ticks, then 2 dB per tick from the 45th on.
        const float expectedPeak = t <= 44 ? -6.0f : std::max (-6.0f - 2.0f * (float) (t - 44), -60.0f);
        ASSERT_NEAR (leftChannel().shown, expectedShown, 1.0e-3f) << "tick " << t;
        ASSERT_NEAR (leftChannel().peak, expectedPeak, 1.0e-3f) << "tick " << t;
    }

    EXPECT_EQ (LcdMeterProbe::right (meter).shown, -60.0f); // the channels are independent
}

TEST_F (LcdMeterTest, ANewPeakRestartsTheHold)
{
    left = -12.0f;
    tick();
    left = -40.0f;
    // 30 of the 44 held ticks pass before the louder peak; without a restart, the peak would start
    // to fall during the 44 ticks that follow it.
    tick (30);
    left = -10.0f;
    tick();
    left = -40.0f;
    tick (44);
    EXPECT_EQ (leftChannel().peak, -10.0f);
    tick();
    EXPECT_NEAR (leftChannel().peak, -12.0f, 1.0e-4f);
}

TEST_F (LcdMeterTest, ClipLampLightsAboveMinusFifteenHundredthsAndStaysNinetyTicks)
{
    struct Case
    {
        float level;
        bool clips;
    };

    // The threshold itself does not light the lamp. Each case has a fresh meter, so no lamp stays
    // lit from the case before.
    for (const auto& c : { Case { -0.15f, false }, Case { -0.14f, true }, Case { 3.0f, true } })
    {
        std::atomic<float> l { c.level }, r { -60.0f };
        LcdMeter m ("OUT", l, r);
        m.timerCallback();
        EXPECT_EQ (LcdMeterProbe::left (m).clip > 0, c.clips) << c.level;
        EXPECT_EQ (LcdMeterProbe::right (m).clip, 0) << c.level;
    }

    left = -0.1f;
    tick();
    left = -20.0f;
    // The tick that lit the lamp is not counted: it is still lit after 89 more and goes out with
    // the 90th.
    tick (89);
    EXPECT_GT (leftChannel().clip, 0);
    tick();
    EXPECT_EQ (leftChannel().clip, 0);
}

// The event is handed straight to mouseDown, so the component needs no window.
juce::MouseEvent clickOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> where { 5.0f, 5.0f };
    return { juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, where, now, 1, false };
}

TEST_F (LcdMeterTest, AClickClearsBothClipLampsAndNothingElse)
{
    left = 0.0f;
    right = 0.0f;
    tick();
    // One tick at a lower level sets shown (-1.4) apart from peak (0) while the lamps are still
    // lit, so a click that reset either would be noticed.
    left = -10.0f;
    right = -10.0f;
    tick();
    const auto before = leftChannel();

    meter.mouseDown (clickOn (meter));

    EXPECT_EQ (leftChannel().clip, 0);
    EXPECT_EQ (LcdMeterProbe::right (meter).clip, 0);
    EXPECT_EQ (leftChannel().shown, before.shown);
    EXPECT_EQ (leftChannel().peak, before.peak);

    bool clicks = false, childClicks = false;
    meter.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);
}

//==============================================================================
struct GrVuMeterTest : ::testing::Test
{
    // Declared before meter, which is built from it.
    OstrelCompressorAudioProcessor processor;
    GrVuMeter meter { processor };

    void feed (float reductionDb, int ticks = 1)
    {
        processor.gainReductionDb = reductionDb;

        for (int i = 0; i < ticks; ++i)
            meter.timerCallback();
    }

    float shown() const { return GrVuMeterProbe::shown (meter); }
};

TEST_F (GrVuMeterTest, RisesFiftyFivePercentAndFallsTwelvePercentOfTheWayPerTick)
{
    EXPECT_EQ (shown(), 0.0f);

    // Each tick covers a share of the remaining distance: 0.55 * 10 = 5.5, then 5.5 + 0.55 * 4.5 =
    // 7.975. Falling from 10 to 0 leaves 88 % each time: 8.8, then 7.744.
    feed (10.0f);
    EXPECT_NEAR (shown(), 5.5f, 1.0e-5f);
    feed (10.0f);
    EXPECT_NEAR (shown(), 7.975f, 1.0e-5f);

    feed (10.0f, 40);
    EXPECT_NEAR (shown(), 10.0f, 1.0e-4f);

    feed (0.0f);
    EXPECT_NEAR (shown(), 8.8f, 1.0e-4f);
    feed (0.0f);
    EXPECT_NEAR (shown(), 7.744f, 1.0e-4f);
}

TEST_F (GrVuMeterTest, MapsReductionToNeedleAnglesOnASquareRootScale)
{
    struct Case
    {
        float reductionDb, degrees;
    };

    // The angles follow 48 - 96 * sqrt (dB / 24), with the reduction held to 0 to 24 dB: 6 dB
    // gives sqrt (0.25) = 0.5 and so 0 degrees, while 40 and -5 land on the end stops.
    const Case cases[] {
        { 0.0f, 48.0f }, { 3.0f, 14.0589f }, { 6.0f, 0.0f }, { 12.0f, -19.8823f }, { 20.0f, -39.6356f },
        { 24.0f, -48.0f }, { 40.0f, -48.0f }, { -5.0f, 48.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (juce::radiansToDegrees (GrVuMeter::angleForReduction (c.reductionDb)), c.degrees, 1.0e-3f)
            << c.reductionDb << " dB";
}

TEST_F (GrVuMeterTest, TakesNoClicks)
{
    bool clicks = true, childClicks = true;
    meter.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // Given a size so that the point lies inside the meter, and the miss cannot come from empty
    // bounds.
    meter.setBounds (0, 0, 100, 100);
    EXPECT_FALSE (meter.hitTest (50, 50));
}
} // namespace
