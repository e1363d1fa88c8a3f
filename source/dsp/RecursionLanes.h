#pragma once

#include "VectorLanes.h"

#include <utility>

namespace ostrel::dsp
{
/** The first-order recursion y[k] = r y[k-1] + u[k] over the eight lanes of a
    vector, taken as groups of groupSize consecutive samples: one group of
    eight samples of one channel, or two groups of four, the left channel's
    in the low lanes and the right's in the high ones. Each group is unrolled
    into a running sum taken in doubling steps (three for eight samples, two
    for four), so that the chain each group waits for is one multiply and
    one add instead of one of each per sample. The first lane of a group is
    worked out as the plain recursion would, the others differ from it by
    rounding only. */
template <int groupSize>
class RecursionLanes
{
public:
    static_assert (groupSize == 4 || groupSize == 8);

    explicit RecursionLanes (float r) noexcept
    {
        auto power = 1.0f;
        for (int lane = 0; lane < groupSize; ++lane)
        {
            power *= r;
            for (int group = 0; group < numLanes<Float8>; group += groupSize)
                powers[group + lane] = power;
        }

        fill (r1, r);
        fill (r2, powers[1]);
        fill (r4, powers[3]);
    }

    /** u holds each group's inputs and receives its outputs; before holds the
        output before each group in every lane of it. */
    forcedinline void run (Float8& u, const Float8& before) const noexcept
    {
        addShifted<1> (u, r1);
        addShifted<2> (u, r2);

        if constexpr (groupSize > 4)
            addShifted<4> (u, r4);

        u += powers * before;
    }

    /** Each group's last output in every lane of it, the before of the next group. */
    static forcedinline void keepLast (Float8& before, const Float8& outputs) noexcept
    {
        takeLastOfEachGroup (before, outputs, lanes);
    }

private:
    static constexpr std::make_integer_sequence<int, numLanes<Float8>> lanes {};

    /** One doubling step: each lane adds the lane shift places before it in
        its group, weighted; the first shift lanes of a group add nothing. */
    template <int shift>
    static forcedinline void addShifted (Float8& u, const Float8& weight) noexcept
    {
        addShifted<shift> (u, weight, lanes);
    }

    template <int shift, int... lane>
    static forcedinline void addShifted (Float8& u, const Float8& weight, std::integer_sequence<int, lane...>) noexcept
    {
        u +=
            weight
            * __builtin_shufflevector (u, Float8 {}, (lane % groupSize >= shift ? lane - shift : numLanes<Float8>) ...);
    }

    template <int... lane>
    static forcedinline void takeLastOfEachGroup (Float8& before, const Float8& outputs,
                                                  std::integer_sequence<int, lane...>) noexcept
    {
        before = __builtin_shufflevector (outputs, outputs, (lane / groupSize * groupSize + groupSize - 1)...);
    }

    Float8 r1, r2, r4;
    Float8 powers; // r^1 to r^groupSize in each group
};
} // namespace ostrel::dsp
