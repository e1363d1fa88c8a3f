#pragma once

#include "HostFeatures.h"
#include "MessageThread.h"
#include "ParameterPorts.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class OstrelCompressorAudioProcessor;

namespace ostrel::lv2
{
/** One instance of the plug-in as an LV2 host sees it: the processor behind
    the ports, its state, and the host's enable and free-wheeling switches. */
class Plugin
{
public:
    Plugin (double sampleRate, const HostFeatures& features);
    ~Plugin();

    void connect (uint32_t port, void* data) noexcept;

    /** The audio thread's call: never waits, locks or allocates. */
    void run (uint32_t numFrames) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    ParameterPorts& getParameterPorts() noexcept { return parameters; }

private:
    struct Urids
    {
        explicit Urids (const LV2_URID_Map& map);

        LV2_URID atomInt, atomString, atomSequence, state, program;
    };

    OstrelCompressorAudioProcessor& compressor() noexcept;
    void applyHostEnabled (bool isEnabled) noexcept;
    bool outputsCanHoldTheAudio (uint32_t offset, int numFrames) const noexcept;
    void process (uint32_t offset, int numFrames) noexcept;
    void writeNoEvents() noexcept;
    void restoreProgram (const void* data);
    LV2_State_Status restoreState (const void* data, size_t size, uint32_t type);

    juce::ScopedJuceInitialiser_GUI framework;
    MessageThread messageThread;

    // The message thread runs the processor's timers: it is kept out while the
    // host's thread builds or destroys the processor.
    std::optional<juce::MessageManagerLock> messageThreadGuard = lockMessageThread();

    std::unique_ptr<juce::AudioProcessor> processor;
    ParameterPorts parameters { *processor };
    std::optional<Urids> urids;
    juce::AudioBuffer<float> audio; // the plug-in's own, for layouts the outputs cannot hold
    int blockLength;

    const float* audioIn[2] {};
    float* audioOut[2] {};
    LV2_Atom_Sequence* events = nullptr;
    float* latencyPort = nullptr;
    const float* freeWheelingPort = nullptr;
    const float* enabledPort = nullptr;
    std::optional<bool> lastHostEnabled;

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
} // namespace ostrel::lv2
