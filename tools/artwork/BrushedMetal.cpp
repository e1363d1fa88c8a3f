/*
 * Makes a repeatable field of streaks from seeded noise and multiplies an image's colours by it.
 * The constructor blurs each row of noise into streaks, adds a little of the raw noise and a tone
 * per row, then scales the whole field at once so rows keep their relative strength. applyTo only
 * reads the field, so one instance can grain several images.
 */
#include "BrushedMetal.h"

#include <cmath>

namespace
{
// A running box blur along a row, wrapping at the ends so streaks stay even.
std::vector<float> boxBlur (const std::vector<float>& row, int radius)
{
    // The index arithmetic adds n only once, so radius must not exceed n or an index would go
    // negative.
    const int n = (int) row.size();
    std::vector<float> out ((size_t) n);
    float sum = 0.0f;

    // Primes the window for x = 0: with radius 24 it sums 49 values, the first 24 taken from the
    // row's end.
    for (int i = -radius; i <= radius; ++i)
        sum += row[(size_t) ((i + n) % n)];

    for (int x = 0; x < n; ++x)
    {
        out[(size_t) x] = sum / (float) (2 * radius + 1);
        // Slides the window one step, adding the value that enters and dropping the one that
        // leaves, so the cost does not grow with the radius.
        sum += row[(size_t) ((x + radius + 1) % n)] - row[(size_t) ((x - radius + n) % n)];
    }

    return out;
}

void normalise (std::vector<float>& values)
{
    double sumSquares = 0.0;

    for (auto v : values)
        sumSquares += (double) v * v;

    // The tiny addend keeps an all-zero field from dividing by zero.
    const auto scale = (float) (1.0 / std::sqrt (sumSquares / (double) values.size() + 1.0e-12));

    // After scaling to a root mean square of 1, a value of 2.5 maps to 1 and anything stronger is
    // clipped.
    for (auto& v : values)
        v = juce::jlimit (-1.0f, 1.0f, v * scale / 2.5f);
}
} // namespace

BrushedMetal::BrushedMetal (int w, int h, juce::int64 seed)
    : width (w), height (h), field ((size_t) (w * h))
{
    juce::Random random (seed);
    std::vector<float> row ((size_t) w);

    for (int y = 0; y < h; ++y)
    {
        for (auto& v : row)
            v = random.nextFloat() * 2.0f - 1.0f;

        // Long streaks with a little fine scratch on top; each row its own stroke depth.
        const auto streaks = boxBlur (boxBlur (row, 24), 24);
        const float rowTone = (random.nextFloat() * 2.0f - 1.0f) * 0.02f;

        for (int x = 0; x < w; ++x)
            field[(size_t) (y * w + x)] = streaks[(size_t) x] + 0.05f * row[(size_t) x] + rowTone;
    }

    normalise (field);
}

void BrushedMetal::applyTo (juce::Image& image, float depth, Grain grain) const
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    // Vertical grain reads the field turned on its side, wrapping where the picture is larger.
    const auto streak = [this, grain] (int x, int y)
    {
        return grain == Grain::horizontal ? at (x % width, y % height) : at (y % width, x % height);
    };

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);

            // Empty pixels stay untouched, so the shape's surroundings remain transparent.
            if (colour.getAlpha() == 0)
                continue;

            const float gain = 1.0f + depth * streak (x, y);
            // Clamped before narrowing: 230 at gain 1.22 gives 281, which would wrap round to a
            // dark 25 instead of 255.
            const auto scaled = [gain] (juce::uint8 c) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c * gain)); };
            pixels.setPixelColour (x, y, juce::Colour (scaled (colour.getRed()), scaled (colour.getGreen()),
                                                       scaled (colour.getBlue()), colour.getAlpha()));
        }
}
