#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::render
{
/** The stream an audio reader decodes from, watched for the moment the reader
    wants bytes the file no longer holds: a file that ends before its header
    says. The readers fill such a gap with silence and report success, so
    this is the only sign of it. */
class InputEndWatch final : public juce::InputStream
{
public:
    /** What gives away a file that ends too soon depends on how its reader reads. */
    enum class Sign
    {
        anyShortRead, // the reader asks for exactly the bytes its header promises (WAV, AIFF)
        readAtTheEnd, // a decoder reads ahead, so its last read is short as a rule (FLAC)
        // The length is the last page's position; the reader decodes a buffer
        // ahead and, once out of data, fills it with silence: reaching the end
        // twice before the length means the pages ended before it (Ogg).
        secondReadAtTheEnd,
        none          // nothing to watch for
    };

    InputEndWatch (std::unique_ptr<juce::InputStream> source, Sign signOfRunningOut);

    /** Called once the reader is open: finding the length may read to the end
        (and start over). A decoder that met the end while still reading the
        header and did not start over has nothing left to decode, and will
        not come back to the stream to give that away. */
    void startWatching() noexcept
    {
        watching = true;
        ranOut = ranOut || (sign == Sign::readAtTheEnd && endedWhileOpening);
    }

    /** Called at the length the reader reported: reading on gives silence,
        and a reader may go to the stream for it. */
    void stopWatching() noexcept { watching = false; }

    bool hasRunOut() const noexcept { return ranOut; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> source;
    const Sign sign;
    bool watching = false, ranOut = false, endedWhileOpening = false;
    int readsAtTheEnd = 0;
};
} // namespace ostrel::render
