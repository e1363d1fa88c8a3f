#include "PluginProcessor.h"

namespace
{
struct FactoryPreset
{
    const char* name;
    float threshold, ratio, attack, release;
    bool autoRelease;
    float mojo;
    bool mojoOn;
    float mix, input, output;
};

constexpr FactoryPreset factoryPresets[] {
    { "Init - Clean Slate",   0.0f,  1.5f,  8.0f, 200.0f, true,  0.0f, true, 100.0f, 0.0f, 0.0f },
    { "Mix Bus Kiss",        -8.0f,  1.5f, 30.0f, 300.0f, true, 15.0f, true, 100.0f, 0.0f, 0.0f },
    { "Vocal Glue",         -18.0f,  2.5f, 15.0f, 200.0f, true, 20.0f, true, 100.0f, 0.0f, 0.0f },
    { "Drum Bus Punch",     -14.0f,  3.0f, 25.0f, 110.0f, false, 30.0f, true, 100.0f, 0.0f, 0.0f },
    { "Bass Thickener",     -20.0f,  4.0f, 10.0f, 200.0f, true, 55.0f, true, 100.0f, 0.0f, 0.0f },
    { "Parallel Smash",     -30.0f,  8.0f,  1.0f, 150.0f, true, 45.0f, true,  35.0f, 0.0f, 0.0f },
    { "Tape-ish Warmth",     -6.0f,  1.5f, 50.0f, 400.0f, true, 70.0f, true, 100.0f, 0.0f, 0.0f },
    { "Squeeze & Breathe",  -35.0f, 12.0f,  5.0f, 200.0f, true, 60.0f, true,  60.0f, 0.0f, 0.0f },
};

float switchValue (bool on) { return on ? 1.0f : 0.0f; }
} // namespace

int OstrelCompressorAudioProcessor::getNumPrograms()
{
    return (int) std::size (factoryPresets);
}

int OstrelCompressorAudioProcessor::getCurrentProgram()
{
    return currentProgram;
}

void OstrelCompressorAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    currentProgram = index;
    const auto& preset = factoryPresets[index];

    // Sent as ordinary parameter changes, so hosts and the editor follow.
    const std::pair<ParameterIndex, float> values[] {
        { ParameterIndex::threshold, preset.threshold },
        { ParameterIndex::ratio, preset.ratio },
        { ParameterIndex::attack, preset.attack },
        { ParameterIndex::release, preset.release },
        { ParameterIndex::autoRelease, switchValue (preset.autoRelease) },
        { ParameterIndex::mojo, preset.mojo },
        { ParameterIndex::mojoOn, switchValue (preset.mojoOn) },
        { ParameterIndex::mix, preset.mix },
        { ParameterIndex::input, preset.input },
        { ParameterIndex::output, preset.output },
        { ParameterIndex::autoGain, 1.0f },
    };

    for (const auto& [parameter, value] : values)
        ostrel::setPlainValue (apvts, parameter, value);

    // A host that chose the program on its own thread knows of it already, and
    // hears of the new values at the next process call. Told now that the
    // values changed, it would read them back before that and get the old
    // ones, then send those back (Ardour does this with a VST3).
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay();
}

const juce::String OstrelCompressorAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};

    return factoryPresets[index].name;
}

void OstrelCompressorAudioProcessor::changeProgramName (int, const juce::String&)
{
}
