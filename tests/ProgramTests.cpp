/*
 * Checks how the compressor plugin answers a host outside its audio path: the bus layouts it
 * takes, its fixed properties, and the listing, applying and announcing of its programs.
 * Parameters are moved through their host-facing interface and read back in plain units. For the
 * programs, a table of expected values is compared with the processor after a change, usually once
 * the parameters have been moved elsewhere, so that a leftover value can't pass for one the preset
 * wrote. Where notifications matter, a ChangeRecorder is made just before the change and its lists
 * are read afterwards.
 */
#include "ChangeRecorder.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace
{
// The id must name an existing parameter, since the pointer looked up is dereferenced unchecked.
float plainValue (OstrelCompressorAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// Hosts speak in normalised values from 0 to 1, so the plain value is converted first; the
// listeners hear of the move as they would of one by the user.
void setPlain (OstrelCompressorAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
struct LayoutCase
{
    // Printed when a row fails, as the loop shares one pair of checks among all rows.
    const char* what;
    juce::Array<juce::AudioChannelSet> inputs, outputs;
    bool accepted;
};

TEST (BusLayout, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    // An empty list and a disabled set are different layouts: the first has no bus at all, the
    // second has a bus with no channels. Both are refused, on either side.
    const LayoutCase cases[] {
        { "mono to mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo to stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono to stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo to mono", { Set::stereo() }, { Set::mono() }, false },
        { "no input bus", {}, { Set::stereo() }, false },
        { "input disabled", { Set::disabled() }, { Set::stereo() }, false },
        { "output disabled", { Set::stereo() }, { Set::disabled() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
        { "5.1 to 5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "stereo to 5.1", { Set::stereo() }, { Set::create5point1() }, false },
    };

    // Each row gets a processor of its own, so a layout applied by one row can't influence the
    // answer for the next.
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;

        // Asked directly, and as a host applying the layout would ask.
        OstrelCompressorAudioProcessor processor;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.what;
        EXPECT_EQ (processor.setBusesLayout (layout), c.accepted) << c.what;
    }
}

TEST (BusLayout, StartsStereoAndCanSwitchToMono)
{
    OstrelCompressorAudioProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Fatal on refusal, because the channel counts below would then still describe the stereo
    // layout.
    ASSERT_TRUE (processor.setBusesLayout (mono));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);

    // One direction of each: true asks for another input bus, false for the removal of the output
    // bus.
    EXPECT_FALSE (processor.addBus (true));
    EXPECT_FALSE (processor.removeBus (false));
}

TEST (ProcessorAnswers, FixedAnswersToTheHost)
{
    OstrelCompressorAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Ostrel Compressor");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // The tail stays at zero however long the release is, so a host isn't told to keep processing
    // for longer after its input ends.
    for (const auto release : { 30.0f, 200.0f, 1500.0f })
    {
        setPlain (processor, "release", release);
        EXPECT_EQ (processor.getTailLengthSeconds(), 0.0) << release;
    }
}

//==============================================================================
struct PresetRow
{
    const char* name;
    // The switches autorelease and mojoon are kept as floats, 0 or 1, like the other parameter
    // values. Autogain has no column because each preset is expected to turn it on; expectPreset()
    // checks it against a fixed 1.
    float threshold, ratio, attack, release, autorelease, mojo, mojoon, mix, input, output;
};

// A row's position is its program index, which the tests use as a bare number: index 5 is
// "Parallel Smash". Inserting or moving a row changes what those numbers mean.
constexpr PresetRow presetTable[] {
    { "Init - Clean Slate",   0.0f,  1.5f,  8.0f, 200.0f, 1.0f,  0.0f, 1.0f, 100.0f, 0.0f, 0.0f },
    { "Mix Bus Kiss",        -8.0f,  1.5f, 30.0f, 300.0f, 1.0f, 15.0f, 1.0f, 100.0f, 0.0f, 0.0f },
    { "Vocal Glue",         -18.0f,  2.5f, 15.0f, 200.0f, 1.0f, 20.0f, 1.0f, 100.0f, 0.0f, 0.0f },
    { "Drum Bus Punch",     -14.0f,  3.0f, 25.0f, 110.0f, 0.0f, 30.0f, 1.0f, 100.0f, 0.0f, 0.0f },
    { "Bass Thickener",     -20.0f,  4.0f, 10.0f, 200.0f, 1.0f, 55.0f, 1.0f, 100.0f, 0.0f, 0.0f },
    { "Parallel Smash",     -30.0f,  8.0f,  1.0f, 150.0f, 1.0f, 45.0f, 1.0f,  35.0f, 0.0f, 0.0f },
    { "Tape-ish Warmth",     -6.0f,  1.5f, 50.0f, 400.0f, 1.0f, 70.0f, 1.0f, 100.0f, 0.0f, 0.0f },
    { "Squeeze & Breathe",  -35.0f, 12.0f,  5.0f, 200.0f, 1.0f, 60.0f, 1.0f,  60.0f, 0.0f, 0.0f },
};

// The order in which a preset announces its values.
const std::vector<juce::String> presetOrder { "threshold", "ratio", "attack", "release", "autorelease", "mojo",
                                              "mojoon", "mix", "input", "output", "autogain" };

class ProgramTest : public ::testing::Test
{
protected:
    // Moves everything a preset sets away from every preset's value.
    void disturb()
    {
        // For example, threshold goes to -47 where the lowest preset has -35, and mix to 1 where
        // the lowest has 35. A new preset using one of these values would need another value here,
        // or the check could no longer tell whether the preset wrote it.
        for (const auto& [id, value] : { std::pair { "threshold", -47.0f }, { "ratio", 19.0f }, { "attack", 90.0f },
                                         { "release", 1400.0f }, { "autorelease", 0.5f }, { "mojo", 99.0f },
                                         { "mojoon", 0.0f }, { "mix", 1.0f }, { "input", 12.0f },
                                         { "output", -12.0f }, { "autogain", 0.0f } })
            setPlain (processor, id, value);
    }

    // Values make a round trip through the normalised range, hence a tolerance. It only helps
    // small values: around 200 neighbouring floats are about 0.000015 apart, more than the 0.00001
    // allowed, so a release time has to match exactly.
    void expectPreset (const PresetRow& row)
    {
        const std::pair<const char*, float> expected[] {
            { "threshold", row.threshold }, { "ratio", row.ratio }, { "attack", row.attack },
            { "release", row.release },     { "autorelease", row.autorelease }, { "mojo", row.mojo },
            { "mojoon", row.mojoon },       { "mix", row.mix }, { "input", row.input },
            { "output", row.output },       { "autogain", 1.0f },
        };

        for (const auto& [id, value] : expected)
            EXPECT_NEAR (plainValue (processor, id), value, 1.0e-5f) << row.name << ": " << id;
    }

    OstrelCompressorAudioProcessor processor;
};

TEST_F (ProgramTest, NamesAndBounds)
{
    // Fatal on a mismatch, since the loop below indexes the table by the processor's count and
    // would run past its end if that were larger.
    ASSERT_EQ (processor.getNumPrograms(), (int) std::size (presetTable));
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    for (int index = 0; index < processor.getNumPrograms(); ++index)
        EXPECT_EQ (processor.getProgramName (index), presetTable[index].name);

    // The valid indexes are 0 to 7, so -1 and 8 are the nearest misses and the two integer limits
    // the furthest.
    for (const auto outside : { -1, 8, INT_MIN, INT_MAX })
        EXPECT_EQ (processor.getProgramName (outside), "") << outside;
}

TEST_F (ProgramTest, EachPresetSetsItsValuesAndLeavesBypass)
{
    for (int index = 0; index < processor.getNumPrograms(); ++index)
    {
        // Alternating the state catches a preset that forces bypass either on or off; with one
        // fixed state, half of such mistakes would go unnoticed.
        const auto bypassed = index % 2 == 0;
        setPlain (processor, "bypass", bypassed ? 1.0f : 0.0f);
        // Neighbouring presets share many values, such as a mix of 100, so without this a value
        // the preset failed to write could still be right from the round before.
        disturb();

        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), index);
        expectPreset (presetTable[index]);
        EXPECT_EQ (plainValue (processor, "bypass"), bypassed ? 1.0f : 0.0f) << presetTable[index].name;
    }
}

TEST_F (ProgramTest, CleanSlateReturnsDefaults)
{
    disturb();
    setPlain (processor, "bypass", 1.0f);
    processor.setCurrentProgram (0);

    // Compares with the defaults the parameters themselves declare, not with the table, which ties
    // program 0 to them. Changing a default therefore means changing that preset too.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // The cast is needed to reach paramID, and a failed one must stop the test before the
        // pointer is used.
        ASSERT_NE (ranged, nullptr);

        if (ranged->paramID != "bypass")
        {
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
        }
    }

    EXPECT_EQ (plainValue (processor, "bypass"), 1.0f);
}

TEST_F (ProgramTest, AcceptedIndexAnnouncesElevenValuesThenOneDisplayUpdate)
{
    // Index 3 comes twice because choosing the current program again must announce everything once
    // more; 0 and 7 are the two ends of the list.
    for (const auto index : { 3, 3, 0, 7 })
    {
        ChangeRecorder recorder (processor);
        processor.setCurrentProgram (index);

        EXPECT_EQ (recorder.changedParameters, presetOrder) << index;
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ (recorder.displayUpdates.size(), 1u) << index;
        const auto& details = recorder.displayUpdates.front();
        EXPECT_TRUE (details.programChanged);
        EXPECT_TRUE (details.parameterInfoChanged);
        EXPECT_TRUE (details.latencyChanged);
        EXPECT_FALSE (details.nonParameterStateChanged);
    }
}

// A host that chooses a program on a thread of its own hears of the values
// through its next process call; a display update (which makes a VST3 host
// read every value back at once) would come before that and fetch the old ones.
TEST_F (ProgramTest, ChosenOffTheMessageThreadAnnouncesTheValuesButNoDisplayUpdate)
{
    ChangeRecorder recorder (processor);
    // Joining before the lists are read ensures that the worker has finished and that its writes
    // are visible to this thread.
    std::thread hostThread ([this] { processor.setCurrentProgram (5); });
    hostThread.join();

    EXPECT_EQ (recorder.changedParameters, presetOrder);
    EXPECT_TRUE (recorder.displayUpdates.empty());
    expectPreset (presetTable[5]);
}

TEST_F (ProgramTest, IndexOutOfBoundsChangesNothing)
{
    processor.setCurrentProgram (4);
    // With the values moved off preset 4, an index that was clamped or mistaken for the current
    // one would reapply the preset and show up in the state.
    disturb();
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    for (const auto outside : { -1, 8, INT_MIN, INT_MAX })
    {
        ChangeRecorder recorder (processor);
        processor.setCurrentProgram (outside);
        EXPECT_TRUE (recorder.changedParameters.empty()) << outside;
        EXPECT_TRUE (recorder.displayUpdates.empty()) << outside;
        EXPECT_EQ (processor.getCurrentProgram(), 4) << outside;
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        // Comparing the saved bytes covers whatever the state holds, not just the values a preset
        // sets.
        EXPECT_EQ (after, before) << outside;
    }
}

TEST_F (ProgramTest, ChoosingTheCurrentPresetAgainSnapsControlsBack)
{
    processor.setCurrentProgram (5);
    // Preset 5 has a mix of 35 and an input of 0. Moving them by hand leaves the program number at
    // 5, so the second choice must not be skipped as already current.
    setPlain (processor, "mix", 80.0f);
    setPlain (processor, "input", 6.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 5);

    processor.setCurrentProgram (5);
    expectPreset (presetTable[5]);
}

TEST_F (ProgramTest, RenamingDoesNothing)
{
    processor.changeProgramName (0, "Mine");
    // Index 8 is one past the last program: renaming there must neither fail nor create an entry.
    processor.changeProgramName (8, "Beyond");
    EXPECT_EQ (processor.getProgramName (0), "Init - Clean Slate");
    EXPECT_EQ (processor.getProgramName (8), "");
}

TEST_F (ProgramTest, RestoringStateKeepsCurrentProgram)
{
    setPlain (processor, "threshold", -12.0f);
    setPlain (processor, "mix", 55.0f);
    juce::MemoryBlock saved;
    // Saved while program 0 is current, so a state that carried the program number would pull it
    // back from 5 to 0 on restoring.
    processor.getStateInformation (saved);

    processor.setCurrentProgram (5);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -12.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 55.0f);
    // Attack was never touched before saving, so its default of 8 has to return in place of the 1
    // that preset 5 put there.
    EXPECT_FLOAT_EQ (plainValue (processor, "attack"), 8.0f);
}
} // namespace
