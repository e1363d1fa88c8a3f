/*
 * Checks the parameters a host sees, their order, ranges, defaults, mapping and texts, against one
 * table of expected rows. The fixture looks parameters up by id; normalised values from 0 to 1 go
 * in through the parameter object, and plain values come back from the value tree's raw store. A
 * test that sets a plain value therefore converts it first, and what it reads back has been
 * through the range's limits and step. No audio is processed, and the processor is not prepared
 * for playback here.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// What a host sees of each parameter, in host index order.
struct ParameterRow
{
    const char* id;
    const char* name;
    bool isSwitch;
    float minimum, maximum, step, skew;
    float defaultValue;
    float defaultNormalised;
    float plainAtHalfTravel;
};

// The last two columns follow from the range. For ratio, the default 1.5 normalises to ((1.5 - 1)
// / 19) ^ 0.4 = 0.2334, and half travel gives 1 + 19 * 0.5 ^ (1 / 0.4) = 4.36, which the 0.1 step
// turns into 4.4. A switch at 0.5 rounds up to 1. Whoever changes a range, skew or default must
// work both out again.
constexpr ParameterRow parameterTable[] {
    { "input",       "Input",        false, -24.0f,   24.0f, 0.1f,  1.0f,    0.0f, 0.5f,    0.0f },
    { "threshold",   "Threshold",    false, -48.0f,    0.0f, 0.1f,  1.0f,    0.0f, 1.0f,  -24.0f },
    { "ratio",       "Ratio",        false,   1.0f,   20.0f, 0.1f,  0.4f,    1.5f, 0.2334f,  4.4f },
    { "attack",      "Attack",       false,  0.05f,  100.0f, 0.01f, 0.35f,   8.0f, 0.4123f, 13.84f },
    { "release",     "Release",      false,  30.0f, 1500.0f, 1.0f,  0.4f,  200.0f, 0.4219f, 290.0f },
    { "autorelease", "Auto Release", true,    0.0f,    1.0f, 1.0f,  1.0f,    1.0f, 1.0f,    1.0f },
    { "mojo",        "Mojo",         false,   0.0f,  100.0f, 1.0f,  1.0f,    0.0f, 0.0f,   50.0f },
    { "mojoon",      "Mojo On",      true,    0.0f,    1.0f, 1.0f,  1.0f,    1.0f, 1.0f,    1.0f },
    { "mix",         "Mix",          false,   0.0f,  100.0f, 1.0f,  1.0f,  100.0f, 1.0f,   50.0f },
    { "output",      "Output",       false, -24.0f,   24.0f, 0.1f,  1.0f,    0.0f, 0.5f,    0.0f },
    { "autogain",    "Auto Gain",    true,    0.0f,    1.0f, 1.0f,  1.0f,    1.0f, 1.0f,    1.0f },
    { "bypass",      "Bypass",       true,    0.0f,    1.0f, 1.0f,  1.0f,    0.0f, 0.0f,    1.0f },
};

class ParameterTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // The text a host shows after setting the parameter to a plain value.
    juce::String textAt (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        // The host interface takes normalised values, so the plain value is converted first. The
        // text then describes the stored value, after limits and step.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        return p.getCurrentValueAsText();
    }

    float plainValue (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // GoogleTest builds a new fixture for each test, so values set in one test do not reach the
    // next.
    OstrelCompressorAudioProcessor processor;
};

TEST_F (ParameterTest, TableInHostOrder)
{
    const auto& parameters = processor.getParameters();
    // This has to be fatal: the loop below indexes the table with the processor's count, and a
    // surplus parameter would read past the last row.
    ASSERT_EQ (parameters.size(), (int) std::size (parameterTable));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE (row.id);

        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getLabel(), "");
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // The table rounds normalised defaults to four decimals, hence the tolerance. The next
        // check converts the exact default back, so it can demand the plain value.
        EXPECT_NEAR (withId->getDefaultValue(), row.defaultNormalised, 1.0e-4f);
        EXPECT_FLOAT_EQ (withId->convertFrom0to1 (withId->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (plainValue (row.id), row.defaultValue);

        if (row.isSwitch)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr);
            continue;
        }

        auto* continuous = dynamic_cast<juce::AudioParameterFloat*> (withId);
        ASSERT_NE (continuous, nullptr);
        const auto& range = continuous->range;
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_EQ (range.interval, row.step);
        EXPECT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
    }
}

TEST_F (ParameterTest, ProcessorReportsBypassSwitch)
{
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("bypass"));
}

TEST_F (ParameterTest, HalfTravelLandsOnStepGrid)
{
    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);
        parameter (row.id).setValueNotifyingHost (0.5f);
        const auto value = plainValue (row.id);
        EXPECT_NEAR (value, row.plainAtHalfTravel, 1.0e-4f);

        // Steps count from the minimum, not from zero: attack's 13.84 is (13.84 - 0.05) / 0.01 =
        // 1379 steps.
        const auto steps = (value - row.minimum) / row.step;
        EXPECT_NEAR (steps, std::round (steps), 1.0e-3f);
    }
}

TEST_F (ParameterTest, NormalisedMappingFollowsSkewOverWholeRange)
{
    for (const auto& row : parameterTable)
    {
        if (row.isSwitch)
            continue;

        SCOPED_TRACE (row.id);
        auto& p = parameter (row.id);

        for (const auto normalised : { 0.1f, 0.3f, 0.7f, 0.9f })
        {
            // The curve before snapping. Snapping moves a value by at most half a step, which sets
            // the tolerance: ratio at 0.1 gives 1.06, snaps to 1.1 and is 0.04 away, within 0.05.
            const auto unsnapped = row.minimum + (row.maximum - row.minimum) * std::pow (normalised, 1.0f / row.skew);
            EXPECT_NEAR (p.convertFrom0to1 (normalised), unsnapped, row.step * 0.5f + 1.0e-4f);
        }

        EXPECT_FLOAT_EQ (p.convertFrom0to1 (0.0f), row.minimum);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (1.0f), row.maximum);
    }
}

struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

TEST_F (ParameterTest, ValueTexts)
{
    // The attack values 9.99 and 10.0 are neighbours on the 0.01 grid, so they pin down where the
    // format changes. 13.84 shows that whole milliseconds are rounded for display only.
    constexpr TextCase cases[] {
        // decibel
        { "threshold", -48.0f, "-48.0 dB" }, { "threshold", 0.0f, "0.0 dB" },
        { "input", -12.5f, "-12.5 dB" },     { "output", 24.0f, "24.0 dB" },
        // ratio
        { "ratio", 1.0f, "1.0:1" }, { "ratio", 1.5f, "1.5:1" }, { "ratio", 20.0f, "20.0:1" },
        // time: two decimals below 10 ms, whole milliseconds from 10 ms on
        { "attack", 0.05f, "0.05 ms" }, { "attack", 8.0f, "8.00 ms" }, { "attack", 9.99f, "9.99 ms" },
        { "attack", 10.0f, "10 ms" },   { "attack", 13.84f, "14 ms" }, { "attack", 100.0f, "100 ms" },
        { "release", 30.0f, "30 ms" },  { "release", 200.0f, "200 ms" }, { "release", 1500.0f, "1500 ms" },
        // percent
        { "mojo", 0.0f, "0 %" }, { "mix", 100.0f, "100 %" }, { "mix", 35.0f, "35 %" },
        // switches keep the framework's words
        { "autorelease", 0.0f, "Off" }, { "bypass", 1.0f, "On" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textAt (c.id, c.value), c.text) << c.id << " at " << c.value;
}

TEST_F (ParameterTest, TextIgnoresMaximumLength)
{
    auto& ratio = parameter ("ratio");
    // The limit of 2 is shorter than the six characters expected: the text must come back whole,
    // not cut.
    EXPECT_EQ (ratio.getText (ratio.convertTo0to1 (20.0f), 2), "20.0:1");
    auto& attack = parameter ("attack");
    EXPECT_EQ (attack.getText (attack.convertTo0to1 (9.99f), 3), "9.99 ms");
}

TEST_F (ParameterTest, TypedTextTakesLeadingNumber)
{
    auto& threshold = parameter ("threshold");
    // Text converts to a normalised value, here (-6 + 48) / 48 = 0.875, so it is mapped back
    // before comparing. The unit may be left out.
    EXPECT_FLOAT_EQ (threshold.convertFrom0to1 (threshold.getValueForText ("-6 dB")), -6.0f);
    EXPECT_FLOAT_EQ (threshold.convertFrom0to1 (threshold.getValueForText ("-6")), -6.0f);

    auto& attack = parameter ("attack");
    EXPECT_NEAR (attack.convertFrom0to1 (attack.getValueForText ("13.84 ms")), 13.84f, 1.0e-4f);
}

TEST_F (ParameterTest, PlainValuesOutsideRangeAreClamped)
{
    // 50 lies above ratio's maximum and 0 below attack's minimum; each must be stored as the
    // nearer end of its range.
    parameter ("ratio").setValueNotifyingHost (parameter ("ratio").convertTo0to1 (50.0f));
    EXPECT_FLOAT_EQ (plainValue ("ratio"), 20.0f);
    parameter ("attack").setValueNotifyingHost (parameter ("attack").convertTo0to1 (0.0f));
    EXPECT_FLOAT_EQ (plainValue ("attack"), 0.05f);
}
} // namespace
