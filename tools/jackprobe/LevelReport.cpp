/*
 * Turns a recording of the stepped tone into loud and quiet levels for each channel and decides
 * whether the gap between them shrank as wanted. The constructor does all the measuring, and judge
 * only prints and compares the stored figures. Sent levels are computed from the tone itself over
 * the same frames as the received ones.
 */
#include "LevelReport.h"

#include <cmath>
#include <iomanip>

namespace
{
// Below this the output counts as silent.
constexpr float silenceDb = -60.0f;

// Compares the end of each step, after the compressor has settled on it and
// well clear of the round trip through the JACK graph.
constexpr double windowStart = 0.6, windowEnd = 0.9;

// The first loud/quiet pair only shows the start-up.
constexpr int firstMeasuredSegment = 2;

// The tiny addend avoids the logarithm of zero and puts digital silence at -200 dB. A full-scale
// sine, with a mean square of 0.5, gives about -3 dB.
float rmsDb (double sumOfSquares, std::int64_t count)
{
    return 10.0f * (float) std::log10 (sumOfSquares / (double) count + 1.0e-20);
}

struct LevelPair
{
    double loudDb = 0, quietDb = 0;
    int loudCount = 0, quietCount = 0;

    void add (bool isLoud, float levelDb)
    {
        (isLoud ? loudDb : quietDb) += levelDb;
        ++(isLoud ? loudCount : quietCount);
    }

    // Without a single step of its kind the mean is 0 / 0, a NaN. Comparisons with it are false in
    // judge, so too short a recording fails.
    float meanLoud() const { return (float) (loudDb / loudCount); }
    float meanQuiet() const { return (float) (quietDb / quietCount); }
};
} // namespace

LevelReport::LevelReport (const SteppedTone& t, const std::vector<std::vector<float>>& recording)
    : tone (t)
{
    for (const auto& received : recording)
        channels.push_back (measure (received));
}

bool LevelReport::isFinite (const std::vector<float>& samples)
{
    for (auto sample : samples)
        if (! std::isfinite (sample))
            return false;

    return true;
}

LevelReport::ChannelLevels LevelReport::measure (const std::vector<float>& received) const
{
    const auto length = tone.segmentLength();
    // An incomplete step at the end is dropped.
    const auto numSegments = (int) ((std::int64_t) received.size() / length);
    LevelPair sent, got;

    for (int segment = firstMeasuredSegment; segment < numSegments; ++segment)
    {
        // With 24000 frames per step, segment 2 is measured from 62400 to 69600. The received tone
        // lags by the round trip, but the window still sees the same step while that lag is below
        // 0.6 of a step.
        const auto begin = segment * length + (std::int64_t) (windowStart * (double) length);
        const auto end = segment * length + (std::int64_t) (windowEnd * (double) length);
        double sentSum = 0, receivedSum = 0;

        for (auto frame = begin; frame < end; ++frame)
        {
            const double s = tone.sampleAt (frame), r = received[(size_t) frame];
            sentSum += s * s;
            receivedSum += r * r;
        }

        sent.add (tone.isLoudSegment (segment), rmsDb (sentSum, end - begin));
        got.add (tone.isLoudSegment (segment), rmsDb (receivedSum, end - begin));
    }

    // The finiteness check covers the whole recording, including frames outside the windows.
    return { sent.meanLoud(), sent.meanQuiet(), got.meanLoud(), got.meanQuiet(), isFinite (received) };
}

bool LevelReport::judge (std::ostream& out, float minReductionDb, float maxReductionDb) const
{
    auto allGood = true;
    out << std::fixed << std::setprecision (1);

    for (size_t ch = 0; ch < channels.size(); ++ch)
    {
        const auto& c = channels[ch];
        // Sent levels of -10 and -30 with received ones of -12 and -24 give 20 - 12 = 8 dB; a
        // negative figure means the gap grew.
        const auto reduction = c.gapReductionDb();
        const auto isGood = c.isFinite && c.receivedLoudDb > silenceDb
                            && reduction >= minReductionDb && reduction <= maxReductionDb;

        out << "channel " << ch + 1 << ": sent loud " << c.sentLoudDb << " / quiet " << c.sentQuietDb
            << " dBFS RMS; received loud " << c.receivedLoudDb << " / quiet " << c.receivedQuietDb
            << " dBFS RMS" << (c.isFinite ? "" : " (NOT FINITE)")
            << "; gap " << c.sentLoudDb - c.sentQuietDb << " -> " << c.receivedLoudDb - c.receivedQuietDb
            << " dB, reduced by " << reduction << " dB (wanted " << minReductionDb << " to " << maxReductionDb
            << ") " << (isGood ? "ok" : "FAIL") << "\n";

        // The loop goes on after a failure so that every channel is printed.
        allGood = allGood && isGood;
    }

    return allGood;
}
