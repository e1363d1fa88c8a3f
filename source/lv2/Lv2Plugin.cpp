#include "Lv2Plugin.h"
#include "Identity.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ostrel::lv2
{
namespace
{
std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

constexpr auto bypassIndex = (size_t) ParameterIndex::bypass;

bool overlap (const float* a, const float* b, int numFrames) noexcept
{
    // Two runs of the same length share memory when their starts lie less
    // than a run apart either way: one unsigned comparison of the distance.
    const auto bytes = (std::uintptr_t) numFrames * sizeof (float);
    const auto distance = reinterpret_cast<std::uintptr_t> (a) - reinterpret_cast<std::uintptr_t> (b);
    return a != nullptr && b != nullptr && distance + bytes - 1 < 2 * bytes - 1;
}
} // namespace

Plugin::Urids::Urids (const LV2_URID_Map& map)
    : atomInt (map.map (map.handle, LV2_ATOM__Int)),
      atomString (map.map (map.handle, LV2_ATOM__String)),
      atomSequence (map.map (map.handle, LV2_ATOM__Sequence)),
      state (map.map (map.handle, stateKey)),
      program (map.map (map.handle, programKey))
{
}

Plugin::Plugin (double sampleRate, const HostFeatures& features)
    : processor (createProcessor()),
      blockLength (features.blockLength)
{
    if (features.map != nullptr)
        urids.emplace (*features.map);

    processor->setRateAndBufferSizeDetails (sampleRate, blockLength);
    processor->prepareToPlay (sampleRate, blockLength);
    audio.setSize (2, blockLength);
    messageThreadGuard.reset();
}

OstrelCompressorAudioProcessor& Plugin::compressor() noexcept
{
    // createPluginFilter() makes the product's own processor.
    return static_cast<OstrelCompressorAudioProcessor&> (*processor);
}

Plugin::~Plugin()
{
    if (! holdsMessageThreadLock())
        messageThreadGuard.emplace();
}

void Plugin::connect (uint32_t port, void* data) noexcept
{
    switch (port)
    {
        case audioInLeft:   audioIn[0] = static_cast<const float*> (data); return;
        case audioInRight:  audioIn[1] = static_cast<const float*> (data); return;
        case audioOutLeft:  audioOut[0] = static_cast<float*> (data); return;
        case audioOutRight: audioOut[1] = static_cast<float*> (data); return;
        case eventsIn:      return;  // nothing the plug-in listens to
        case eventsOut:     events = static_cast<LV2_Atom_Sequence*> (data); return;
        case latency:       latencyPort = static_cast<float*> (data); return;
        case freeWheeling:  freeWheelingPort = static_cast<const float*> (data); return;
        case enabled:       enabledPort = static_cast<const float*> (data); return;
        default:            break;
    }

    if (port >= firstParameter && port < numPorts)
        parameters.connect (port - firstParameter, static_cast<const float*> (data));
}

void Plugin::run (uint32_t numFrames) noexcept
{
    parameters.readHostPorts();
    applyHostEnabled (enabledPort == nullptr || *enabledPort > 0.5f);

    // A virtual call, made only when the host switches free-wheeling.
    if (const auto freeWheeling = freeWheelingPort != nullptr && *freeWheelingPort > 0.5f;
        freeWheeling != processor->isNonRealtime())
        processor->setNonRealtime (freeWheeling);

    for (uint32_t done = 0; done < numFrames; done += (uint32_t) blockLength)
        process (done, (int) std::min<uint32_t> (numFrames - done, (uint32_t) blockLength));

    if (latencyPort != nullptr)
        *latencyPort = (float) processor->getLatencySamples();

    writeNoEvents();
}

/*  lv2:enabled is the host's own on/off switch; the bypass parameter is also
    the plug-in's control. Only a change of the port is applied, so the control
    (set by the host, automation or the editor) is not overwritten on every
    block; the first block applies only "disabled", so a restored bypass stays.
*/
void Plugin::applyHostEnabled (bool isEnabled) noexcept
{
    const auto first = ! lastHostEnabled.has_value();

    if (lastHostEnabled == isEnabled)
        return;

    lastHostEnabled = isEnabled;

    if (! (first && isEnabled))
        parameters.setFromHost (bypassIndex, isEnabled ? 0.0f : 1.0f);
}

// The host may run in place, with any input on any output. The audio goes
// through the output buffers themselves when each output is its own and
// neither input lies in the other channel's output; otherwise through a
// buffer of the plug-in's own.
bool Plugin::outputsCanHoldTheAudio (uint32_t offset, int numFrames) const noexcept
{
    const auto in = [&] (int ch) { return audioIn[ch] != nullptr ? audioIn[ch] + offset : nullptr; };
    const auto out = [&] (int ch) { return audioOut[ch] != nullptr ? audioOut[ch] + offset : nullptr; };

    return out (0) != nullptr && out (1) != nullptr && ! overlap (out (0), out (1), numFrames)
           && ! overlap (in (0), out (1), numFrames) && ! overlap (in (1), out (0), numFrames);
}

void Plugin::process (uint32_t offset, int numFrames) noexcept
{
    const auto inOutputs = outputsCanHoldTheAudio (offset, numFrames);
    float* channels[2] {};
    const float* inputs[2] {};

    // Each channel is read where the host has it, in place or from memory
    // apart from where it is processed; copied first only when the two
    // overlap otherwise.
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* processedHere = inOutputs ? audioOut[channel] + offset : audio.getWritePointer (channel);
        const auto* input = audioIn[channel] != nullptr ? audioIn[channel] + offset : nullptr;
        channels[channel] = processedHere;
        inputs[channel] = processedHere;

        if (input == nullptr)
            std::fill_n (processedHere, numFrames, 0.0f);
        else if (input != processedHere && overlap (input, processedHere, numFrames))
            std::memmove (processedHere, input, (size_t) numFrames * sizeof (float));
        else
            inputs[channel] = input;
    }

    compressor().processFrom (inputs, channels, 2, numFrames);

    if (! inOutputs)
        for (int channel = 0; channel < 2; ++channel)
            if (audioOut[channel] != nullptr)
                std::copy_n (channels[channel], numFrames, audioOut[channel] + offset);
}

// The output sequence is the plug-in's to fill, even when it has nothing to say.
void Plugin::writeNoEvents() noexcept
{
    if (events == nullptr)
        return;

    if (! urids.has_value() || events->atom.size < sizeof (LV2_Atom_Sequence_Body))
    {
        events->atom = { 0, 0 };
        return;
    }

    events->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urids->atomSequence };
    events->body = { 0, 0 };
}

LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (! urids.has_value())
        return LV2_STATE_ERR_NO_FEATURE;

    const auto lock = lockMessageThread();

    // The state is written from the parameter tree: bring it up to date first.
    parameters.announcePendingChanges();

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();

    return store (handle, urids->state, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, urids->atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (! urids.has_value())
        return LV2_STATE_ERR_NO_FEATURE;

    const auto lock = lockMessageThread();
    parameters.noteStateRestored();
    parameters.announcePendingChanges();

    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;

    // A factory preset's state names its program; any other holds the whole state.
    const auto* program = retrieve (handle, urids->program, &size, &type, &flags);

    if (program != nullptr && type == urids->atomInt && size == sizeof (int32_t))
    {
        restoreProgram (program);
        return LV2_STATE_SUCCESS;
    }

    if (const auto* state = retrieve (handle, urids->state, &size, &type, &flags))
        return restoreState (state, size, type);

    return LV2_STATE_ERR_NO_PROPERTY;
}

void Plugin::restoreProgram (const void* data)
{
    int32_t program;
    std::memcpy (&program, data, sizeof (program));
    processor->setCurrentProgram (program);
}

LV2_State_Status Plugin::restoreState (const void* data, size_t size, uint32_t type)
{
    if (type != urids->atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size));
    processor->setStateInformation (block.getData(), (int) block.getSize());
    return LV2_STATE_SUCCESS;
}
} // namespace ostrel::lv2
