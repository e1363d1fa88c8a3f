#include "ParameterPorts.h"
#include "dsp/FloatBits.h"

#include <cmath>

namespace ostrel::lv2
{
namespace
{
// Often enough for the editor to follow automation smoothly.
constexpr int announcementsPerSecond = 30;
} // namespace

ParameterPorts::ParameterPorts (juce::AudioProcessor& processor)
{
    const auto& all = processor.getParameters();
    jassert ((size_t) all.size() == size);

    for (size_t i = 0; i < size; ++i)
    {
        parameters[i] = dynamic_cast<juce::RangedAudioParameter*> (all[(int) i]);
        jassert (parameters[i] != nullptr && parameters[i]->getParameterID() == parameterTable[i].id);
        lastPortValues[i].store (unconnected);
    }

    ports.fill (&unconnected);

    startTimerHz (announcementsPerSecond);
}

ParameterPorts::~ParameterPorts()
{
    stopTimer();
}

bool ParameterPorts::anyPortMoved() const noexcept
{
    // In nearly every block the host has moved nothing: one test of the
    // ports' bits against those last seen, rather than a branch for each.
    std::int32_t difference = 0;

#pragma GCC unroll 16
    for (size_t i = 0; i < size; ++i)
        difference |= dsp::floatbits::toBits (*ports[i])
                      ^ dsp::floatbits::toBits (lastPortValues[i].load (std::memory_order_relaxed));

    return difference != 0;
}

void ParameterPorts::readHostPorts() noexcept
{
    if (! stateRestored.load (std::memory_order_acquire) && ! anyPortMoved())
        return;

    // Read first: the exchange, a locked instruction, only when there is a restore to take.
    const auto restoredBeforeFirstBlock = stateRestored.load (std::memory_order_acquire) && stateRestored.exchange (false);

    for (size_t i = 0; i < size; ++i)
    {
        const auto value = *ports[i];
        auto& last = lastPortValues[i];
        const auto previous = last.load (std::memory_order_relaxed);

        if (juce::exactlyEqual (previous, value) || ! std::isfinite (value))
            continue;

        if (! (std::isnan (previous) && restoredBeforeFirstBlock))
            setFromHost (i, value);

        // Stored after the parameter is set: the UI compares the two, and must
        // not take a value the parameter does not have yet for one the host lacks.
        last.store (value, std::memory_order_release);
    }
}

void ParameterPorts::setFromHost (size_t index, float plainValue) noexcept
{
    // Through the base class: setValue() changes the value alone, without the
    // listeners' lock that setValueNotifyingHost() takes.
    juce::AudioProcessorParameter& param = *parameters[index];
    const auto normalised = parameters[index]->convertTo0to1 (plainValue);

    if (juce::approximatelyEqual (normalised, param.getValue()))
        return;

    param.setValue (normalised);
    pendingAnnouncements.fetch_or (1u << index, std::memory_order_release);
}

void ParameterPorts::noteStateRestored() noexcept
{
    // The ports' current values count as seen (a port not connected yet is
    // taken note of in the next block): a port the host changes after the
    // restore is still applied.
    for (size_t i = 0; i < size; ++i)
        if (std::isnan (lastPortValues[i].load (std::memory_order_relaxed)))
            lastPortValues[i].store (*ports[i], std::memory_order_relaxed);

    stateRestored = true;
}

void ParameterPorts::announcePendingChanges()
{
    const auto pending = pendingAnnouncements.exchange (0, std::memory_order_acquire);

    for (size_t i = 0; i < size; ++i)
        if ((pending & (1u << i)) != 0)
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
}
} // namespace ostrel::lv2
