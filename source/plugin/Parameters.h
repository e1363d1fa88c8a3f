#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace ostrel
{
/** What a parameter's value is measured in: it chooses the value text and
    the unit plug-in formats declare. */
enum class ParameterUnit
{
    none,
    decibels,
    ratio,
    milliseconds,
    percent
};

/** Everything about one parameter that the layout, the editor, the presets,
    the renderer and the plug-in formats' metadata need. */
struct ParameterSpec
{
    const char* id;
    const char* name;
    float minimum, maximum, step, skew, defaultValue;
    ParameterUnit unit;
    bool isSwitch;

    juce::NormalisableRange<float> range() const { return { minimum, maximum, step, skew }; }

    /** The text hosts and the editor show for a plain value, e.g. "-6.0 dB". */
    juce::String valueText (float plainValue) const;
};

/** The parameters in host order; the index is the host's parameter index. */
enum class ParameterIndex
{
    input,
    threshold,
    ratio,
    attack,
    release,
    autoRelease,
    mojo,
    mojoOn,
    mix,
    output,
    autoGain,
    bypass
};

// A table reads best in columns.
// clang-format off
inline constexpr std::array<ParameterSpec, 12> parameterTable {{
    // id             name            min      max     step   skew   default  unit                           switch
    { "input",       "Input",        -24.0f,   24.0f,  0.1f,  1.0f,    0.0f, ParameterUnit::decibels,     false },
    { "threshold",   "Threshold",    -48.0f,    0.0f,  0.1f,  1.0f,    0.0f, ParameterUnit::decibels,     false },
    { "ratio",       "Ratio",          1.0f,   20.0f,  0.1f,  0.4f,    1.5f, ParameterUnit::ratio,        false },
    { "attack",      "Attack",        0.05f,  100.0f, 0.01f, 0.35f,    8.0f, ParameterUnit::milliseconds, false },
    { "release",     "Release",       30.0f, 1500.0f,  1.0f,  0.4f,  200.0f, ParameterUnit::milliseconds, false },
    { "autorelease", "Auto Release",   0.0f,    1.0f,  1.0f,  1.0f,    1.0f, ParameterUnit::none,         true },
    { "mojo",        "Mojo",           0.0f,  100.0f,  1.0f,  1.0f,    0.0f, ParameterUnit::percent,      false },
    { "mojoon",      "Mojo On",        0.0f,    1.0f,  1.0f,  1.0f,    1.0f, ParameterUnit::none,         true },
    { "mix",         "Mix",            0.0f,  100.0f,  1.0f,  1.0f,  100.0f, ParameterUnit::percent,      false },
    { "output",      "Output",       -24.0f,   24.0f,  0.1f,  1.0f,    0.0f, ParameterUnit::decibels,     false },
    { "autogain",    "Auto Gain",      0.0f,    1.0f,  1.0f,  1.0f,    1.0f, ParameterUnit::none,         true },
    { "bypass",      "Bypass",         0.0f,    1.0f,  1.0f,  1.0f,    0.0f, ParameterUnit::none,         true },
}};
// clang-format on

constexpr const ParameterSpec& parameterSpec (ParameterIndex index) { return parameterTable[(size_t) index]; }

/** The parameter's identifier, e.g. "threshold". */
constexpr const char* parameterId (ParameterIndex index) { return parameterSpec (index).id; }

/** The processor's parameter layout, built from the table. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Sets a parameter to a plain value as a host would, notifying listeners. */
void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue);
void setPlainValue (juce::AudioProcessorValueTreeState& tree, ParameterIndex index, float plainValue);
} // namespace ostrel
