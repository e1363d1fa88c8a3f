/*
 * Turns the parameter table into framework parameters, formats their values as text and sets them
 * from plain units. Layout order follows table order, which ParameterIndex must match.
 */
#include "Parameters.h"
#include "ParameterChanges.h"

namespace ostrel
{
juce::String ParameterSpec::valueText (float value) const
{
    switch (unit)
    {
        case ParameterUnit::decibels:     return juce::String (value, 1) + " dB";
        case ParameterUnit::ratio:        return juce::String (value, 1) + ":1";
        case ParameterUnit::percent:      return juce::String (juce::roundToInt (value)) + " %";
        case ParameterUnit::milliseconds: return value < 10.0f ? juce::String (value, 2) + " ms"
                                                               : juce::String (juce::roundToInt (value)) + " ms";
        case ParameterUnit::none:         break;
    }

    return juce::String (value);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& entry : parameterTable)
    {
        const juce::ParameterID id { entry.id, 1 };

        if (entry.isSwitch)
        {
            // The processor's constructor casts each parameter to CountsItsChanges by reference,
            // which throws for a plain framework class, so both kinds here are the counted ones.
            layout.add (std::make_unique<CountedBoolParameter> (id, entry.name, entry.defaultValue > 0.5f));
            continue;
        }

        // Holding the entry by reference works because it names an element of the static table,
        // which outlives the parameters; a loop-local copy would dangle.
        const auto text = [&entry] (float value, int) { return entry.valueText (value); };
        layout.add (std::make_unique<CountedFloatParameter> (
            id, entry.name, entry.range(), entry.defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
    }

    return layout;
}

void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    // The framework takes normalised values: -6 dB on the -24 to 24 input range goes in as 18 / 48
    // = 0.375.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

void setPlainValue (juce::AudioProcessorValueTreeState& tree, ParameterIndex index, float plainValue)
{
    // An identifier the tree does not hold gives null, and the call then does nothing.
    if (auto* parameter = tree.getParameter (parameterId (index)))
        setPlainValue (*parameter, plainValue);
}
} // namespace ostrel
