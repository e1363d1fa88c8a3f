// Runs the built ostrel-render program on generated files.
#include "AudioFixtures.h"
#include "OggPages.h"
#include "plugin/PluginProcessor.h"
#include "RenderToolRunner.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel::render::test
{
namespace
{
constexpr double sampleRate = 44100.0;

std::string path (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Asks the plugin itself instead of holding a number, so the expectation follows the processor;
// 512 is the tool's default block size.
int reportedLatency (double rate)
{
    OstrelCompressorAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    return processor.getLatencySamples();
}

// Picks the number out of the summary line: "largest gain reduction 14.2 dB" gives 14.2. Without
// the phrase the text is empty and the result 0, which fails a check for more than 10.
float largestGainReduction (const std::string& summary)
{
    const auto text = juce::String (summary).fromFirstOccurrenceOf ("largest gain reduction ", false, false);
    return text.upToFirstOccurrenceOf (" dB", false, false).getFloatValue();
}

std::string describe (const std::vector<std::string>& arguments)
{
    std::string text;

    for (const auto& argument : arguments)
        text += " " + argument;

    return text;
}

/** A short AIFF file with some bytes of its COMM chunk, from the chunk's
    name on, replaced: fields a damaged header may hold. */
void writeAiffWithCommBytes (const juce::File& file, size_t offset, std::vector<juce::uint8> bytes)
{
    // ASSERT_ leaves only this function, so the caller goes on after a failure; it is also why the
    // helper returns void.
    juce::AiffAudioFormat aiff;
    ASSERT_TRUE (writeAudioFile (file, aiff, makeSine (1, 100, sampleRate, 440.0f, 0.5f), sampleRate, 16));
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    auto* begin = static_cast<char*> (data.getData());
    const char name[] = "COMM";
    // Offsets count from the chunk's name: 4 bytes of name, 4 of size and 2 of channel count put
    // the frame count at 10 and the bits per sample at 14.
    auto* chunk = std::search (begin, begin + data.getSize(), name, name + 4);
    // If the name is not found, search returns the end, so this also stops a write outside the
    // block.
    ASSERT_LT (chunk + offset + bytes.size(), begin + data.getSize());
    std::copy (bytes.begin(), bytes.end(), chunk + offset);
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

bool isOneLine (const std::string& text)
{
    return text.size() > 1 && text.back() == '\n' && std::count (text.begin(), text.end(), '\n') == 1;
}

// Shared steps of the tests: write an input, run the program, read the result back. gtest builds a
// new object for each test, and with it a new ScratchFolder.
class RenderToolTest : public testing::Test
{
protected:
    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, int bits = 24)
    {
        const auto file = folder.file (name);
        juce::WavAudioFormat wav;
        // EXPECT rather than ASSERT, as ASSERT_ cannot be used in a function that returns a value.
        EXPECT_TRUE (writeAudioFile (file, wav, audio, sampleRate, bits)) << name;
        return file;
    }

    AudioFileContents readBack (const juce::File& file)
    {
        auto contents = readAudioFile (file);
        EXPECT_TRUE (contents.has_value()) << file.getFullPathName();
        // A failed read is recorded and yields an empty buffer, so later checks see 0 samples
        // instead of reaching into an empty optional.
        return contents.has_value() ? std::move (*contents) : AudioFileContents {};
    }

    // For runs that must succeed; tests of failures call runRenderTool directly.
    ToolRun render (std::vector<std::string> arguments)
    {
        auto run = runRenderTool (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (run.standardError, "") << "stderr is no terminal: no progress bar";
        EXPECT_TRUE (isOneLine (run.standardOutput)) << run.standardOutput;
        return run;
    }

    ScratchFolder folder;
};
} // namespace

TEST_F (RenderToolTest, CompressesAStereoSineIntoAnAlignedFileOfTheSameShape)
{
    const auto seconds = 1;
    // The sine peaks at full scale, 20 dB over the threshold set below. Ratio 4 brings those 20 dB
    // down to 5, about 15 dB of reduction in the steady state; the limits of 10 and 8 dB leave
    // room for how the level is detected.
    const auto input = makeSine (2, seconds * (int) sampleRate, sampleRate, 1000.0f, 1.0f);
    const auto inFile = writeWav ("sine.wav", input);
    const auto outFile = folder.file ("sine-compressed.wav");

    // Make-up gain would raise the output again and spoil the level check, so autogain is off.
    const auto run = render ({ "--set", "threshold=-20", "--set", "ratio=4", "--set", "autogain=0", "--align",
                               path (inFile), path (outFile) });
    EXPECT_GT (largestGainReduction (run.standardOutput), 10.0f) << run.standardOutput;

    const auto output = readBack (outFile);
    ASSERT_EQ (output.audio.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (output.audio.getNumChannels(), 2);
    EXPECT_EQ (output.sampleRate, sampleRate);
    EXPECT_EQ (output.bitsPerSample, 32);
    EXPECT_TRUE (output.isFloatingPoint);

    // Only the second half second is measured, to keep the start of the attack out of the level.
    const auto half = input.getNumSamples() / 2;

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LT (rmsDecibels (output.audio, ch, half, half), rmsDecibels (input, ch, half, half) - 8.0f) << ch;
        // One period is 44.1 samples, so within 8 samples either way the sine has a single best
        // match and the lag is unambiguous.
        EXPECT_EQ (bestLag (output.audio.getReadPointer (ch), input.getReadPointer (ch), input.getNumSamples(), 8), 0)
            << ch;
    }
}

TEST_F (RenderToolTest, AlignTakesOutExactlyTheReportedLatency)
{
    // Whole blocks, so that both runs cut the input at the same places.
    const auto input = makeNoise (2, 43 * 512, 11, 0.5f);
    const auto inFile = writeWav ("noise.wav", input);
    const auto alignedFile = folder.file ("aligned.wav");
    const auto delayedFile = folder.file ("delayed.wav");
    const auto latency = reportedLatency (sampleRate);
    // With no latency the two files would match trivially and the test would show nothing.
    ASSERT_GT (latency, 0);

    // A fixed seed, because mojo depends on it and the two runs must differ by --align alone.
    const auto settings = std::vector<std::string> { "--set", "threshold=-24", "--set", "mojo=50", "--seed", "5" };
    const auto withFiles = [] (std::vector<std::string> arguments, std::initializer_list<std::string> more)
    {
        arguments.insert (arguments.end(), more);
        return arguments;
    };
    render (withFiles (settings, { "--align", path (inFile), path (alignedFile) }));
    render (withFiles (settings, { path (inFile), path (delayedFile) }));

    const auto aligned = readBack (alignedFile), delayed = readBack (delayedFile);
    const auto length = input.getNumSamples();
    ASSERT_EQ (aligned.audio.getNumSamples(), length);
    ASSERT_EQ (delayed.audio.getNumSamples(), length);

    // The aligned run only drops the first samples and renders as many more
    // past the end of the input.
    for (int ch = 0; ch < 2; ++ch)
    {
        // Sample n of the aligned file must equal sample n + latency of the other. With a latency
        // of 64, for example, aligned 0 to 21951 is compared with delayed 64 to 22015.
        const auto* start = aligned.audio.getReadPointer (ch);
        const auto* end = start + length - latency;
        const auto firstDifference = std::mismatch (start, end, delayed.audio.getReadPointer (ch) + latency).first;

        EXPECT_EQ (firstDifference, end) << "channel " << ch << " differs from sample " << (firstDifference - start);
        // These last samples have no partner in the delayed file; silence here would mean padding
        // instead of rendering on.
        EXPECT_GT (aligned.audio.getMagnitude (ch, length - latency, latency), 0.0f) << "the tail was rendered";
    }
}

TEST_F (RenderToolTest, TheSameSeedGivesTheSameMojo)
{
    const auto inFile = writeWav ("tone.wav", makeSine (2, (int) sampleRate, sampleRate, 220.0f, 0.7f));
    const auto renderWithSeed = [&] (const char* seed, const juce::String& name)
    {
        const auto outFile = folder.file (name);
        // Full mojo, so that what the seed changes shows in the output; the other settings and the
        // input are the same in each run.
        render ({ "--set", "mojo=100", "--set", "threshold=-24", "--seed", seed, path (inFile), path (outFile) });
        juce::MemoryBlock bytes;
        EXPECT_TRUE (outFile.loadFileAsData (bytes));
        return bytes;
    };

    const auto first = renderWithSeed ("7", "first.wav");
    const auto again = renderWithSeed ("7", "again.wav");
    const auto other = renderWithSeed ("8", "other.wav");

    // One second of stereo 32-bit audio takes 352800 bytes, so a size above 44100 shows there is
    // audio: two empty blocks would also compare equal.
    EXPECT_GT (first.getSize(), sampleRate);
    EXPECT_TRUE (first == again);
    EXPECT_FALSE (first == other) << "the seed must reach the mojo stage";
}

TEST_F (RenderToolTest, ReadsTheBasicFormatsInMonoAndStereo)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    // The rows hold references, so the formats must outlive the table.
    const struct
    {
        juce::AudioFormat& format;
        const char* name;
        int channels, bits;
    } cases[] { { wav, "mono.wav", 1, 16 }, { aiff, "stereo.aiff", 2, 24 }, { flac, "mono.flac", 1, 24 },
                { flac, "stereo.flac", 2, 16 }, { ogg, "stereo.ogg", 2, 16 } };

    for (const auto& c : cases)
    {
        const auto inFile = folder.file (c.name);
        ASSERT_TRUE (writeAudioFile (inFile, c.format, makeSine (c.channels, 24000, 48000.0, 440.0f, 0.5f), 48000.0,
                                     c.bits))
            << c.name;
        // The length to match is the one the reader gives for the input, whatever encoding did to
        // the 24000 samples written.
        const auto input = readBack (inFile);
        const auto outFile = folder.file (juce::String (c.name) + ".out.wav");
        render ({ "--align", path (inFile), path (outFile) });

        const auto output = readBack (outFile);
        EXPECT_EQ (output.audio.getNumChannels(), c.channels) << c.name;
        EXPECT_EQ (output.audio.getNumSamples(), input.audio.getNumSamples()) << c.name;
        EXPECT_EQ (output.sampleRate, 48000.0) << c.name;
        // Half the sine's amplitude: the default settings may lower the level by up to 6 dB here,
        // but a silent or nearly silent output fails.
        EXPECT_GT (output.audio.getMagnitude (0, output.audio.getNumSamples()), 0.25f) << c.name;
    }
}

TEST_F (RenderToolTest, TwentyFourBitsOnRequestHoldTheSameAudio)
{
    const auto inFile = writeWav ("tone.wav", makeSine (2, 22050, sampleRate, 330.0f, 0.8f));
    const auto floatFile = folder.file ("float.wav");
    const auto integerFile = folder.file ("integer.wav");
    // Both runs get the same seed and settings, leaving the sample format as the only difference.
    render ({ "--set", "threshold=-12", "--seed", "3", path (inFile), path (floatFile) });
    render ({ "--bits", "24", "--set", "threshold=-12", "--seed", "3", path (inFile), path (integerFile) });

    const auto exact = readBack (floatFile);
    const auto rounded = readBack (integerFile);
    EXPECT_EQ (rounded.bitsPerSample, 24);
    EXPECT_FALSE (rounded.isFloatingPoint);
    ASSERT_EQ (rounded.audio.getNumSamples(), exact.audio.getNumSamples());

    auto largestDifference = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < exact.audio.getNumSamples(); ++i)
            largestDifference = juce::jmax (largestDifference,
                                            std::abs (exact.audio.getSample (ch, i) - rounded.audio.getSample (ch, i)));

    EXPECT_LE (largestDifference, 1.0f / (1 << 22));   // at most one 24-bit step
}

TEST_F (RenderToolTest, EveryErrorIsOneLineAndLeavesTheFilesAlone)
{
    const auto inFile = writeWav ("in.wav", makeSine (2, 4410, sampleRate, 440.0f, 0.5f));
    const auto outFile = folder.file ("out.wav");
    // A file already stands where the output would go, so truncating it or replacing it too early
    // shows.
    ASSERT_TRUE (outFile.replaceWithText ("an earlier render that must survive"));
    ASSERT_TRUE (folder.file ("notes.wav").replaceWithText ("not audio at all"));
    // Plain XML text lacks JUCE's binary wrapping, so it is no state even though the tag is right.
    ASSERT_TRUE (folder.file ("garbage.state").replaceWithText ("<PARAMS/>"));
    ASSERT_TRUE (folder.file ("a-folder.wav").createDirectory());
    // Links same.wav to the input: the paths differ but the file is one, so comparing names is not
    // enough to protect the input.
    ASSERT_TRUE (inFile.createSymbolicLink (folder.file ("same.wav"), true));
    writeWav ("three.wav", makeSine (3, 4410, sampleRate, 440.0f, 0.5f));
    // A frame count past 2^31, which reads as negative, a frame too large
    // for the framework's AIFF reader, which then never gets on, and one of
    // no bytes, which it divides by.
    writeAiffWithCommBytes (folder.file ("negative-length.aiff"), 10, { 0xf9, 0xff, 0x01, 0x58 });
    // 0x62 and 0x18, high byte first, make 25112, the number the message must quote.
    writeAiffWithCommBytes (folder.file ("huge-samples.aiff"), 14, { 0x62, 0x18 });
    writeAiffWithCommBytes (folder.file ("no-bits.aiff"), 14, { 0x00, 0x00 });

    const auto in = path (inFile), out = path (outFile);
    const auto at = [&] (const char* name) { return path (folder.file (name)); };

    const struct
    {
        std::vector<std::string> arguments;
        const char* expected;
    } cases[] {
        { { at ("missing.wav"), out }, "cannot find input file" },
        { { at ("a-folder.wav"), out }, "is a folder" },
        { { at ("notes.wav"), out }, "is not in a format I can read" },
        { { at ("three.wav"), out }, "only mono and stereo" },
        { { at ("negative-length.aiff"), out }, "is damaged: its header gives a negative length" },
        { { at ("huge-samples.aiff"), out }, "is damaged: its header gives 25112 bits a sample" },
        { { at ("no-bits.aiff"), out }, "is damaged: its header gives 0 bits a sample" },
        { { "--set", "loudness=3", in, out }, "unknown parameter 'loudness'" },
        { { "--set", "threshold=abc", in, out }, "'abc' is not a number" },
        { { "--set", "threshold=1x", in, out }, "'1x' is not a number" },
        { { "--set", "threshold=", in, out }, "'' is not a number" },
        { { "--set", "threshold", in, out }, "--set needs id=value" },
        { { "--set", "threshold=-90", in, out }, "outside its range" },
        { { "--preset", "8", in, out }, "unknown preset '8'" },
        { { "--preset", "Loud And Proud", in, out }, "unknown preset 'Loud And Proud'" },
        { { "--block", "0", in, out }, "--block needs" },
        { { "--block", "-64", in, out }, "--block needs" },
        { { "--block", "64k", in, out }, "--block needs" },
        { { "--block", "65537", in, out }, "--block needs" },
        { { "--bits", "16", in, out }, "--bits needs 24 or 32" },
        { { "--seed", "one", in, out }, "--seed needs" },
        { { "--state", at ("garbage.state"), in, out }, "is not an Ostrel Compressor state file" },
        { { "--state", at ("missing.state"), in, out }, "cannot read state file" },
        { { in, in }, "is the input file" },
        { { in, at ("same.wav") }, "is the input file" },
        { { in, at ("missing-folder/out.wav") }, "cannot write in folder" },
        { { in, at ("out.flac") }, "must be a .wav file" },
        { { "--loud", in, out }, "unknown option '--loud'" },
        { { in }, "expected an input file and an output file" },
        { { in, out, "--block" }, "--block needs a value" },
    };

    // Taken after the last setup file is made, so an extra name later on is a leftover of the
    // program, such as a temporary file.
    const auto namesBefore = folder.listNames();

    for (const auto& c : cases)
    {
        const auto run = runRenderTool (c.arguments);
        const auto description = describe (c.arguments);
        // A crash gives -1 and would pass here; the one-line message checked below tells a refusal
        // from a crash.
        EXPECT_NE (run.exitCode, 0) << description;
        EXPECT_TRUE (isOneLine (run.standardError)) << description << "\n" << run.standardError;
        EXPECT_NE (run.standardError.find (c.expected), std::string::npos) << description << "\n" << run.standardError;
        EXPECT_EQ (run.standardOutput, "") << description;
        EXPECT_EQ (outFile.loadFileAsString(), "an earlier render that must survive") << description;
        // Matters most where the output names the input itself, directly or through the link.
        EXPECT_EQ (readBack (inFile).audio.getNumSamples(), 4410) << description;
        EXPECT_EQ (folder.listNames(), namesBefore) << description << ": nothing left behind";
    }
}
} // namespace ostrel::render::test

namespace ostrel::render::test
{
namespace
{
/** Keeps only the first bytes of a file, as an interrupted copy would. */
void cutShort (const juce::File& file, juce::int64 bytesToKeep)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_LT (bytesToKeep, (juce::int64) data.getSize());
    ASSERT_TRUE (file.replaceWithData (data.getData(), (size_t) bytesToKeep));
}

/** Makes an Ogg file's length, read from its last page, twice what its pages hold. */
void promiseTwiceTheOggSamples (const juce::File& file)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // Three seconds written become six promised, while the pages still hold three.
    promiseMoreOggSamples (data, 2);
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

/** Ends a FLAC file inside a metadata block that follows the stream
    information: the header still says how long the audio is. */
void cutInTheMetadata (const juce::File& file)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // The signature, a block header and the stream information: 42 bytes.
    constexpr size_t streamInfoEnd = 4 + 4 + 34;
    ASSERT_GT (data.getSize(), streamInfoEnd);
    data.setSize (streamInfoEnd);
    // The block type shares its byte with the last-block flag; with the flag set, the reader would
    // not look for the block appended below.
    static_cast<juce::uint8*> (data.getData())[4] = 0x00; // stream information, not the last block
    // 0x03e8 is 1000, yet only 8 bytes follow the 4-byte block header, so the file ends inside the
    // block, at byte 54.
    const juce::uint8 paddingOf1000Bytes[] { 0x81, 0x00, 0x03, 0xe8, 0, 0, 0, 0, 0, 0, 0, 0 };
    data.append (paddingOf1000Bytes, sizeof (paddingOf1000Bytes));
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

/** Overwrites the middle third of a file, as a bad sector would. */
void scribbleOverTheMiddle (const juce::File& file)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // The first third, with the header, stays intact, so the file still states its full length.
    const auto third = data.getSize() / 3;
    std::fill_n (static_cast<char*> (data.getData()) + third, third, (char) 0x55);
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}
} // namespace

// Each case writes a whole file, damages it and then expects the same refusal: exit code 1, a
// message with the seconds read and promised, and an untouched output.
TEST_F (RenderToolTest, AnInputThatEndsBeforeItsHeaderSaysOrCannotBeDecodedIsAnErrorAndWritesNothing)
{
    // Three seconds of stereo noise each; the header still says three seconds.
    const auto threeSeconds = makeNoise (2, 3 * (int) sampleRate, 5, 0.5f);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    // Cuts from the end, so the header size need not be known, but the audio must be the last
    // thing in the file.
    const auto keepSeconds = [&] (const juce::File& file, double seconds, int bytesPerFrame)
    {
        // Counted in whole frames: keeping 1.505 s drops 1.495 * 44100 = 65929.5, cut to 65929
        // frames of 6 bytes, 395574 bytes in all.
        const auto missing = (juce::int64) ((3.0 - seconds) * sampleRate) * bytesPerFrame;
        cutShort (file, file.getSize() - missing);
    };

    // Seconds in the messages are cut, not rounded: keeping 2.999 s drops only 44 frames and must
    // read 2.99, not 3.00 of 3.00. A frame is 2 channels of 3 bytes.
    const struct
    {
        juce::AudioFormat& format;
        const char* name;
        std::function<void (const juce::File&)> cut;
        const char* expected;
    } cases[] {
        { wav, "header-only.wav", [&] (const juce::File& f) { keepSeconds (f, 0.0, 2 * 3); }, "could read only 0.00 s of 3.00 s" },
        { wav, "short.wav", [&] (const juce::File& f) { keepSeconds (f, 0.28, 2 * 3); }, "could read only 0.28 s of 3.00 s" },
        { wav, "last-block-short.wav", [&] (const juce::File& f) { keepSeconds (f, 2.999, 2 * 3); },
          "could read only 2.99 s of 3.00 s" },
        { aiff, "short.aiff", [&] (const juce::File& f) { keepSeconds (f, 1.505, 2 * 3); }, "could read only 1.50 s of 3.00 s" },
        { flac, "short.flac", [] (const juce::File& f) { cutShort (f, 3000); }, " s of 3.00 s" },
        { flac, "half.flac", [] (const juce::File& f) { cutShort (f, f.getSize() / 2); }, " s of 3.00 s" },
        { flac, "damaged.flac", [] (const juce::File& f) { scribbleOverTheMiddle (f); }, " s of 3.00 s" },
        { flac, "metadata-cut.flac", [] (const juce::File& f) { cutInTheMetadata (f); }, "could read only 0.00 s of 3.00 s" },
        { ogg, "promises-more.ogg", [] (const juce::File& f) { promiseTwiceTheOggSamples (f); }, " s of 6.00 s" },
    };

    const auto outFile = folder.file ("out.wav");

    for (const auto& c : cases)
    {
        const auto inFile = folder.file (c.name);
        ASSERT_TRUE (writeAudioFile (inFile, c.format, threeSeconds, sampleRate, 24)) << c.name;
        c.cut (inFile);
        ASSERT_TRUE (outFile.replaceWithText ("an earlier render that must survive"));
        // Listed after the damaged input is written, since its name changes with each case.
        const auto namesBefore = folder.listNames();

        const auto run = runRenderTool ({ path (inFile), path (outFile) });
        // Exactly 1: a crash would give -1, and a program that could not be started 127.
        EXPECT_EQ (run.exitCode, 1) << c.name;
        EXPECT_TRUE (isOneLine (run.standardError)) << c.name << "\n" << run.standardError;
        EXPECT_NE (run.standardError.find (path (inFile) + ": could read only "), std::string::npos) << run.standardError;
        // Where a FLAC or Ogg row gives no figure for the seconds read, the point at which
        // decoding stops depends on the encoded data, so only the total is fixed.
        EXPECT_NE (run.standardError.find (c.expected), std::string::npos) << c.name << "\n" << run.standardError;
        EXPECT_EQ (run.standardOutput, "") << c.name;
        EXPECT_EQ (outFile.loadFileAsString(), "an earlier render that must survive") << c.name;
        EXPECT_EQ (folder.listNames(), namesBefore) << c.name << ": nothing left behind";
    }
}
} // namespace ostrel::render::test
