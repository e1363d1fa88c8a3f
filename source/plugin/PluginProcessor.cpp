#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "StateCodec.h"
#include "dsp/FastMath.h"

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
        parameters[i] = apvts.getParameter (ostrel::parameterTable[i].id);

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
    currentSampleRate = sampleRate;
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) preparedBlockSize, 2 };

    compressor.prepare (processSpec);
    mojo.prepare (processSpec);
    dryBuffer.setSize (2, preparedBlockSize);

    const auto latency = mojo.getLatencyInSamples();
    outputStage.prepare (processSpec, latency);
    outputStage.reset (bypassParam->get());
    setLatencySamples (juce::roundToInt (latency));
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

OstrelCompressorAudioProcessor::Snapshot OstrelCompressorAudioProcessor::takeSnapshot() noexcept
{
    const auto isOn = [this] (ParameterIndex index) { return plainValue (index) > 0.5f; };

    const auto threshold = plainValue (ParameterIndex::threshold);
    const auto ratio = juce::jmax (1.0f, plainValue (ParameterIndex::ratio));

    compressor.setThreshold (threshold);
    compressor.setRatio (ratio);
    compressor.setAttack (plainValue (ParameterIndex::attack));
    compressor.setRelease (plainValue (ParameterIndex::release));
    compressor.setAutoRelease (isOn (ParameterIndex::autoRelease));

    mojo.setAmount (isOn (ParameterIndex::mojoOn) ? 0.01f * plainValue (ParameterIndex::mojo) : 0.0f);

    const Snapshot snapshot { juce::Decibels::decibelsToGain (plainValue (ParameterIndex::input)),
                              juce::Decibels::decibelsToGain (plainValue (ParameterIndex::output)),
                              0.01f * plainValue (ParameterIndex::mix) };

    outputStage.setThreshold (threshold);
    outputStage.setRatio (ratio);
    outputStage.setMix (snapshot.mix);
    outputStage.setAutoGain (isOn (ParameterIndex::autoGain));
    outputStage.setOutputGain (snapshot.outputGain);
    outputStage.setBypassed (bypassParam->get());
    return snapshot;
}

void OstrelCompressorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return;

    const auto snapshot = takeSnapshot();
    BlockMeters meters;

    // A block longer than announced is processed in announced-size pieces.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processSection (buffer, start, juce::jmin (preparedBlockSize, numSamples - start),
                        numChannels, snapshot, meters);

    publishMeters (meters, numChannels == 1);
}

/** Applies the input gain in place and keeps a dry copy, in one pass rather
    than three. */
static void applyInputGain (float* samples, float* dry, int numSamples, float gain) noexcept
{
    // NaN, infinities, and samples far beyond any real audio: a float over
    // of +20 dB at the full +24 dB of input gain still stays below this
    // (about +54 dBFS). Such a sample is garbage, not signal; let through,
    // it would drive the compressor's detector into seconds of absurd gain
    // reduction, with the automatic gain following it, or overflow the power
    // averages. It becomes silence.
    constexpr auto largestUsable = 500.0f;

    // A store on every sample, chosen without a branch, so that it vectorises.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto scaled = samples[i] * gain;
        const auto usable = ostrel::dsp::fastmath::select (std::abs (scaled) <= largestUsable, scaled, 0.0f);
        samples[i] = usable;
        dry[i] = usable;
    }
}

static bool isFinite (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Infinities and NaN are the floats whose exponent bits are all set. The
    // test is on the bits and gathered with OR, which vectorises.
    constexpr std::int32_t exponentBits = 0x7f800000;
    std::int32_t anyNonFinite = 0;

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        for (auto sample : juce::Span<const float> { block.getChannelPointer (ch), block.getNumSamples() })
            anyNonFinite |= (std::int32_t) ((ostrel::dsp::fastmath::toBits (sample) & exponentBits) == exponentBits);

    return anyNonFinite == 0;
}

void OstrelCompressorAudioProcessor::processSection (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                                     int numChannels, const Snapshot& snapshot,
                                                     BlockMeters& meters) noexcept
{
    dryBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
        applyInputGain (buffer.getWritePointer (ch, start), dryBuffer.getWritePointer (ch), numSamples,
                        snapshot.inputGain);

    auto* left = buffer.getWritePointer (0, start);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr;
    const auto detected = compressor.process (left, right, numSamples);

    auto wet = juce::dsp::AudioBlock<float> (buffer)
                   .getSubsetChannelBlock (0, (size_t) numChannels)
                   .getSubBlock ((size_t) start, (size_t) numSamples);
    mojo.process (wet, compressor.getAverageReductionDb());

    const auto peaks = outputStage.process (wet, juce::dsp::AudioBlock<float> (dryBuffer));

    meters.inputPeak[0] = juce::jmax (meters.inputPeak[0], detected.peakLeft);
    meters.inputPeak[1] = juce::jmax (meters.inputPeak[1], detected.peakRight);

    if (recoverFromNonFiniteAudio (wet))
        return;

    meters.maxReductionDb = juce::jmax (meters.maxReductionDb, detected.maxReductionDb);
    meters.outputPeak[0] = juce::jmax (meters.outputPeak[0], peaks.left);
    meters.outputPeak[1] = juce::jmax (meters.outputPeak[1], peaks.right);
}

bool OstrelCompressorAudioProcessor::recoverFromNonFiniteAudio (juce::dsp::AudioBlock<float> output) noexcept
{
    // Samples far beyond full scale can still overflow inside the path; if
    // anything became non-finite, start the memories afresh rather than let
    // it poison every later block.
    if (isFinite (output) && std::isfinite (compressor.getEnvelopeDb() + compressor.getAverageReductionDb()))
        return false;

    output.clear();
    compressor.reset();
    mojo.reset();
    outputStage.reset (bypassParam->get());
    return true;
}

void OstrelCompressorAudioProcessor::publishMeters (const BlockMeters& meters, bool isMono) noexcept
{
    const auto levelDb = [] (float peak) { return juce::Decibels::gainToDecibels (peak, -60.0f); };

    gainReductionDb.store (meters.maxReductionDb);
    inputLevelLeftDb.store (levelDb (meters.inputPeak[0]));
    inputLevelRightDb.store (levelDb (meters.inputPeak[isMono ? 0 : 1]));
    outputLevelLeftDb.store (levelDb (meters.outputPeak[0]));
    outputLevelRightDb.store (levelDb (meters.outputPeak[isMono ? 0 : 1]));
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
