#include "Parameters.h"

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

const ParameterSpec* findParameterSpec (juce::StringRef id)
{
    for (const auto& spec : parameterTable)
        if (id == juce::StringRef (spec.id))
            return &spec;

    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterTable)
    {
        const juce::ParameterID id { spec.id, 1 };

        if (spec.isSwitch)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f));
            continue;
        }

        const auto text = [&spec] (float value, int) { return spec.valueText (value); };
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            id, spec.name, spec.range(), spec.defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
    }

    return layout;
}

void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

void setPlainValue (juce::AudioProcessorValueTreeState& tree, ParameterIndex index, float plainValue)
{
    if (auto* parameter = tree.getParameter (parameterId (index)))
        setPlainValue (*parameter, plainValue);
}
} // namespace ostrel
