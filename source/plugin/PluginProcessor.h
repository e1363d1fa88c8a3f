#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "ParameterChanges.h"
#include "Parameters.h"
#include "dsp/SignalPath.h"

#include <array>
#include <atomic>

/** The Ostrel stereo compressor: input gain, a stereo-linked soft-knee
    compressor, the oversampled "mojo" saturator, and an output stage with
    latency-aligned dry/wet mix, automatic make-up, output gain and a
    click-free bypass. */
class OstrelCompressorAudioProcessor : public juce::AudioProcessor
{
public:
    OstrelCompressorAudioProcessor();
    ~OstrelCompressorAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    /** processBlock on the first numChannels channels of output, with the
        input read from inputChannels (one for each, each either that
        channel's own samples or memory apart from the output) rather than
        from the output itself: for a format entry whose host hands in
        separate input and output buffers, which then need no copy first. */
    void processFrom (const float* const* inputChannels, float* const* outputChannels, int numChannels,
                      int numSamples) noexcept;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Makes the mojo stage's random wanders repeatable (offline rendering, tests). */
    void setMojoSeed (juce::int64 seed) noexcept { signalPath.setSeed (seed); }

    /** The parameters' current values as the signal path takes them. */
    ostrel::dsp::SignalPath::Settings readSettings() const noexcept;

    juce::AudioProcessorValueTreeState apvts;

    // Published once per block by the audio thread for the meters.
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> inputLevelLeftDb { -60.0f };
    std::atomic<float> inputLevelRightDb { -60.0f };
    std::atomic<float> outputLevelLeftDb { -60.0f };
    std::atomic<float> outputLevelRightDb { -60.0f };

private:
    using ParameterIndex = ostrel::ParameterIndex;

    float plainValue (ParameterIndex index) const noexcept;
    void takeSettings() noexcept;
    void putEveryParameterOnItsRestoredValue();
    OSTREL_FMA_CLONES void publishMeters (const ostrel::dsp::SignalPath::Meters& meters) noexcept;

    ostrel::dsp::SignalPath signalPath;

    // The signal path takes the settings again only when a parameter was set.
    ostrel::ParameterChangeCount parameterChanges;
    std::uint32_t settingsTakenAt = 0;

    std::array<const juce::RangedAudioParameter*, ostrel::parameterTable.size()> parameters {};
    juce::AudioParameterBool* bypassParam = nullptr;

    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelCompressorAudioProcessor)
};
