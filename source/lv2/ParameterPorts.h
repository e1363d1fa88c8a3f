#pragma once

#include "plugin/Parameters.h"

#include <array>
#include <atomic>
#include <limits>

namespace ostrel::lv2
{
/*  The parameters, each on an input control port of its own: hosts show and
    automate ports everywhere. The host owns a port's value; the plug-in
    applies it when it changes, so values the plug-in sets itself (editor,
    program, restored state) stay until the host moves that control.

    The audio thread sets a parameter's value without telling its listeners,
    which would take their lock, and flags it; the message thread then
    announces it, so the editor, the parameter tree and the state follow.
*/
class ParameterPorts final : private juce::Timer
{
public:
    static constexpr size_t size = parameterTable.size();

    explicit ParameterPorts (juce::AudioProcessor& processor);
    ~ParameterPorts() override;

    void connect (size_t index, const float* port) noexcept { ports[index] = port != nullptr ? port : &unconnected; }

    /** Audio thread, at the start of every block: applies each port the host
        changed since the last block. */
    void readHostPorts() noexcept;

    /** Audio thread: sets a parameter to a plain value as the host's own
        change. */
    void setFromHost (size_t index, float plainValue) noexcept;

    /** Before a state is restored: a state restored before the first block
        wins over the ports' first values, as a host that keeps only the
        plug-in's state leaves them at their defaults. */
    void noteStateRestored() noexcept;

    /** Message thread: tells the parameters' listeners of the values the audio
        thread set. */
    void announcePendingChanges();

    /** The value of a parameter's port as the last block saw it; NaN before
        the first block. */
    float hostValue (size_t index) const noexcept { return lastPortValues[index].load (std::memory_order_acquire); }

    juce::RangedAudioParameter& parameter (size_t index) const noexcept { return *parameters[index]; }

private:
    void timerCallback() override { announcePendingChanges(); }
    bool anyPortMoved() const noexcept;

    // What a port the host has not connected reads: a NaN, never applied,
    // whose bits are those of a value not seen yet.
    static constexpr float unconnected = std::numeric_limits<float>::quiet_NaN();

    static_assert (size <= 32, "one bit of pendingAnnouncements a parameter");

    std::array<juce::RangedAudioParameter*, size> parameters {};
    std::array<const float*, size> ports;
    std::array<std::atomic<float>, size> lastPortValues;
    std::atomic<uint32_t> pendingAnnouncements { 0 };
    std::atomic<bool> stateRestored { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterPorts)
};
} // namespace ostrel::lv2
