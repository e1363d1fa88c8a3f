/*
 * Writes audio through a JUCE writer into a temporary file and moves it over the target at the
 * end. The calls must come in the order open, write as often as needed, commit, because the writer
 * exists only between a successful open and the commit. If commit is never reached, the writer is
 * destroyed before the temporary file, so the file is closed by the time it is deleted.
 */
#include "WavOutputFile.h"

namespace ostrel::render
{
WavOutputFile::WavOutputFile (const juce::File& target)
    : temporary (target, juce::TemporaryFile::useHiddenFile)
{
}

juce::Result WavOutputFile::open (double sampleRate, int numChannels, int bitsPerSample)
{
    const auto& target = temporary.getTargetFile();
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (stream->failedToOpen())
        return juce::Result::fail ("cannot write in folder " + target.getParentDirectory().getFullPathName() + ": "
                                   + stream->getStatus().getErrorMessage());

    // The writer takes over the stream only when it is created. On failure the unique_ptr still
    // owns the stream and deletes it.
    writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                          bitsPerSample, {}, 0));

    if (writer == nullptr)
        return juce::Result::fail ("cannot write a " + juce::String (bitsPerSample) + "-bit WAV file at "
                                   + juce::String (sampleRate) + " Hz");

    stream.release();   // now owned by the writer
    return juce::Result::ok();
}

juce::Result WavOutputFile::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (writer->writeFromAudioSampleBuffer (buffer, start, numSamples))
        return juce::Result::ok();

    return juce::Result::fail ("writing " + temporary.getTargetFile().getFullPathName() + " failed (disk full?)");
}

juce::Result WavOutputFile::commit()
{
    // The file must be closed before the move, or the target could receive a header without the
    // final length.
    writer.reset();   // writes the final header and closes the file

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + temporary.getTargetFile().getFullPathName());

    return juce::Result::ok();
}
} // namespace ostrel::render
