// The signal path works out again only what a moved setting affects. A
// setting moved between blocks must reach its stage exactly as it does when
// it is set before prepare(); one the comparison forgot would not.

#include "SignalPathTestHelpers.h"
#include "dsp/SignalPath.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using ostrel::dsp::SignalPath;
using Settings = SignalPath::Settings;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 40;

auto fieldsOf (const Settings& s)
{
    return std::make_tuple (s.inputGainDb, s.thresholdDb, s.ratio, s.attackMs, s.releaseMs, s.autoRelease,
                            s.mojoPercent, s.mojoOn, s.mixPercent, s.outputGainDb, s.autoGain, s.bypass);
}

TEST (SignalPathSettings, StartAtTheParametersDefaults)
{
    OstrelCompressorAudioProcessor processor;
    EXPECT_EQ (fieldsOf (processor.readSettings()), fieldsOf (Settings {}));
}

// Compressing, with every stage doing something, so that each move below shows.
Settings compressing()
{
    Settings s;
    s.thresholdDb = -24.0f;
    s.ratio = 4.0f;
    s.autoRelease = false;
    s.mojoPercent = 40.0f;
    s.mixPercent = 80.0f;
    return s;
}

struct Move
{
    const char* name;
    void (*apply) (Settings&);
};

void PrintTo (const Move& move, std::ostream* out) { *out << move.name; }

// Moved while playing, bypass crossfades; moved before the first block, as a
// host that sets its controls only then does, it starts where it is.
const Move moves[] {
    { "InputGain", [] (Settings& s) { s.inputGainDb = 6.0f; } },
    { "Threshold", [] (Settings& s) { s.thresholdDb = -30.0f; } },
    { "Ratio", [] (Settings& s) { s.ratio = 8.0f; } },
    { "Attack", [] (Settings& s) { s.attackMs = 0.5f; } },
    { "Release", [] (Settings& s) { s.releaseMs = 60.0f; } },
    { "AutoRelease", [] (Settings& s) { s.autoRelease = true; } },
    { "Mojo", [] (Settings& s) { s.mojoPercent = 90.0f; } },
    { "MojoOn", [] (Settings& s) { s.mojoOn = false; } },
    { "Mix", [] (Settings& s) { s.mixPercent = 50.0f; } },
    { "OutputGain", [] (Settings& s) { s.outputGainDb = -6.0f; } },
    { "AutoGain", [] (Settings& s) { s.autoGain = false; } },
    { "Bypass", [] (Settings& s) { s.bypass = true; } },
};

juce::AudioBuffer<float> programme (int numChannels)
{
    juce::AudioBuffer<float> audio (numChannels, blockSize * numBlocks);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, ostrel::test::sineSample (i, 0.7f, 120.0 + 50.0 * ch, sampleRate)
                                        + ostrel::test::sineSample (i, 0.2f, 2100.0, sampleRate));
    return audio;
}

juce::AudioBuffer<float> render (const Settings& beforePrepare, const Settings& afterPrepare)
{
    SignalPath path;
    path.setSeed (3);
    path.setSettings (beforePrepare);
    path.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    path.setSettings (afterPrepare);

    auto audio = programme (2);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        path.process (juce::dsp::AudioBlock<float> (audio).getSubBlock ((size_t) start, (size_t) blockSize));

    return audio;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
                return false;

    return true;
}

class MovedSetting : public testing::TestWithParam<Move> {};

TEST_P (MovedSetting, ReachesTheSignalPathAsIfSetBeforePrepare)
{
    auto moved = compressing();
    GetParam().apply (moved);

    const auto movedAfterPrepare = render (compressing(), moved);
    const auto setBeforePrepare = render (moved, moved);
    const auto unmoved = render (compressing(), compressing());

    EXPECT_FALSE (sameSamples (setBeforePrepare, unmoved)) << "the move makes a difference";
    EXPECT_TRUE (sameSamples (movedAfterPrepare, setBeforePrepare));
}

INSTANTIATE_TEST_SUITE_P (EachSetting, MovedSetting, testing::ValuesIn (moves),
                          [] (const testing::TestParamInfo<Move>& move) { return std::string (move.param.name); });

// A host may hand in its input apart from the output (the LV2 entry then reads
// it where it is): that must sound as processing in place does, in blocks the
// path takes in pieces too, and leave the input as it was.
TEST (SignalPathInput, ReadFromApartGivesWhatInPlaceGives)
{
    for (const auto numChannels : { 1, 2 })
    {
        for (const auto hostBlock : { 16, 61, 600 })
        {
            SignalPath inPlace, apart;

            for (auto* path : { &inPlace, &apart })
            {
                path->setSeed (3);
                path->setSettings (compressing());
                path->prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
            }

            auto processedInPlace = programme (numChannels);
            const auto input = programme (numChannels);
            juce::AudioBuffer<float> output (numChannels, input.getNumSamples());
            output.clear();

            for (int start = 0; start < input.getNumSamples(); start += hostBlock)
            {
                const auto length = (size_t) juce::jmin (hostBlock, input.getNumSamples() - start);
                const auto piece = [&] (auto& audio)
                { return juce::dsp::AudioBlock<float> (audio).getSubBlock ((size_t) start, length); };
                inPlace.process (piece (processedInPlace));
                apart.process (juce::dsp::AudioBlock<const float> (input).getSubBlock ((size_t) start, length),
                               piece (output));
            }

            const auto what = std::to_string (numChannels) + " channel(s), blocks of " + std::to_string (hostBlock);
            EXPECT_TRUE (sameSamples (output, processedInPlace)) << what;
            EXPECT_TRUE (sameSamples (input, programme (numChannels))) << what << ": the input is left alone";
            EXPECT_FALSE (sameSamples (output, input)) << what << ": the path did something";
        }
    }
}
} // namespace
