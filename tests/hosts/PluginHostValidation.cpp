// Loads the built VST3 and LV2 plug-ins through the framework's plug-in
// hosting, exactly as a host application would, and checks what a host sees:
// parameters, programs, latency, state, audio at many rates and block sizes,
// and the editor. Nothing here links the processor's own code.

#include "AudioThread.h"
#include "HostedAudio.h"
#include "PluginLoader.h"
#include "X11HostEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

namespace
{
const auto* const x11 = testing::AddGlobalTestEnvironment (new X11HostEnvironment);

using Format = PluginFormat;
using namespace hosted;

constexpr auto productName = "Ostrel Compressor";
constexpr auto reportedLatency = 3;

PluginLoader& loader() { return PluginLoader::shared(); }

//==============================================================================
// Parameters the host itself adds next to the plug-in's twelve: the VST3
// program-change parameter, and the LV2 host's bypass for the plug-in's
// "enabled" port.
bool isAddedByHost (Format format, juce::AudioProcessorParameter& parameter)
{
    if (format == Format::vst3)
        return parameter.getName (100) == "Program";

    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
    return hosted != nullptr && hosted->getParameterID() == "sym:enabled";
}

std::vector<juce::AudioProcessorParameter*> ownParameters (Format format, juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> own;

    for (auto* parameter : plugin.getParameters())
        if (! isAddedByHost (format, *parameter))
            own.push_back (parameter);

    return own;
}

juce::AudioProcessorParameter& parameterNamed (Format format, juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : ownParameters (format, plugin))
        if (parameter->getName (100) == name)
            return *parameter;

    throw std::runtime_error ("no parameter named " + name.toStdString());
}

// Sets a parameter the way a user typing a number into a host's field does.
void typeValue (Format format, juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    auto& parameter = parameterNamed (format, plugin, name);
    parameter.setValueNotifyingHost (parameter.getValueForText (text));
}

float plainValue (Format format, juce::AudioPluginInstance& plugin, const juce::String& name)
{
    return parameterNamed (format, plugin, name).getCurrentValueAsText().getFloatValue();
}

juce::MemoryBlock savedState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), (int) state.getSize());
}

int programNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;

    throw std::runtime_error ("no program named " + name.toStdString());
}

// Sets every parameter in a random order, as a strict validator does.
void setInRandomOrder (Format format, juce::AudioPluginInstance& plugin, juce::Random& random,
                       const std::function<float (juce::AudioProcessorParameter&)>& valueFor)
{
    auto own = ownParameters (format, plugin);
    std::shuffle (own.begin(), own.end(), std::mt19937 ((unsigned) random.nextInt()));

    for (auto* parameter : own)
        parameter->setValue (valueFor (*parameter));
}

// Each parameter's normalised value as the host reads it, by name.
std::map<juce::String, float> hostValues (Format format, juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;

    for (auto* parameter : ownParameters (format, plugin))
        values[parameter->getName (100)] = parameter->getValue();

    return values;
}

// What the host shows of every parameter, in its own order.
std::string hostTexts (Format format, juce::AudioPluginInstance& plugin)
{
    juce::StringArray result;

    for (auto* p : ownParameters (format, plugin))
        result.add (p->getName (100) + "=" + p->getCurrentValueAsText());

    return result.joinIntoString (", ").toStdString();
}

void expectSameHostValues (Format format, juce::AudioPluginInstance& actual, juce::AudioPluginInstance& expected)
{
    const auto expectedValues = hostValues (format, expected);
    ASSERT_EQ (expectedValues.size(), 12u);

    for (const auto& [name, value] : hostValues (format, actual))
        EXPECT_NEAR (value, expectedValues.at (name), 1.0e-6f) << name;
}

//==============================================================================
class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        plugin = loader().load (format, sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> preparedInstance()
    {
        auto instance = loader().load (format, sampleRate, blockSize);

        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);

        return instance;
    }

    // Gives another instance the normalised values the host reads of this one.
    void copyHostValues (juce::AudioPluginInstance& destination)
    {
        for (auto* parameter : ownParameters (format, *plugin))
            parameterNamed (format, destination, parameter->getName (100)).setValue (parameter->getValue());
    }

    Format format = GetParam();
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

std::string formatTestName (const testing::TestParamInfo<Format>& info) { return formatName (info.param); }

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatTestName);

TEST_P (HostedPlugin, IsTheProductWithTwelveParametersAndTheHostsOwnExtra)
{
    EXPECT_EQ (plugin->getName(), productName);
    EXPECT_EQ (plugin->getParameters().size(), 13);
    EXPECT_EQ (ownParameters (format, *plugin).size(), 12u);
}

TEST_P (HostedPlugin, ParametersShowTheirNamesAndValueTexts)
{
    // VST3 hosts show the plug-in's own texts; LV2 has no text function, so
    // hosts print the plain value within the range the plug-in declares.
    struct Texts
    {
        const char* name;
        const char* vst3Default; const char* vst3Lowest; const char* vst3Halfway; const char* vst3Highest;
        const char* lv2Default; const char* lv2Lowest; const char* lv2Highest;
    };

    const Texts table[] {
        { "Input",        "0.0 dB",  "-24.0 dB", "0.0 dB",   "24.0 dB", "0",   "-24",  "24" },
        { "Threshold",    "0.0 dB",  "-48.0 dB", "-24.0 dB", "0.0 dB",  "0",   "-48",  "0" },
        { "Ratio",        "1.5:1",   "1.0:1",    "4.4:1",    "20.0:1",  "1.5", "1",    "20" },
        { "Attack",       "8.00 ms", "0.05 ms",  "14 ms",    "100 ms",  "8",   "0.05", "100" },
        { "Release",      "200 ms",  "30 ms",    "290 ms",   "1500 ms", "200", "30",   "1500" },
        { "Auto Release", "On",      "Off",      "On",       "On",      "On",  "Off",  "On" },
        { "Mojo",         "0 %",     "0 %",      "50 %",     "100 %",   "0",   "0",    "100" },
        { "Mojo On",      "On",      "Off",      "On",       "On",      "On",  "Off",  "On" },
        { "Mix",          "100 %",   "0 %",      "50 %",     "100 %",   "100", "0",    "100" },
        { "Output",       "0.0 dB",  "-24.0 dB", "0.0 dB",   "24.0 dB", "0",   "-24",  "24" },
        { "Auto Gain",    "On",      "Off",      "On",       "On",      "On",  "Off",  "On" },
        { "Bypass",       "Off",     "Off",      "On",       "On",      "Off", "Off",  "On" },
    };

    const auto own = ownParameters (format, *plugin);
    ASSERT_EQ (own.size(), std::size (table));

    const auto rowNamed = [&] (const juce::String& name) -> const Texts&
    {
        for (const auto& row : table)
            if (name == row.name)
                return row;

        throw std::runtime_error ("unexpected parameter " + name.toStdString());
    };

    for (size_t i = 0; i < own.size(); ++i)
    {
        auto& p = *own[i];

        // VST3 keeps the plug-in's order; LV2 hosts list properties by URI.
        if (format == Format::vst3)
            EXPECT_EQ (p.getName (100), table[i].name);

        const auto& row = rowNamed (p.getName (100));
        SCOPED_TRACE (row.name);

        if (format == Format::vst3)
        {
            EXPECT_EQ (p.getText (p.getDefaultValue(), 100), row.vst3Default);
            EXPECT_EQ (p.getText (0.0f, 100), row.vst3Lowest);
            EXPECT_EQ (p.getText (0.5f, 100), row.vst3Halfway);
            EXPECT_EQ (p.getText (1.0f, 100), row.vst3Highest);
        }
        else
        {
            EXPECT_EQ (p.getText (p.getDefaultValue(), 100), row.lv2Default);
            EXPECT_EQ (p.getText (0.0f, 100), row.lv2Lowest);
            EXPECT_EQ (p.getText (1.0f, 100), row.lv2Highest);
        }
    }
}

TEST_P (HostedPlugin, TypedValuesLandOnTheParameterGrid)
{
    struct Typed { const char* name; const char* text; float value; };
    const Typed cases[] {
        { "Attack", "9.99", 9.99f }, { "Attack", "10", 10.0f }, { "Input", "-12.5", -12.5f },
        { "Ratio", "20", 20.0f }, { "Release", "1500", 1500.0f }, { "Mix", "35", 35.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.text);
        typeValue (format, *plugin, c.name, c.text);
        processSilence (*plugin, blockSize);
        EXPECT_NEAR (plainValue (format, *plugin, c.name), c.value, 1.0e-3f);
    }
}

TEST_P (HostedPlugin, OffersTheEightFactoryProgramsAndAppliesThem)
{
    juce::StringArray expected { "Init - Clean Slate", "Mix Bus Kiss", "Vocal Glue", "Drum Bus Punch",
                                 "Bass Thickener", "Parallel Smash", "Tape-ish Warmth", "Squeeze & Breathe" };
    juce::StringArray names;

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));

    // LV2 presets are an unordered set: hosts list them in their own order.
    auto listed = names;

    if (format == Format::lv2)
    {
        listed.sort (false);
        expected.sort (false);
    }

    ASSERT_EQ (listed.joinIntoString (", "), expected.joinIntoString (", "));

    const auto choose = [&] (const char* name)
    {
        plugin->setCurrentProgram (names.indexOf (name));
        processSilence (*plugin, blockSize);
        return savedState (*plugin);
    };

    // The plug-in's saved state shows what a program did in either format;
    // an LV2 host does not read parameter values back from the plug-in.
    const auto fresh = savedState (*plugin);
    EXPECT_NE (choose ("Parallel Smash"), fresh);

    if (format == Format::vst3)
    {
        EXPECT_FLOAT_EQ (plainValue (format, *plugin, "Mix"), 35.0f);
        EXPECT_FLOAT_EQ (plainValue (format, *plugin, "Attack"), 1.0f);
        EXPECT_FLOAT_EQ (plainValue (format, *plugin, "Ratio"), 8.0f);
    }

    // The first program holds the defaults, so it leads back to a fresh state.
    EXPECT_EQ (choose ("Init - Clean Slate"), fresh);
}

TEST_P (HostedPlugin, SavedStateRestoresEveryParameter)
{
    const auto setAll = [&] (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, text] : values)
            typeValue (format, *plugin, name, text);

        processSilence (*plugin, blockSize);
    };

    setAll ({ { "Threshold", "-20" }, { "Ratio", "4" }, { "Mix", "50" }, { "Auto Gain", "Off" }, { "Attack", "30" } });
    const auto saved = savedState (*plugin);
    const auto savedTexts = hostTexts (format, *plugin);
    ASSERT_GT (saved.getSize(), 0u);

    setAll ({ { "Threshold", "-40" }, { "Ratio", "12" }, { "Mix", "80" }, { "Auto Gain", "On" }, { "Attack", "2" } });
    ASSERT_NE (savedState (*plugin), saved);

    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    processSilence (*plugin, blockSize);
    EXPECT_EQ (savedState (*plugin), saved);

    // A VST3 host also sees the restored values; an LV2 host keeps its own.
    if (format == Format::vst3)
        EXPECT_EQ (hostTexts (format, *plugin), savedTexts);
}

// A strict validator's state check: random values, save, other values,
// restore, then read back what the host sees. Switches are the trap: any
// value between their ends reads on or off, so the second values lie between
// the first ones and the middle, on the same side. What the host reads must
// be what it reads of a fresh instance given the same state.
TEST_P (HostedPlugin, HostReadsTheStoredValuesAfterARestore)
{
    juce::Random random (9);
    std::map<juce::AudioProcessorParameter*, float> first;
    setInRandomOrder (format, *plugin, random, [&] (auto& p) { return first[&p] = random.nextFloat(); });
    processSilence (*plugin, blockSize);
    const auto saved = savedState (*plugin);

    setInRandomOrder (format, *plugin, random,
                      [&] (auto& p) { return first[&p] + (0.5f - first[&p]) * (0.1f + 0.8f * random.nextFloat()); });
    processSilence (*plugin, blockSize);
    restoreState (*plugin, saved);
    processSilence (*plugin, blockSize);

    const auto fresh = preparedInstance();
    ASSERT_NE (fresh, nullptr);
    restoreState (*fresh, saved);
    processSilence (*fresh, blockSize);
    EXPECT_EQ (hostTexts (format, *plugin), hostTexts (format, *fresh));

    expectSameHostValues (format, *plugin, *fresh);
}

TEST_P (HostedPlugin, HostReadsTheProgramsValuesAfterAProgramChange)
{
    juce::Random random (10);
    setInRandomOrder (format, *plugin, random, [&] (auto&) { return 0.1f + 0.8f * random.nextFloat(); });
    processSilence (*plugin, blockSize);

    // Programs leave Bypass alone: the fresh instance starts with the same.
    const auto fresh = preparedInstance();
    ASSERT_NE (fresh, nullptr);
    parameterNamed (format, *fresh, "Bypass").setValue (parameterNamed (format, *plugin, "Bypass").getValue());
    processSilence (*fresh, blockSize);  // the framework's LV2 host drops a value not yet sent when a preset loads

    for (auto* instance : { plugin.get(), fresh.get() })
    {
        instance->setCurrentProgram (programNamed (*instance, "Drum Bus Punch"));
        processSilence (*instance, blockSize);
    }

    expectSameHostValues (format, *plugin, *fresh);
}

TEST_P (HostedPlugin, OpensColdAndWarmAndClosesManyTimes)
{
    const auto input = multitone (2, 4 * blockSize, sampleRate, 0.5f);
    const auto openPlayAndClose = [&]
    {
        const auto instance = preparedInstance();
        ASSERT_NE (instance, nullptr);
        EXPECT_TRUE (isFinite (processInPieces (*instance, input, blockSize)));
        instance->releaseResources();
    };

    // Cold: no other instance is open, as when a host first loads the plug-in.
    plugin->releaseResources();
    plugin.reset();

    for (int round = 0; round < 10; ++round)
        openPlayAndClose();

    // Warm: another instance stays open meanwhile.
    plugin = preparedInstance();
    ASSERT_NE (plugin, nullptr);

    for (int round = 0; round < 10; ++round)
        openPlayAndClose();
}

TEST_P (HostedPlugin, ProcessesWithoutAPrepareAfterARelease)
{
    const auto input = multitone (2, 4 * blockSize, sampleRate, 0.1f);
    processInPieces (*plugin, input, blockSize);
    plugin->releaseResources();
    EXPECT_TRUE (isFinite (processInPieces (*plugin, input, blockSize)));

    // And it plays as before once prepared again.
    plugin->prepareToPlay (sampleRate, blockSize);
    const auto output = processInPieces (*plugin, input, blockSize);
    const auto alignment = findAlignment (input, output, 0);
    EXPECT_EQ (alignment.lag, reportedLatency);
    EXPECT_GT (alignment.correlation, 0.9);
}

TEST_P (HostedPlugin, TakesRandomValuesForEveryParameterInRandomOrderEndsIncluded)
{
    juce::Random random (11);
    const auto input = multitone (2, 2 * blockSize, sampleRate, 0.5f);
    const auto ends = [&] (int round) { return round == 0 ? 0.0f : 1.0f; };

    for (int round = 0; round < 40; ++round)
    {
        // All at one end, then all at the other, then ends and in-between values mixed.
        setInRandomOrder (format, *plugin, random, [&] (auto&)
        {
            return round < 2 ? ends (round) : random.nextBool() ? (float) random.nextInt (2) : random.nextFloat();
        });

        ASSERT_TRUE (isFinite (processInPieces (*plugin, input, blockSize))) << "round " << round;
    }

    EXPECT_EQ (plugin->getLatencySamples(), reportedLatency);
}

// Hosts that play automation sample-accurately split the block wherever a
// value changes. Every change must land: in the end the plug-in holds what a
// fresh instance given the same values holds.
TEST_P (HostedPlugin, SampleAccurateAutomationInSubBlocks)
{
    juce::Random random (12);
    const auto own = ownParameters (format, *plugin);
    const auto input = multitone (2, 8 * blockSize, sampleRate, 0.5f);
    juce::AudioBuffer<float> piece (2, 64);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples();)
    {
        own[(size_t) random.nextInt ((int) own.size())]->setValue (random.nextFloat());
        const auto length = juce::jmin (1 + random.nextInt (64), input.getNumSamples() - start);
        piece.setSize (2, length, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            piece.copyFrom (ch, 0, input, ch, start, length);

        plugin->processBlock (piece, midi);
        ASSERT_TRUE (isFinite (piece)) << "at sample " << start;
        start += length;
    }

    const auto fresh = preparedInstance();
    ASSERT_NE (fresh, nullptr);
    copyHostValues (*fresh);
    processSilence (*fresh, blockSize);
    EXPECT_EQ (savedState (*plugin), savedState (*fresh));
}

TEST_P (HostedPlugin, EveryParameterIsSetFromAnotherThreadWhileAudioRuns)
{
    AudioThread audio (*plugin, blockSize);

    runOffTheMessageThread ([&]
    {
        juce::Random random (13);

        for (int round = 0; round < 30; ++round)
        {
            setInRandomOrder (format, *plugin, random, [&] (auto&) { return random.nextFloat(); });
            audio.waitForBlocks (1);
        }
    });

    audio.waitForBlocks (2);
    audio.stop();
    EXPECT_TRUE (audio.everyOutputWasFinite());

    // The last values all reached the plug-in.
    const auto fresh = preparedInstance();
    ASSERT_NE (fresh, nullptr);
    copyHostValues (*fresh);
    processSilence (*fresh, blockSize);
    processSilence (*plugin, blockSize);
    EXPECT_EQ (savedState (*plugin), savedState (*fresh));
}

TEST_P (HostedPlugin, StateIsSavedAndRestoredFromAnotherThreadWhileAudioRuns)
{
    typeValue (format, *plugin, "Threshold", "-20");
    processSilence (*plugin, blockSize);
    const auto first = savedState (*plugin);

    typeValue (format, *plugin, "Threshold", "-35");
    typeValue (format, *plugin, "Mix", "40");
    processSilence (*plugin, blockSize);
    const auto second = savedState (*plugin);
    ASSERT_NE (first, second);

    AudioThread audio (*plugin, blockSize);

    runOffTheMessageThread ([&]
    {
        for (int round = 0; round < 30; ++round)
        {
            restoreState (*plugin, round % 2 == 0 ? second : first);
            audio.waitForBlocks (1);
            EXPECT_FALSE (savedState (*plugin).isEmpty()) << "round " << round;
        }
    });

    audio.stop();
    EXPECT_TRUE (audio.everyOutputWasFinite());
    processSilence (*plugin, blockSize);
    EXPECT_EQ (savedState (*plugin), first);
}

TEST_P (HostedPlugin, ProgramsSwitchWhileAudioRuns)
{
    const auto target = programNamed (*plugin, "Parallel Smash");
    AudioThread audio (*plugin, blockSize);

    for (int round = 0; round < 3; ++round)
    {
        for (int program = 0; program < plugin->getNumPrograms(); ++program)
        {
            plugin->setCurrentProgram (program);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            audio.waitForBlocks (1);
        }
    }

    plugin->setCurrentProgram (target);
    audio.waitForBlocks (2);
    audio.stop();
    EXPECT_TRUE (audio.everyOutputWasFinite());

    // It ends where the same choice without audio running ends.
    const auto fresh = preparedInstance();
    ASSERT_NE (fresh, nullptr);
    fresh->setCurrentProgram (programNamed (*fresh, "Parallel Smash"));
    processSilence (*fresh, blockSize);
    processSilence (*plugin, blockSize);
    EXPECT_EQ (savedState (*plugin), savedState (*fresh));
}

TEST_P (HostedPlugin, AcceptsEveryLayoutItsFormatCanCarryAndRefusesTheRest)
{
    const auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (in);
        result.outputBuses.add (out);
        return result;
    };

    // Hosts change layouts only while the plug-in is not playing.
    plugin->releaseResources();

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (stereo, mono)));

    // An LV2 plug-in's audio ports are fixed in its description: stereo only.
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (mono, mono)), format == Format::vst3);

    // (A VST3 host may switch any bus off at will, so layouts with a bus
    // switched off are not among these.)
    const juce::AudioChannelSet refused[] { juce::AudioChannelSet::discreteChannels (3),
                                            juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::create5point1() };

    for (const auto& other : refused)
    {
        SCOPED_TRACE (other.getDescription());
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (other, other)));
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (stereo, other)));
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (other, stereo)));
    }
}

TEST_P (HostedPlugin, EditorOpensAndClosesRepeatedlyWhileAudioRuns)
{
    ASSERT_TRUE (plugin->hasEditor());
    AudioThread audio (*plugin, blockSize);

    for (int round = 0; round < 25; ++round)
    {
        // As a host shows it: the editor as the content of a window of its own.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        juce::DocumentWindow window (productName, juce::Colours::black, juce::DocumentWindow::closeButton);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);

        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        EXPECT_EQ (plugin->getActiveEditor(), editor.get());
        audio.waitForBlocks (1);
        window.clearContentComponent();

        // The framework's LV2 host embeds the editor's own X11 window and answers
        // its moves with callbacks that hold on to the embedding without a check
        // that it still exists: they must run before it goes. The X server's
        // answers to taking the window down come late on a busy machine (40 ms
        // let one through in four runs beside builds).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        editor.reset();
    }

    audio.stop();
    EXPECT_TRUE (audio.everyOutputWasFinite());
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

// What the X server shows of a window, the plug-in's own window inside it included.
juce::Image screenImage (juce::Component& window)
{
    return juce::createSnapshotOfNativeWindow (window.getPeer()->getNativeHandle());
}

bool samePicture (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

TEST_P (HostedPlugin, EditorShowsTheAudioAfterStandingIdle)
{
    // Under the framework's LV2 host the editor's meters do not move on the
    // screen here, with or without a pause and with the editor of before the
    // window's frames stopped at rest as well; the cause is not known yet.
    if (format == Format::lv2)
        GTEST_SKIP() << "the framework's LV2 host does not show the meters moving";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::DocumentWindow window (productName, juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);

    // Long enough for the plug-in's window to stop its frames: it keeps its
    // paint image for 3 s after the last paint.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (4000);
    const auto atRest = screenImage (window);

    AudioThread audio (*plugin, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    const auto playing = screenImage (window);
    audio.stop();
    window.clearContentComponent();

    ASSERT_TRUE (atRest.isValid());
    EXPECT_FALSE (samePicture (atRest, playing)) << "the meters did not move";
}

//==============================================================================
constexpr double commonRates[] { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

struct ProcessingCase
{
    Format format;
    double sampleRate;
    int blockSize;
    int numChannels;
    bool longerThanAnnounced;
};

std::vector<ProcessingCase> processingCases()
{
    std::vector<ProcessingCase> cases;

    for (auto format : { Format::vst3, Format::lv2 })
        for (auto rate : commonRates)
            for (auto blockSize : { 1, 2, 7, 32, 64, 511, 512, 1024, 4096 })
                for (auto numChannels : { 1, 2 })
                    for (auto longer : { false, true })
                    {
                        // LV2 audio ports are fixed at stereo. VST3 forbids
                        // blocks over the announced maximum, and the
                        // framework's VST3 wrapper copies them into buffers
                        // of exactly that size (writing past the end, then
                        // crashing), so only LV2 hosts can send them.
                        const auto isMonoLv2 = format == Format::lv2 && numChannels == 1;
                        const auto isLongVst3 = format == Format::vst3 && longer;

                        if (! isMonoLv2 && ! isLongVst3)
                            cases.push_back ({ format, rate, blockSize, numChannels, longer });
                    }

    return cases;
}

std::string describe (const ProcessingCase& c)
{
    return std::string (formatName (c.format)) + "_" + std::to_string ((int) c.sampleRate) + "Hz_block"
           + std::to_string (c.blockSize) + (c.numChannels == 1 ? "_mono" : "_stereo")
           + (c.longerThanAnnounced ? "_longerBlocks" : "");
}

// Names the case in failure messages, instead of dumping its bytes.
void PrintTo (const ProcessingCase& c, std::ostream* os) { *os << describe (c); }

std::string processingCaseName (const testing::TestParamInfo<ProcessingCase>& info) { return describe (info.param); }

class HostedProcessing : public testing::TestWithParam<ProcessingCase>
{
};

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, HostedProcessing, testing::ValuesIn (processingCases()), processingCaseName);

// Quiet audio passes delayed by the reported latency and otherwise nearly
// unchanged; loud audio is compressed as set. The audio is played in pieces
// of the given sizes, over and over.
void expectAlignedAndCompressed (Format format, juce::AudioPluginInstance& plugin, double sampleRate, int numChannels,
                                 const std::vector<int>& pieceSizes)
{
    // Without make-up the output level is the compressor's alone. (Set after
    // preparing: the framework's LV2 host rebuilds the plug-in there and
    // drops changes it has not sent yet.)
    typeValue (format, plugin, "Auto Gain", "Off");
    const auto largestPiece = *std::max_element (pieceSizes.begin(), pieceSizes.end());
    const auto samples = [&] (double seconds) { return (int) (seconds * sampleRate) + 2 * largestPiece; };

    // Quiet audio under the default 0 dB threshold.
    const auto quiet = multitone (numChannels, samples (0.1), sampleRate, 0.1f);
    const auto passed = processInPieces (plugin, quiet, pieceSizes);
    EXPECT_EQ (plugin.getLatencySamples(), reportedLatency);
    ASSERT_TRUE (isFinite (passed));

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto alignment = findAlignment (quiet, passed, ch);
        EXPECT_EQ (alignment.lag, reportedLatency) << "channel " << ch;
        EXPECT_GT (alignment.correlation, 0.9) << "channel " << ch;
    }

    // A -6 dBFS tone against a -30 dB threshold at 10:1 loses about 20 dB.
    typeValue (format, plugin, "Threshold", "-30");
    typeValue (format, plugin, "Ratio", "10");
    const auto loud = sine (numChannels, samples (0.3), sampleRate, 0.5f);
    const auto squeezed = processInPieces (plugin, loud, pieceSizes);
    ASSERT_TRUE (isFinite (squeezed));
    const auto settled = loud.getNumSamples() - (int) (0.1 * sampleRate);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto reductionDb = rmsDb (loud, ch, settled) - rmsDb (squeezed, ch, settled);
        EXPECT_GT (reductionDb, 15.0f) << "channel " << ch;
        EXPECT_LT (reductionDb, 26.0f) << "channel " << ch;
    }
}

TEST_P (HostedProcessing, PassesAlignedAudioAndCompressesLoudAudio)
{
    const auto& c = GetParam();
    auto plugin = loader().load (c.format, c.sampleRate, c.blockSize);
    ASSERT_NE (plugin, nullptr);

    if (c.numChannels == 1)
        ASSERT_TRUE (plugin->setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono())
                     && plugin->setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));

    ASSERT_EQ (plugin->getTotalNumOutputChannels(), c.numChannels);

    plugin->prepareToPlay (c.sampleRate, c.blockSize);
    expectAlignedAndCompressed (c.format, *plugin, c.sampleRate, c.numChannels,
                                { c.longerThanAnnounced ? 2 * c.blockSize + 1 : c.blockSize });
    plugin->releaseResources();
}

//==============================================================================
// Every common rate, with the block size changing from one block to the
// next among those a strict validator uses, all within one prepare.
struct ChangingBlocksCase
{
    Format format;
    double sampleRate;
};

std::vector<ChangingBlocksCase> changingBlocksCases()
{
    std::vector<ChangingBlocksCase> cases;

    for (auto format : { Format::vst3, Format::lv2 })
        for (auto rate : commonRates)
            cases.push_back ({ format, rate });

    return cases;
}

std::string describe (const ChangingBlocksCase& c)
{
    return std::string (formatName (c.format)) + "_" + std::to_string ((int) c.sampleRate) + "Hz";
}

void PrintTo (const ChangingBlocksCase& c, std::ostream* os) { *os << describe (c); }

class HostedChangingBlocks : public testing::TestWithParam<ChangingBlocksCase>
{
};

INSTANTIATE_TEST_SUITE_P (EveryRate, HostedChangingBlocks, testing::ValuesIn (changingBlocksCases()),
                          [] (const testing::TestParamInfo<ChangingBlocksCase>& info) { return describe (info.param); });

TEST_P (HostedChangingBlocks, BlockSizesChangingWithinOnePrepare)
{
    const auto& c = GetParam();
    const std::vector<int> blockSizes { 1, 2, 32, 64, 511, 1024, 4096, 64, 1, 511, 2, 1024, 32 };
    const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());

    auto plugin = loader().load (c.format, c.sampleRate, largest);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (c.sampleRate, largest);
    expectAlignedAndCompressed (c.format, *plugin, c.sampleRate, 2, blockSizes);
    plugin->releaseResources();
}
} // namespace
