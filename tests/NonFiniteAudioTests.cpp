// A block holding NaN, infinities or absurdly large values must not poison the
// processor: the blocks after it come out finite, the published meters stay
// finite, and within one second of ordinary input the output matches that of
// a processor that never saw the bad block.

#include "FiniteChecks.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
// Both processors in a comparison are prepared at this rate and block size, and signalBlock
// derives its time from the same two values, so they have to change together.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int warmUpBlocks = 94;                          // half a second
// The cast applies to sampleRate before the division, so this is the integer division 48000 / 256
// = 187, with the last half block dropped.
constexpr int recoveryBlocks = (int) sampleRate / blockSize; // just under one second
constexpr int comparedBlocks = 19;                        // its last 100 ms

struct Poison
{
    // Becomes the first half of the test's name through caseName, so it has to be unique and may
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    float value;
    bool wholeBlock; // every sample of every channel, or one sample of the first
};

// 1e38 is finite, so a plain check for NaN and infinity lets it pass, yet its square is far beyond
// the float range of about 3.4e38. FLT_MAX overflows as soon as two such samples are added.
const Poison poisons[] {
    { "NaNSample", std::numeric_limits<float>::quiet_NaN(), false },
    { "NaNBlock", std::numeric_limits<float>::quiet_NaN(), true },
    { "PlusInfinitySample", std::numeric_limits<float>::infinity(), false },
    { "MinusInfinityBlock", -std::numeric_limits<float>::infinity(), true },
    { "HugeSample", 1e38f, false },
    { "HugeBlock", 1e38f, true },
    { "HugeNegativeSample", -1e38f, false },
    { "LargestFloatBlock", FLT_MAX, true },
};

// GoogleTest finds this by argument-dependent lookup. Without it a failure would print the raw
// bytes of the struct, the name's pointer among them.
void PrintTo (const Poison& poison, std::ostream* out) { *out << poison.name; }

struct Setting
{
    const char* name;
    int numChannels;
    // Parameter IDs with values in the parameter's own units; makeProcessor converts them. A
    // parameter that is not listed keeps its default.
    std::vector<std::pair<const char*, float>> parameters;
};

// All of them compress the test signal hard, so the envelopes have something to lose.
const Setting settings[] {
    { "MojoOn", 2, { { "threshold", -30.0f }, { "ratio", 6.0f }, { "mojo", 70.0f }, { "mojoon", 1.0f } } },
    { "MojoOff", 2, { { "threshold", -30.0f }, { "ratio", 6.0f }, { "mojo", 70.0f }, { "mojoon", 0.0f } } },
    { "AutoGainOff", 2, { { "threshold", -30.0f }, { "ratio", 6.0f }, { "autogain", 0.0f } } },
    { "Bypassed", 2, { { "threshold", -30.0f }, { "ratio", 6.0f }, { "bypass", 1.0f } } },
    { "ParallelWithFullGains", 2, { { "input", 24.0f }, { "output", 24.0f }, { "mix", 40.0f },
                                    { "threshold", -30.0f }, { "ratio", 20.0f }, { "autorelease", 0.0f },
                                    { "release", 1500.0f } } },
    { "Mono", 1, { { "threshold", -30.0f }, { "ratio", 6.0f }, { "mojo", 40.0f } } },
};

void PrintTo (const Setting& setting, std::ostream* out) { *out << setting.name; }

// Builds a processor that is ready to play. Two calls with one setting give processors that behave
// alike, which the comparison with the reference rests on.
std::unique_ptr<OstrelCompressorAudioProcessor> makeProcessor (const Setting& setting)
{
    auto processor = std::make_unique<OstrelCompressorAudioProcessor>();
    const auto channels = setting.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE (processor->setBusesLayout (layout));

    for (const auto& [id, value] : setting.parameters)
    {
        // The ID has to exist: getParameter returns nullptr for an unknown one, and the next line
        // dereferences the result.
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // One fixed seed for every processor, so that random movement cannot show up as a difference
    // between the poisoned one and its reference.
    processor->setMojoSeed (42);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Two tones per channel at about -6 dBFS: block n of the same signal is always the same. */
juce::AudioBuffer<float> signalBlock (int numChannels, int blockIndex)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int i = 0; i < blockSize; ++i)
    {
        // Time runs from the start of the signal, not of the block, so the tones continue without
        // a jump: block 1 starts at t = 256 / 48000 s, right after sample 255 of block 0.
        const auto t = (double) (blockIndex * blockSize + i) / sampleRate;
        const auto twoPiT = juce::MathConstants<double>::twoPi * t;

        for (int ch = 0; ch < numChannels; ++ch)
            block.setSample (ch, i, (float) (0.4 * std::sin (twoPiT * (220.0 + 110.0 * ch) + ch)
                                             + 0.1 * std::sin (twoPiT * 3100.0)));
    }

    return block;
}

// Overwrites the block in place. A single bad sample lands at index 256 / 3 = 85 of channel 0,
// with good samples before and after it, and the other channel stays as it was.
void poisonBlock (juce::AudioBuffer<float>& block, const Poison& poison)
{
    if (poison.wholeBlock)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), poison.value, block.getNumSamples());
    }
    else
    {
        block.setSample (0, blockSize / 3, poison.value);
    }
}

// The output replaces the input in block, so a caller that still needs the input has to copy it
// first.
void process (OstrelCompressorAudioProcessor& processor, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

double sumOfSquares (const juce::AudioBuffer<float>& block)
{
    double sum = 0.0;

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            sum += juce::square ((double) block.getSample (ch, i));

    return sum;
}

// Returns a - b as a new buffer. b needs at least as many channels as a, and no more samples than
// a.
juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> result (a);

    for (int ch = 0; ch < result.getNumChannels(); ++ch)
        result.addFrom (ch, 0, b, ch, 0, b.getNumSamples(), -1.0f);

    return result;
}

// The tuple's order has to match the arguments of Combine below and the indices in caseName.
class NonFiniteAudio : public testing::TestWithParam<std::tuple<Poison, Setting>>
{
};

// Runs two equal processors in lockstep on one signal, poisons a single block of one of them, then
// measures how far their outputs are still apart.
TEST_P (NonFiniteAudio, LaterBlocksAreFiniteAndBackToNormalWithinOneSecond)
{
    const auto& [poison, setting] = GetParam();
    const auto poisoned = makeProcessor (setting);
    const auto reference = makeProcessor (setting);
    int blockIndex = 0;

    // Both get the same signal, except that one block is poisoned for one of them.
    const auto processBoth = [&] (const Poison* badInput)
    {
        auto block = signalBlock (setting.numChannels, blockIndex);
        // Copied before the poisoning, so the reference gets the clean version of the same block.
        auto referenceBlock = block;
        ++blockIndex;

        if (badInput != nullptr)
            poisonBlock (block, *badInput);

        process (*poisoned, block);
        process (*reference, referenceBlock);
        return std::pair { block, referenceBlock };
    };

    for (int i = 0; i < warmUpBlocks; ++i)
        processBoth (nullptr);

    // The returned output is ignored: what the poisoned block itself turns into is left open, and
    // the checks on samples start with the block after it.
    processBoth (&poison);
    ASSERT_TRUE (ostrel::test::publishedMetersFinite (*poisoned)) << "after the poisoned block";

    double differencePower = 0.0, referencePower = 0.0;

    for (int i = 0; i < recoveryBlocks; ++i)
    {
        const auto [output, referenceOutput] = processBoth (nullptr);
        ASSERT_TRUE (ostrel::test::allSamplesFinite (output)) << "block " << i << " after the poisoned one";
        ASSERT_TRUE (ostrel::test::publishedMetersFinite (*poisoned)) << "block " << i << " after the poisoned one";

        // With 187 recovery blocks and 19 compared ones, this takes in blocks 168 to 186.
        if (i >= recoveryBlocks - comparedBlocks)
        {
            differencePower += sumOfSquares (difference (output, referenceOutput));
            referencePower += sumOfSquares (referenceOutput);
        }
    }

    // A silent reference would make the ratio below 0 / 0 and the comparison meaningless.
    ASSERT_GT (referencePower, 0.0);
    // The limit of -50 dB allows a difference of about 0.3 % in amplitude. The added 1e-30 keeps
    // the logarithm finite for identical outputs, which then read -300 dB.
    const auto errorDb = 10.0 * std::log10 (differencePower / referencePower + 1e-30);
    EXPECT_LT (errorDb, -50.0) << "the output one second later still differs from a processor that was never poisoned";
}

/** A state giving every parameter the value; with twice, each parameter is
    named first by a child without a value, then by one with it (the tree
    applies every child, not only the first one that names a parameter). */
juce::MemoryBlock stateWithEveryValue (OstrelCompressorAudioProcessor& processor, const juce::String& value, bool twice)
{
    juce::XmlElement state ("PARAMS");

    for (auto* parameter : processor.getParameters())
    {
        // The cast to a reference throws std::bad_cast if a parameter is of another kind, which
        // fails the test instead of leaving that parameter out.
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();

        if (twice)
            state.createNewChildElement ("PARAM")->setAttribute ("id", id);

        auto* child = state.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// Loads ten states, five texts with each parameter named once or twice, each into a fresh
// processor that is already prepared. It then checks the stored values and the sound of one block.
TEST (NonFiniteState, ValuesThatAreNotFiniteNumbersKeepEveryParameterInRange)
{
    const Setting compressing { "Compressing", 2, { { "threshold", -30.0f }, { "ratio", 6.0f }, { "mix", 80.0f } } };

    for (const auto twice : { false, true })
    for (const auto* value : { "nan", "-nan", "NaN", "inf", "-inf" })
    {
        SCOPED_TRACE (juce::String (value) + (twice ? ", each parameter named twice" : ""));
        const auto processor = makeProcessor (compressing);
        const auto state = stateWithEveryValue (*processor, value, twice);
        processor->setStateInformation (state.getData(), (int) state.getSize());

        for (auto* parameter : processor->getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const auto raw = processor->apvts.getRawParameterValue (ranged.getParameterID())->load();
            const auto& range = ranged.getNormalisableRange();
            // A NaN fails both comparisons, so this check catches it as well as an infinity or a
            // finite value out of range.
            EXPECT_TRUE (raw >= range.start && raw <= range.end) << ranged.getParameterID() << " = " << raw;
        }

        auto block = signalBlock (2, 0);
        process (*processor, block);
        EXPECT_TRUE (ostrel::test::allSamplesFinite (block));
        // All-zero output is finite too, so the check above would not notice a processor that had
        // gone silent.
        EXPECT_GT (sumOfSquares (block), 0.0) << "the processor fell silent";
    }
}

// Joins the two names, as in NaNSample_MojoOn.
std::string caseName (const testing::TestParamInfo<NonFiniteAudio::ParamType>& info)
{
    return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name;
}

// Pairs each of the 8 poisons with each of the 6 settings, giving 48 tests.
INSTANTIATE_TEST_SUITE_P (PoisonsAndSettings, NonFiniteAudio,
                          testing::Combine (testing::ValuesIn (poisons), testing::ValuesIn (settings)), caseName);
} // namespace
