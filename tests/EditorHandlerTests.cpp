/*
 * Opens real editors on real processors and checks that switches, knobs and the preset box agree
 * with the processor's parameters and programs. Changes enter from both ends: through a parameter,
 * as a host would make them, or through a control with a synchronous notification. The checks read
 * the other end straight afterwards without running a message loop, so updates have to arrive
 * within the call. EditorProbe finds the controls, and ProgramRecordingProcessor logs program
 * requests so that a test can tell a needless reload from none.
 */
#include "EditorProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A Component keeps its alpha as an 8-bit transparency.
constexpr float dimKnob = 89.0f / 255.0f;
// 102 / 255 is exactly 0.4, whereas an alpha of 0.35 comes to 89.25 steps, is kept as 89 and reads
// back as about 0.349.
constexpr float dimCaption = 102.0f / 255.0f;

// Sets the normalised value, where 1 is on and 0 is off. The looked-up parameter is used
// unchecked, so the id must exist in the processor's state.
void setSwitch (OstrelCompressorAudioProcessor& processor, const char* id, bool on)
{
    processor.apvts.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

struct DimmingCase
{
    const char* parameterId;
    const char* button;
    const char* knob;
    bool dimsWhenOn; // auto release takes over from its knob; mojo off silences its knob
};

const DimmingCase dimmingCases[] {
    { "autorelease", "autoRelease", "release", true },
    { "mojoon", "mojoOn", "mojo", false },
};

// Dimming is only visual: the slider must stay enabled in both states, so a dimmed knob can still
// be turned.
void expectDimmed (const EditorProbe& probe, const DimmingCase& c, bool dimmed, const char* when)
{
    const auto& knob = probe.knob (c.knob);
    EXPECT_FLOAT_EQ (knob.slider.getAlpha(), dimmed ? dimKnob : 1.0f) << c.parameterId << ", " << when;
    EXPECT_FLOAT_EQ (knob.label.getAlpha(), dimmed ? dimCaption : 1.0f) << c.parameterId << ", " << when;
    EXPECT_TRUE (knob.slider.isEnabled()) << c.parameterId << ", " << when;
}

TEST (EditorSwitches, DimTheKnobTheyGovernAtOpenFromTheHostAndOnClick)
{
    for (const auto& c : dimmingCases)
    {
        for (const bool onAtOpen : { false, true })
        {
            OstrelCompressorAudioProcessor processor;
            // Set before the editor exists, so the first check covers the state the editor reads
            // while opening, not its reaction to a change.
            setSwitch (processor, c.parameterId, onAtOpen);
            OstrelCompressorAudioProcessorEditor editor (processor);
            const EditorProbe probe (editor);
            auto& button = probe.button (c.button);

            EXPECT_EQ (button.getToggleState(), onAtOpen) << c.parameterId;
            // Equality covers both polarities: autorelease on gives true == true, so dimmed;
            // mojoon off gives false == false, also dimmed; mojoon on gives true == false, so full
            // alpha.
            expectDimmed (probe, c, onAtOpen == c.dimsWhenOn, "at open");

            setSwitch (processor, c.parameterId, ! onAtOpen);
            EXPECT_EQ (button.getToggleState(), ! onAtOpen) << c.parameterId;
            expectDimmed (probe, c, ! onAtOpen == c.dimsWhenOn, "after a host change");

            button.setToggleState (onAtOpen, juce::sendNotificationSync); // as a click does
            EXPECT_EQ (processor.apvts.getRawParameterValue (c.parameterId)->load() > 0.5f, onAtOpen) << c.parameterId;
            expectDimmed (probe, c, onAtOpen == c.dimsWhenOn, "after a click");
        }
    }
}

TEST (EditorSwitches, OtherSwitchesFollowTheirParameters)
{
    OstrelCompressorAudioProcessor processor;
    OstrelCompressorAudioProcessorEditor editor (processor);
    const EditorProbe probe (editor);

    for (const auto& [parameterId, button] : { std::pair { "autogain", "autoGain" }, std::pair { "bypass", "bypass" } })
    {
        // Ending on false matters: the button is then off, so switching it on below is a real
        // change. Setting a toggle to the state it already has notifies nobody.
        for (const bool on : { true, false })
        {
            setSwitch (processor, parameterId, on);
            EXPECT_EQ (probe.button (button).getToggleState(), on) << parameterId;
        }

        probe.button (button).setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (processor.apvts.getRawParameterValue (parameterId)->load(), 1.0f) << parameterId;
    }
}

/** Records the programs the editor asks for, then loads them as usual. */
struct ProgramRecordingProcessor : OstrelCompressorAudioProcessor
{
    void setCurrentProgram (int index) override
    {
        requested.push_back (index);
        OstrelCompressorAudioProcessor::setCurrentProgram (index);
    }

    std::vector<int> requested;
};

struct PresetSelector : ::testing::Test
{
    // The order of these members matters: the editor needs a living processor, and the probe and
    // box refer into the editor. Destruction runs in reverse.
    ProgramRecordingProcessor processor;
    OstrelCompressorAudioProcessorEditor editor { processor };
    EditorProbe probe { editor };
    juce::ComboBox& box = probe.presetBox();

    float threshold() const { return processor.apvts.getRawParameterValue ("threshold")->load(); }

    void pick (int itemId) { box.setSelectedId (itemId, juce::sendNotificationSync); }
};

TEST_F (PresetSelector, ListsEveryProgramAndShowsTheCurrentOneWithoutLoadingIt)
{
    ASSERT_EQ (box.getNumItems(), processor.getNumPrograms());

    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        // Item ids are program indices plus one, because a ComboBox reserves id 0 for no
        // selection.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), processor.getProgramName (i));
    }

    EXPECT_EQ (box.getSelectedId(), processor.getCurrentProgram() + 1);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "PRESETS");
    EXPECT_EQ (box.getTooltip(), "Factory presets");
    EXPECT_TRUE (processor.requested.empty());
}

TEST_F (PresetSelector, LoadsADifferentProgramAndMovesTheControls)
{
    pick (4); // "Drum Bus Punch": threshold -14 dB, auto release off

    EXPECT_EQ (processor.requested, std::vector<int> { 3 });
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (probe.knob ("threshold").slider.getValue(), -14.0);
    EXPECT_FALSE (probe.button ("autoRelease").getToggleState());
    EXPECT_FLOAT_EQ (probe.knob ("release").slider.getAlpha(), 1.0f);
}

TEST_F (PresetSelector, LeavesTheCurrentProgramAloneAndKeepsTweaks)
{
    pick (4);
    processor.requested.clear();

    // The host moves to program 5 behind the selector's back; the user tweaks a knob.
    processor.setCurrentProgram (5);
    // The recorder also logs the host's own call, so it is emptied again before the selector is
    // tried.
    processor.requested.clear();
    processor.apvts.getParameter ("threshold")->setValueNotifyingHost (0.5f);
    const float tweaked = threshold();

    // The box still shows id 4, so this is a real selection change; id 6 means program 5, which
    // must be recognised as current and not reloaded over the tweak.
    pick (6); // the program that is already current
    EXPECT_TRUE (processor.requested.empty());
    EXPECT_FLOAT_EQ (threshold(), tweaked);

    // Id 0 would translate to program -1, which must not be requested.
    pick (0); // nothing selected
    EXPECT_TRUE (processor.requested.empty());
}

TEST_F (PresetSelector, IsNotMovedByAHostProgramChange)
{
    const int shown = box.getSelectedId();
    processor.setCurrentProgram (2); // "Vocal Glue": threshold -18 dB

    EXPECT_EQ (box.getSelectedId(), shown);
    EXPECT_FLOAT_EQ (probe.knob ("threshold").slider.getValue(), -18.0);
}

TEST (EditorReopen, ShowsCurrentValuesAndSelectsTheCurrentProgramAgain)
{
    OstrelCompressorAudioProcessor processor;
    {
        OstrelCompressorAudioProcessorEditor first (processor);
        // Id 3 loads program 2. The scope then closes this editor, so the second one can learn the
        // selection only from the processor.
        EditorProbe (first).presetBox().setSelectedId (3, juce::sendNotificationSync);
    }

    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.25f);
    OstrelCompressorAudioProcessorEditor second (processor);
    const EditorProbe probe (second);

    EXPECT_EQ (probe.presetBox().getSelectedId(), 3);
    EXPECT_FLOAT_EQ (probe.knob ("mix").slider.getValue(), 25.0);
}
} // namespace
