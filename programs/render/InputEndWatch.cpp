/*
 * Forwards each stream call to the source and judges from the results whether the decoder has run
 * out of bytes. Until watching starts, an end met is kept only in endedWhileOpening; from then on
 * it can set ranOut, which no call clears again.
 */
#include "InputEndWatch.h"

namespace ostrel::render
{
InputEndWatch::InputEndWatch (std::unique_ptr<juce::InputStream> sourceToWatch, Sign signOfRunningOut)
    : source (std::move (sourceToWatch)), sign (signOfRunningOut)
{
}

juce::int64 InputEndWatch::getTotalLength()
{
    return source->getTotalLength();
}

bool InputEndWatch::isExhausted()
{
    // A decoder asks this only when it needs more bytes.
    const auto exhausted = source->isExhausted();
    endedWhileOpening = endedWhileOpening || (! watching && exhausted);
    // For secondReadAtTheEnd this question proves nothing, as only read() counts visits to the
    // end.
    ranOut = ranOut || (watching && exhausted && (sign == Sign::anyShortRead || sign == Sign::readAtTheEnd));
    return exhausted;
}

int InputEndWatch::read (void* destBuffer, int maxBytesToRead)
{
    const auto bytesRead = source->read (destBuffer, maxBytesToRead);
    // A request for 0 bytes returns 0 anywhere, so it is no sign of the end.
    endedWhileOpening = endedWhileOpening || (! watching && maxBytesToRead > 0 && bytesRead <= 0);

    if (! watching || bytesRead >= maxBytesToRead)
        return bytesRead;

    // With 4096 bytes wanted, 100 is a short read but not one at the end; 0 is both.
    const auto atTheEnd = bytesRead <= 0;
    readsAtTheEnd += atTheEnd ? 1 : 0;

    switch (sign)
    {
        case Sign::anyShortRead:       ranOut = true; break;
        case Sign::readAtTheEnd:       ranOut = ranOut || atTheEnd; break;
        case Sign::secondReadAtTheEnd: ranOut = ranOut || readsAtTheEnd >= 2; break;
        case Sign::none:               break;
    }

    return bytesRead;
}

juce::int64 InputEndWatch::getPosition()
{
    return source->getPosition();
}

bool InputEndWatch::setPosition (juce::int64 newPosition)
{
    endedWhileOpening = false; // the decoder starts over, as after reading to the end for the length
    return source->setPosition (newPosition);
}
} // namespace ostrel::render
