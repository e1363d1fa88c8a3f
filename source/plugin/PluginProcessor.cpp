#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "FlushDenormals.h"
#include "StateCodec.h"
#include "dsp/FastMath.h"
#include "dsp/FloatBits.h"

// The tree starts each raw value as its default's unsnapped round trip through
// the normalised range, so a 200 ms release would read, and be saved, as
// 200.00002. Announcing each default once snaps the raw value; the tree's copy
// is then written afresh from it.
static void putDefaultsOnStepGrid (juce::AudioProcessorValueTreeState& tree)
{
    for (auto* parameter : tree.processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());

    for (auto child : tree.state)
        child.setProperty ("value", tree.getRawParameterValue (child["id"].toString())->load(), nullptr);
}

OstrelCompressorAudioProcessor::OstrelCompressorAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createLayout())
{
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = apvts.getParameter (ostrel::parameterTable[i].id);
        dynamic_cast<ostrel::CountsItsChanges&> (*parameter).countChangesIn (parameterChanges);
        parameters[i] = parameter;
    }

    bypassParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (ostrel::parameterId (ParameterIndex::bypass)));
    putDefaultsOnStepGrid (apvts);
}

OstrelCompressorAudioProcessor::~OstrelCompressorAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout OstrelCompressorAudioProcessor::createLayout()
{
    return ostrel::createParameterLayout();
}

const juce::String OstrelCompressorAudioProcessor::getName() const { return "Ostrel Compressor"; }
double OstrelCompressorAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool OstrelCompressorAudioProcessor::acceptsMidi() const { return false; }
bool OstrelCompressorAudioProcessor::producesMidi() const { return false; }
bool OstrelCompressorAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorParameter* OstrelCompressorAudioProcessor::getBypassParameter() const { return bypassParam; }
bool OstrelCompressorAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* OstrelCompressorAudioProcessor::createEditor()
{
    return new OstrelCompressorAudioProcessorEditor (*this);
}

//==============================================================================
void OstrelCompressorAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    takeSettings();
    signalPath.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), 2 });
    setLatencySamples (juce::roundToInt (signalPath.getLatencyInSamples()));
}

void OstrelCompressorAudioProcessor::releaseResources()
{
}

/** Read from the parameter objects themselves, not the tree's copies: lock-free,
    and current as soon as a value is set, before any listener hears of it (the
    LV2 entry sets values on the audio thread and announces them later). */
float OstrelCompressorAudioProcessor::plainValue (ParameterIndex index) const noexcept
{
    const auto* parameter = parameters[(size_t) index];

    if (ostrel::parameterSpec (index).isSwitch)
        return static_cast<const juce::AudioParameterBool*> (parameter)->get() ? 1.0f : 0.0f;

    return static_cast<const juce::AudioParameterFloat*> (parameter)->get();
}

ostrel::dsp::SignalPath::Settings OstrelCompressorAudioProcessor::readSettings() const noexcept
{
    const auto value = [this] (ParameterIndex index) { return plainValue (index); };
    const auto isOn = [&value] (ParameterIndex index) { return value (index) > 0.5f; };

    ostrel::dsp::SignalPath::Settings settings;
    settings.inputGainDb = value (ParameterIndex::input);
    settings.thresholdDb = value (ParameterIndex::threshold);
    settings.ratio = value (ParameterIndex::ratio);
    settings.attackMs = value (ParameterIndex::attack);
    settings.releaseMs = value (ParameterIndex::release);
    settings.autoRelease = isOn (ParameterIndex::autoRelease);
    settings.mojoPercent = value (ParameterIndex::mojo);
    settings.mojoOn = isOn (ParameterIndex::mojoOn);
    settings.mixPercent = value (ParameterIndex::mix);
    settings.outputGainDb = value (ParameterIndex::output);
    settings.autoGain = isOn (ParameterIndex::autoGain);
    settings.bypass = bypassParam->get();
    return settings;
}

void OstrelCompressorAudioProcessor::takeSettings() noexcept
{
    settingsTakenAt = parameterChanges.current();
    signalPath.setSettings (readSettings());
}

void OstrelCompressorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processFrom (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                 buffer.getNumSamples());
}

void OstrelCompressorAudioProcessor::processFrom (const float* const* inputChannels, float* const* outputChannels,
                                                  int numChannels, int numSamples) noexcept
{
    const ostrel::FlushDenormals flushDenormals;
    const auto channelsProcessed = (size_t) juce::jmin (numChannels, 2);

    if (channelsProcessed == 0 || numSamples <= 0)
        return;

    if (parameterChanges.current() != settingsTakenAt)
        takeSettings();

    publishMeters (signalPath.process ({ inputChannels, channelsProcessed, (size_t) numSamples },
                                       { outputChannels, channelsProcessed, (size_t) numSamples }));
}

OSTREL_FMA_CLONES void OstrelCompressorAudioProcessor::publishMeters (const ostrel::dsp::SignalPath::Meters& meters) noexcept
{
    // As juce::Decibels::gainToDecibels (peak, -60) gives them, to within
    // what a meter can show, the four in one loop that the compiler
    // vectorises; its multiply-adds fused where the processor has them,
    // since the logarithm's chain of steps ends every block. The path has
    // just stored the peaks one at a time: each is read on its own.
    using ostrel::dsp::inRegister;
    const std::array<float, 4> peaks { inRegister (meters.inputPeak[0]), inRegister (meters.inputPeak[1]),
                                       inRegister (meters.outputPeak[0]), inRegister (meters.outputPeak[1]) };
    std::array<float, 4> levels {};

    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const auto db = ostrel::dsp::fastmath::decibelsToShow (peaks[i]);
        levels[i] = ostrel::dsp::floatbits::select ((peaks[i] > 0.0f) & (db > -60.0f), db, -60.0f);
    }

    // Each value stands alone, so plain stores do: the default (sequentially
    // consistent) one is a locked exchange on x86, tens of cycles apiece.
    constexpr auto order = std::memory_order_relaxed;
    gainReductionDb.store (meters.maxReductionDb, order);
    inputLevelLeftDb.store (levels[0], order);
    inputLevelRightDb.store (levels[1], order);
    outputLevelLeftDb.store (levels[2], order);
    outputLevelRightDb.store (levels[3], order);
}

//==============================================================================
void OstrelCompressorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ostrel::StateCodec::write (apvts, destData);
}

void OstrelCompressorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (ostrel::StateCodec::read (apvts, data, sizeInBytes))
        putEveryParameterOnItsRestoredValue();
}

void OstrelCompressorAudioProcessor::putEveryParameterOnItsRestoredValue()
{
    // A restore leaves alone a parameter whose plain value it does not
    // change, so a switch keeps whatever in-between value a host set last
    // (0.8 reads "on" like 1.0). Hosts read the normalised values back after
    // a restore to draw their controls and automation: each must be exactly
    // the restored one.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto restored = ranged->convertTo0to1 (apvts.getRawParameterValue (ranged->paramID)->load());

            if (! juce::exactlyEqual (ranged->getValue(), restored))
                ranged->setValueNotifyingHost (restored);
        }
    }
}

bool OstrelCompressorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OstrelCompressorAudioProcessor();
}
