#pragma once

#include <juce_core/juce_core.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace ostrel
{
/** Denormals flushed to zero for the life of the object, as
    juce::ScopedNoDenormals does, but the status register is written only
    where the caller has not set the two flags already (hosts mostly have),
    and put back only if it was written: a write to it costs tens of cycles,
    twice a block, where a short block's samples cost a few hundred. */
class FlushDenormals
{
public:
#if defined(__SSE__)
    FlushDenormals() noexcept : callers (_mm_getcsr())
    {
        if (! flagsWereSet())
            _mm_setcsr (callers | flags);
    }

    ~FlushDenormals()
    {
        if (! flagsWereSet())
            _mm_setcsr (callers);
    }

private:
    static constexpr unsigned int flags = 0x8040; // flush to zero, denormals are zero

    bool flagsWereSet() const noexcept { return (callers & flags) == flags; }

    unsigned int callers;
#else
private:
    juce::ScopedNoDenormals noDenormals;
#endif

    JUCE_DECLARE_NON_COPYABLE (FlushDenormals)
};
} // namespace ostrel
