// Denormals flush inside the scope, and the caller's status register is as
// it was afterwards, whether or not the caller had set the flags itself.

#include "plugin/FlushDenormals.h"

#include <gtest/gtest.h>

#if defined(__SSE__)
#include <xmmintrin.h>

namespace
{
constexpr unsigned int flushFlags = 0x8040;

// The register without its six sticky exception flags, which the products
// below raise.
unsigned int controlBits() { return _mm_getcsr() & ~0x3fu; }

// Through volatile, so that the compiler cannot work the product out itself.
float smallestProduct()
{
    volatile float tiny = 1.0e-30f, small = 1.0e-10f;
    return tiny * small;
}

class FlushDenormalsScope : public testing::TestWithParam<bool> {};

TEST_P (FlushDenormalsScope, FlushesInsideAndLeavesTheCallersRegisterAsItWas)
{
    const auto original = _mm_getcsr();
    const auto callers = GetParam() ? (original | flushFlags) : (original & ~flushFlags);
    _mm_setcsr (callers);
    ASSERT_EQ (juce::exactlyEqual (smallestProduct(), 0.0f), GetParam()) << "the caller's flags take effect";

    {
        const ostrel::FlushDenormals flush;
        EXPECT_TRUE (juce::exactlyEqual (smallestProduct(), 0.0f));
        EXPECT_EQ (controlBits() & flushFlags, flushFlags);
    }

    EXPECT_EQ (controlBits(), callers & ~0x3fu);
    _mm_setcsr (original);
}

INSTANTIATE_TEST_SUITE_P (CallerFlags, FlushDenormalsScope, testing::Values (false, true),
                          [] (const auto& test) { return test.param ? "AlreadySet" : "NotSet"; });
} // namespace
#endif
