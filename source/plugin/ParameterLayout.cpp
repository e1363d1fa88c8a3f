/*
 * Builds a twelve-entry parameter layout from literal values, one call per entry. Two small
 * factories turn each row of numbers into a framework parameter, and each continuous one carries a
 * formatter that turns its plain value into display text. The formatters ignore their second
 * argument, the framework's maximum text length.
 */
#include "PluginProcessor.h"

namespace
{
juce::String decibelText (float value, int)  { return juce::String (value, 1) + " dB"; }
juce::String ratioText (float value, int)    { return juce::String (value, 1) + ":1"; }
juce::String percentText (float value, int)  { return juce::String (juce::roundToInt (value)) + " %"; }

// Two decimals below 10 ms, where the 0.01 ms attack step matters, and whole milliseconds from
// there on: 8 gives "8.00 ms", 12.4 gives "12 ms".
juce::String timeText (float value, int)
{
    if (value < 10.0f)
        return juce::String (value, 2) + " ms";

    return juce::String (juce::roundToInt (value)) + " ms";
}

using TextFunction = juce::String (*) (float, int);

// A skew below 1 gives the low end more of the control's travel, and 1 keeps it linear.
std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name,
                                                           float minimum, float maximum, float step,
                                                           float skew, float defaultValue, TextFunction text)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (minimum, maximum, step, skew),
        defaultValue, juce::AudioParameterFloatAttributes().withStringFromValueFunction (text));
}

std::unique_ptr<juce::AudioParameterBool> switchParameter (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout OstrelCompressorAudioProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParameter ("input", "Input", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, decibelText));
    layout.add (floatParameter ("threshold", "Threshold", -48.0f, 0.0f, 0.1f, 1.0f, 0.0f, decibelText));
    // With skew 0.4 the control's midpoint is 1 + 19 * 0.5^(1 / 0.4), about 4.4:1, not the linear
    // 10.5:1.
    layout.add (floatParameter ("ratio", "Ratio", 1.0f, 20.0f, 0.1f, 0.4f, 1.5f, ratioText));
    layout.add (floatParameter ("attack", "Attack", 0.05f, 100.0f, 0.01f, 0.35f, 8.0f, timeText));
    layout.add (floatParameter ("release", "Release", 30.0f, 1500.0f, 1.0f, 0.4f, 200.0f, timeText));
    layout.add (switchParameter ("autorelease", "Auto Release", true));
    layout.add (floatParameter ("mojo", "Mojo", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, percentText));
    layout.add (switchParameter ("mojoon", "Mojo On", true));
    layout.add (floatParameter ("mix", "Mix", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, percentText));
    layout.add (floatParameter ("output", "Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, decibelText));
    layout.add (switchParameter ("autogain", "Auto Gain", true));
    layout.add (switchParameter ("bypass", "Bypass", false));
    return layout;
}
