/*
 * Checks the editor's geometry, stacking, hit-testing and knob setup against fixed expectations.
 * Each test gets a fresh processor and editor from the fixture, resizes the editor where needed
 * and reads its children through EditorProbe. Plain setSize drives the layout tables directly,
 * while the constrainer test goes through setBoundsConstrained, which corrects the request first.
 * The expected numbers are whole pixels after rounding, so a changed proportion in the layout
 * means new table entries for every size listed.
 */
#include "EditorProbe.h"

#include <gtest/gtest.h>

namespace
{
struct BoundsCase
{
    int width, height;
    const char* component;
    juce::Rectangle<int> expected;
};

// Each edge and extent is a fraction of the editor's size, rounded on its own. For outMeter, x is
// 0.901 and the width 0.052 of the editor's width: 864.96 and 49.92 give 865 and 50 at 960, while
// 648.72 and 37.44 give 649 and 37 at 720.
const BoundsCase boundsCases[] {
    { 960, 645, "grMeter", { 350, 113, 261, 261 } },
    { 960, 645, "inMeter", { 45, 87, 50, 306 } },
    { 960, 645, "outMeter", { 865, 87, 50, 306 } },
    { 960, 645, "autoRelease", { 511, 586, 81, 20 } },
    { 960, 645, "mojoOn", { 681, 580, 32, 32 } },
    { 960, 645, "presetBox", { 87, 24, 148, 30 } },
    { 960, 645, "bypass", { 817, 586, 55, 20 } },
    { 960, 645, "autoGain", { 701, 341, 81, 20 } },
    { 960, 645, "input.slider", { 164, 193, 110, 110 } },
    { 960, 645, "input.label", { 144, 305, 149, 20 } },
    { 960, 645, "output.slider", { 686, 193, 110, 110 } },
    { 960, 645, "output.label", { 667, 305, 149, 20 } },
    { 960, 645, "threshold.slider", { 60, 424, 101, 101 } },
    { 960, 645, "threshold.label", { 42, 525, 136, 18 } },
    { 960, 645, "ratio.slider", { 207, 424, 101, 101 } },
    { 960, 645, "ratio.label", { 189, 525, 136, 18 } },
    { 960, 645, "attack.slider", { 354, 424, 101, 101 } },
    { 960, 645, "attack.label", { 336, 525, 136, 18 } },
    { 960, 645, "release.slider", { 501, 424, 101, 101 } },
    { 960, 645, "release.label", { 483, 525, 136, 18 } },
    { 960, 645, "mojo.slider", { 648, 424, 101, 101 } },
    { 960, 645, "mojo.label", { 630, 525, 136, 18 } },
    { 960, 645, "mix.slider", { 794, 424, 101, 101 } },
    { 960, 645, "mix.label", { 777, 525, 136, 18 } },

    { 720, 483, "grMeter", { 263, 84, 196, 196 } },
    { 720, 483, "inMeter", { 34, 65, 37, 229 } },
    { 720, 483, "outMeter", { 649, 65, 37, 229 } },
    { 720, 483, "autoRelease", { 383, 439, 61, 15 } },
    { 720, 483, "mojoOn", { 511, 434, 24, 24 } },
    { 720, 483, "presetBox", { 65, 18, 111, 23 } },
    { 720, 483, "bypass", { 613, 439, 41, 15 } },
    { 720, 483, "autoGain", { 525, 256, 61, 15 } },
    { 720, 483, "threshold.slider", { 45, 317, 76, 76 } },
    { 720, 483, "mix.slider", { 596, 317, 76, 76 } },

    { 1536, 1032, "grMeter", { 561, 180, 418, 418 } },
    { 1536, 1032, "inMeter", { 72, 139, 80, 490 } },
    { 1536, 1032, "outMeter", { 1384, 139, 80, 490 } },
    { 1536, 1032, "autoRelease", { 816, 938, 130, 33 } },
    { 1536, 1032, "mojoOn", { 1090, 928, 52, 52 } },
    { 1536, 1032, "presetBox", { 139, 39, 238, 49 } },
    { 1536, 1032, "bypass", { 1307, 938, 89, 33 } },
    { 1536, 1032, "autoGain", { 1120, 546, 130, 33 } },
    { 1536, 1032, "input.slider", { 262, 309, 177, 177 } },
    { 1536, 1032, "input.label", { 231, 487, 238, 32 } },
    { 1536, 1032, "threshold.slider", { 96, 678, 161, 161 } },
    { 1536, 1032, "threshold.label", { 68, 841, 218, 29 } },
};

struct FontCase
{
    int width, height;
    float inputCaption, thresholdCaption;
};

// Heights grow in step with the width until the lower limit applies: 12.696 x 1.6 = 20.3136 at
// 1536. At 720 the factor is 0.75, which would give 9.522 and 8.694, so both end at 10.
const FontCase fontCases[] {
    { 960, 645, 12.696f, 11.592f },
    { 720, 483, 10.0f, 10.0f },     // both clamped to the smallest readable height
    { 1536, 1032, 20.3136f, 18.5472f },
};

struct Fixture : ::testing::Test
{
    // Declared before the editor that refers to it, and so destroyed after it.
    OstrelCompressorAudioProcessor processor;
    OstrelCompressorAudioProcessorEditor editor { processor };
    EditorProbe probe { editor };
};

using EditorLayout = Fixture;

TEST_F (EditorLayout, PlacesEveryChildProportionallyAtTheDefaultAndLimitSizes)
{
    for (const auto& c : boundsCases)
    {
        // The same editor goes through all the sizes in turn, so a layout that depended on the
        // previous size would show up here.
        editor.setSize (c.width, c.height);
        EXPECT_EQ (probe.component (c.component).getBounds(), c.expected)
            << c.component << " at " << c.width << " x " << c.height;
    }
}

TEST_F (EditorLayout, ScalesCaptionFontsWithTheKnobs)
{
    for (const auto& c : fontCases)
    {
        editor.setSize (c.width, c.height);
        // A cast to a reference throws if the child is not a Label, which fails the test instead
        // of reading through a null pointer.
        const auto& input = dynamic_cast<juce::Label&> (probe.component ("input.label"));
        const auto& threshold = dynamic_cast<juce::Label&> (probe.component ("threshold.label"));
        EXPECT_NEAR (input.getFont().getHeight(), c.inputCaption, 1.0e-3f) << c.width;
        EXPECT_NEAR (threshold.getFont().getHeight(), c.thresholdCaption, 1.0e-3f) << c.width;
        EXPECT_TRUE (input.getFont().isBold());
        EXPECT_NEAR (input.getFont().getExtraKerningFactor(), 0.18f, 1.0e-6f);
    }
}

TEST_F (EditorLayout, OpensAtDefaultSizeWithTheMedallionCentredOnTheMojoKnob)
{
    EXPECT_EQ (editor.getWidth(), 960);
    EXPECT_EQ (editor.getHeight(), 645);

    const auto area = probe.medallionArea();
    EXPECT_NEAR (area.getX(), 618.72f, 1.0e-3f);
    EXPECT_NEAR (area.getY(), 394.875f, 1.0e-3f);
    EXPECT_NEAR (area.getWidth(), 158.4f, 1.0e-3f);
    EXPECT_NEAR (area.getHeight(), 158.4f, 1.0e-3f);
    // The float centre is 618.72 + 79.2 = 697.92 by 394.875 + 79.2 = 474.075, which rounds to 698,
    // 474. The slider's integer centre is 648 + 50 by 424 + 50, the same point.
    EXPECT_EQ (area.getCentre().roundToInt(), probe.component ("mojo.slider").getBounds().getCentre());
}

TEST_F (EditorLayout, ConstrainerCorrectsSizeRequestsBeforeLayout)
{
    struct Request
    {
        juce::Rectangle<int> asked;
        int expectedWidth; // 0: any width within the limits
    };

    // Heights follow from the width at 960:645, to the nearest pixel.
    const Request requests[] {
        { { 0, 0, 3000, 2000 }, 1536 },
        { { 0, 0, 400, 300 }, 720 },
        { { 0, 0, 1536, 1032 }, 1536 },
        { { 0, 0, 1200, 645 }, 0 },
        { { 0, 0, 800, 900 }, 0 },
    };

    for (const auto& r : requests)
    {
        // Going back to the default size keeps one request's result from influencing the next,
        // since the constrainer also looks at the bounds it starts from.
        editor.setSize (960, 645);
        editor.setBoundsConstrained (r.asked);
        const int w = editor.getWidth(), h = editor.getHeight();

        if (r.expectedWidth != 0)
        {
            EXPECT_EQ (w, r.expectedWidth) << r.asked.toString();
        }

        EXPECT_TRUE (w >= 720 && w <= 1536 && h >= 483 && h <= 1032) << r.asked.toString() << " -> " << w << " x " << h;
        // One pixel of slack is needed because heights are whole numbers: a width of 720 calls for
        // 483.75, while the lower limit is 483.
        EXPECT_NEAR ((double) w / 960.0 * 645.0, (double) h, 1.0) << r.asked.toString();

        // The layout ran for the corrected size, not the requested one.
        EXPECT_EQ (probe.component ("outMeter").getRight(), juce::roundToInt (0.901f * (float) w) + juce::roundToInt (0.052f * (float) w));
    }

    const auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 960.0 / 645.0);
    EXPECT_TRUE (editor.isResizable());
}

TEST_F (EditorLayout, StacksChildrenInConstructionOrderWithTheResizerOnTop)
{
    // Listed from back to front, since JUCE draws later children over earlier ones and offers them
    // clicks first.
    const char* const expectedOrder[] {
        "input.slider", "input.label", "output.slider", "output.label", "threshold.slider", "threshold.label",
        "ratio.slider", "ratio.label", "attack.slider", "attack.label", "release.slider", "release.label",
        "mojo.slider", "mojo.label", "mix.slider", "mix.label", "autoRelease", "autoGain", "presetBox",
        "bypass", "mojoOn", "grMeter", "inMeter", "outMeter",
    };

    const auto& children = editor.getChildren();
    // The extra child is the corner resizer. Stopping on a wrong count keeps the loop below from
    // indexing past the children.
    ASSERT_EQ (children.size(), (int) std::size (expectedOrder) + 1);

    for (int i = 0; i < (int) std::size (expectedOrder); ++i)
        EXPECT_EQ (children[i], &probe.component (expectedOrder[i])) << expectedOrder[i];

    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (children.getLast()), nullptr);
}

TEST_F (EditorLayout, CaptionsAndTheNeedleMeterLetClicksThroughButLevelMetersTakeThem)
{
    editor.setVisible (true); // hit-testing skips invisible components
    // Bounds are relative to the parent, which is the coordinate space getComponentAt expects, so
    // this works for direct children of the editor.
    const auto centreOf = [this] (const char* name) { return probe.component (name).getBounds().getCentre(); };

    // Getting the editor itself back means that the child on top let the point through.
    EXPECT_EQ (editor.getComponentAt (centreOf ("threshold.label")), &editor);
    EXPECT_EQ (editor.getComponentAt (centreOf ("grMeter")), &editor);
    EXPECT_EQ (editor.getComponentAt (centreOf ("inMeter")), &probe.component ("inMeter"));
    EXPECT_EQ (editor.getComponentAt (centreOf ("threshold.slider")), &probe.component ("threshold.slider"));
}

TEST_F (EditorLayout, ConfiguresKnobsAsRotaryDragsWithValueBubblesAndNoTextBox)
{
    for (const auto* id : { "input", "output", "threshold", "ratio", "attack", "release", "mojo", "mix" })
    {
        auto& slider = probe.knob (id).slider;
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << id;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox) << id;
        // Compares addresses: the knob must share the editor's own look-and-feel object, not
        // merely one of the same type.
        EXPECT_EQ (&slider.getLookAndFeel(), &editor.getLookAndFeel()) << id;

        // Bound to its parameter in both directions.
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (0.75f);
        // The slider holds its value in the parameter's units, so it is mapped back to a 0 to 1
        // position before the comparison. The tolerance leaves room for a value rounded to a step.
        EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()), 0.75, 0.02) << id;
    }

    // A double-click (or Alt-click) returns a knob to its parameter's default.
    EXPECT_TRUE (probe.knob ("threshold").slider.isDoubleClickReturnEnabled());
    // The loop above has moved both parameters to 0.75, so these values show that the return value
    // is the default and not the current setting.
    EXPECT_EQ (probe.knob ("threshold").slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (probe.knob ("release").slider.getDoubleClickReturnValue(), 200.0);

    EXPECT_EQ (probe.component ("threshold.label").findColour (juce::Label::textColourId), juce::Colour (0xFFB99B5E));
    EXPECT_EQ (dynamic_cast<juce::Label&> (probe.component ("mix.label")).getText(), "MIX");
    EXPECT_EQ (probe.button ("autoRelease").getButtonText(), "Auto");
    EXPECT_EQ (probe.button ("bypass").getButtonText(), "Byp");
    EXPECT_EQ (probe.button ("mojoOn").getButtonText(), "");
    EXPECT_EQ (probe.button ("mojoOn").findColour (juce::ToggleButton::tickColourId), juce::Colour (0xFFFF6A3C));
}
} // namespace
