#pragma once

#include "SteppedTone.h"

#include <ostream>
#include <vector>

/** Measures, per channel, the settled RMS level of the loud and the quiet
    steps as sent and as received, and judges the received signal. */
class LevelReport
{
public:
    LevelReport (const SteppedTone& tone, const std::vector<std::vector<float>>& recording);

    /** Prints the figures; true when every channel is finite, not silent and
        its loud/quiet gap shrank by minReductionDb to maxReductionDb. */
    bool judge (std::ostream& out, float minReductionDb, float maxReductionDb) const;

private:
    struct ChannelLevels
    {
        float sentLoudDb = 0, sentQuietDb = 0, receivedLoudDb = 0, receivedQuietDb = 0;
        bool isFinite = true;

        float gapReductionDb() const noexcept
        {
            return (sentLoudDb - sentQuietDb) - (receivedLoudDb - receivedQuietDb);
        }
    };

    ChannelLevels measure (const std::vector<float>& received) const;
    static bool isFinite (const std::vector<float>& samples);

    const SteppedTone& tone;
    std::vector<ChannelLevels> channels;
};
