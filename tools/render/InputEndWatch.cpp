/*
 * Passes each call on to the wrapped stream and notes in ranOut when the reader reaches its end.
 * What counts as the end depends on sign, and nothing is noted unless watching is set. Once true,
 * ranOut is not cleared by these methods.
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
    ranOut = ranOut || (watching && sign != Sign::none && exhausted);
    return exhausted;
}

int InputEndWatch::read (void* destBuffer, int maxBytesToRead)
{
    const auto bytesRead = source->read (destBuffer, maxBytesToRead);
    const auto cameShort = bytesRead < maxBytesToRead;
    const auto atTheEnd = cameShort && bytesRead <= 0;
    // Asked for 100 bytes and given 40, only anyShortRead counts it; given 0, readAtTheEnd does
    // too.
    ranOut = ranOut || (watching && (sign == Sign::anyShortRead ? cameShort : sign == Sign::readAtTheEnd && atTheEnd));
    return bytesRead;
}

juce::int64 InputEndWatch::getPosition()
{
    return source->getPosition();
}

bool InputEndWatch::setPosition (juce::int64 newPosition)
{
    return source->setPosition (newPosition);
}
} // namespace ostrel::render
