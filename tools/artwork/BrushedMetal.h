#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A field of horizontal brush streaks, about -1 to 1 per pixel, used to
    give flat fills the grain of brushed metal. */
class BrushedMetal
{
public:
    BrushedMetal (int width, int height, juce::int64 seed);

    float at (int x, int y) const noexcept { return field[(size_t) (y * width + x)]; }

    enum class Grain { horizontal, vertical };

    /** Brightens and darkens every drawn pixel of the image by the streaks. */
    void applyTo (juce::Image& image, float depth, Grain grain = Grain::horizontal) const;

private:
    int width, height;
    std::vector<float> field;
};
