#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace ostrel
{
/** How many times any of the processor's parameters has been set, from
    whichever thread set it. The audio thread takes the settings afresh only
    when the count has moved, rather than reading and comparing all twelve
    every block. */
class ParameterChangeCount
{
public:
    /** After the new value is stored. */
    void note() noexcept { count.fetch_add (1, std::memory_order_release); }

    /** Before the values are read: a value set in between moves the count again. */
    std::uint32_t current() const noexcept { return count.load (std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> count { 0 };
};

/** What every parameter of the layout is besides its framework class. */
class CountsItsChanges
{
public:
    virtual ~CountsItsChanges() = default;

    /** Before any thread but the one that builds the processor can set a value. */
    void countChangesIn (ParameterChangeCount& count) noexcept { changes = &count; }

protected:
    void noteChange() noexcept
    {
        if (changes != nullptr)
            changes->note();
    }

private:
    ParameterChangeCount* changes = nullptr;
};

/** A framework parameter that notes every setting of its value: setValue(),
    which every route in (host, editor, state, program, LV2 port) ends in,
    reports it through valueChanged(). */
template <typename Parameter, typename Value>
class CountedParameter final : public Parameter, public CountsItsChanges
{
public:
    using Parameter::Parameter;

private:
    void valueChanged (Value) override { noteChange(); }
};

using CountedFloatParameter = CountedParameter<juce::AudioParameterFloat, float>;
using CountedBoolParameter = CountedParameter<juce::AudioParameterBool, bool>;
} // namespace ostrel
