#include "ProcessorSettings.h"
#include "NumberParsing.h"

#include <limits>
#include <optional>

namespace ostrel::render
{
namespace
{
std::optional<int> findPreset (juce::AudioProcessor& processor, const juce::String& numberOrName)
{
    const auto count = processor.getNumPrograms();

    if (const auto number = parseInteger (numberOrName.toStdString()))
        return *number >= 0 && *number < count ? std::optional<int> ((int) *number) : std::nullopt;

    for (int i = 0; i < count; ++i)
        if (processor.getProgramName (i).equalsIgnoreCase (numberOrName))
            return i;

    return std::nullopt;
}

juce::Result applyPreset (juce::AudioProcessor& processor, const juce::String& numberOrName)
{
    const auto index = findPreset (processor, numberOrName);

    if (! index.has_value())
        return juce::Result::fail ("unknown preset '" + numberOrName + "' (use 0 to "
                                   + juce::String (processor.getNumPrograms() - 1)
                                   + " or a name listed by --help)");

    processor.setCurrentProgram (*index);
    return juce::Result::ok();
}

// The processor ignores a malformed state silently, as a host expects; on the
// command line the user must hear that the file was not used.
bool isStateBlock (const juce::MemoryBlock& data, const juce::Identifier& treeType)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (treeType.toString());
}

juce::Result applyStateFile (OstrelCompressorAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read state file " + file.getFullPathName());

    if (! isStateBlock (data, processor.apvts.state.getType()))
        return juce::Result::fail (file.getFullPathName() + " is not an Ostrel Compressor state file");

    processor.setStateInformation (data.getData(), (int) data.getSize());
    return juce::Result::ok();
}

juce::String knownParameterIds (const juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (const auto* parameter : processor.getParameters())
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    return ids.joinIntoString (", ");
}

// The range ends are floats: 0.05 as typed is a double a hair below the float
// 0.05f, and "100.0000001" rounds to 100. What the parameter would hold is
// compared, so a range's own end, written as the user reads it, is accepted.
std::optional<float> toFloatWithin (double value, const juce::NormalisableRange<float>& range)
{
    // Limited first: a double beyond the float range has no float to round to.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    const auto rounded = (float) juce::jlimit (-largest, largest, value);

    if (! (rounded >= range.start && rounded <= range.end))
        return std::nullopt;

    return rounded;
}

juce::Result applyParameter (OstrelCompressorAudioProcessor& processor, const ParameterSetting& setting)
{
    auto* parameter = processor.apvts.getParameter (setting.id);

    if (parameter == nullptr)
        return juce::Result::fail ("unknown parameter '" + setting.id + "' (known: "
                                   + knownParameterIds (processor) + ")");

    const auto& range = parameter->getNormalisableRange();
    const auto value = toFloatWithin (setting.value, range);

    if (! value.has_value())
        return juce::Result::fail (setting.id + "=" + juce::String (setting.value) + " is outside its range "
                                   + juce::String (range.start) + " to " + juce::String (range.end));

    setPlainValue (*parameter, *value);
    return juce::Result::ok();
}
} // namespace

juce::Result applySettings (OstrelCompressorAudioProcessor& processor, const RenderOptions& options)
{
    if (options.preset.has_value())
        if (auto result = applyPreset (processor, *options.preset); result.failed())
            return result;

    if (options.stateFile.has_value())
        if (auto result = applyStateFile (processor, *options.stateFile); result.failed())
            return result;

    for (const auto& setting : options.settings)
        if (auto result = applyParameter (processor, setting); result.failed())
            return result;

    return juce::Result::ok();
}
} // namespace ostrel::render
