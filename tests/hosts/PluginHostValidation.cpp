// Loads the built VST3 and LV2 plug-ins through the framework's plug-in
// hosting, exactly as a host application would, and checks what a host sees:
// parameters, programs, latency, state, audio at many rates and block sizes,
// and the editor. Nothing here links the processor's own code.

#include "HostedAudio.h"
#include "PluginLoader.h"
#include "X11HostEnvironment.h"

#include <gtest/gtest.h>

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

    const auto hostTexts = [&]
    {
        juce::StringArray result;

        for (auto* p : ownParameters (format, *plugin))
            result.add (p->getName (100) + "=" + p->getCurrentValueAsText());

        return result.joinIntoString (", ").toStdString();
    };

    setAll ({ { "Threshold", "-20" }, { "Ratio", "4" }, { "Mix", "50" }, { "Auto Gain", "Off" }, { "Attack", "30" } });
    const auto saved = savedState (*plugin);
    const auto savedTexts = hostTexts();
    ASSERT_GT (saved.getSize(), 0u);

    setAll ({ { "Threshold", "-40" }, { "Ratio", "12" }, { "Mix", "80" }, { "Auto Gain", "On" }, { "Attack", "2" } });
    ASSERT_NE (savedState (*plugin), saved);

    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    processSilence (*plugin, blockSize);
    EXPECT_EQ (savedState (*plugin), saved);

    // A VST3 host also sees the restored values; an LV2 host keeps its own.
    if (format == Format::vst3)
        EXPECT_EQ (hostTexts(), savedTexts);
}

TEST_P (HostedPlugin, OffersTheLayoutsItsFormatCanCarry)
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
}

TEST_P (HostedPlugin, EditorOpensAndClosesRepeatedly)
{
    ASSERT_TRUE (plugin->hasEditor());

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

        // Audio keeps running while the editor is open.
        processSilence (*plugin, blockSize);
        window.clearContentComponent();
    }

    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

//==============================================================================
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
        for (auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
            for (auto blockSize : { 1, 7, 64, 512, 4096 })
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

    // Without make-up the output level is the compressor's alone. (Set after
    // preparing: the framework's LV2 host rebuilds the plug-in there and
    // drops changes it has not sent yet.)
    typeValue (c.format, *plugin, "Auto Gain", "Off");
    const auto pieceSize = c.longerThanAnnounced ? 2 * c.blockSize + 1 : c.blockSize;
    const auto samples = [&] (double seconds) { return (int) (seconds * c.sampleRate) + 2 * pieceSize; };

    // Quiet audio under the default 0 dB threshold comes out delayed by the
    // reported latency and otherwise nearly unchanged.
    const auto quiet = multitone (c.numChannels, samples (0.1), c.sampleRate, 0.1f);
    const auto passed = processInPieces (*plugin, quiet, pieceSize);
    EXPECT_EQ (plugin->getLatencySamples(), reportedLatency);
    ASSERT_TRUE (isFinite (passed));

    for (int ch = 0; ch < c.numChannels; ++ch)
    {
        const auto alignment = findAlignment (quiet, passed, ch);
        EXPECT_EQ (alignment.lag, reportedLatency) << "channel " << ch;
        EXPECT_GT (alignment.correlation, 0.9) << "channel " << ch;
    }

    // A -6 dBFS tone against a -30 dB threshold at 10:1 loses about 20 dB.
    typeValue (c.format, *plugin, "Threshold", "-30");
    typeValue (c.format, *plugin, "Ratio", "10");
    const auto loud = sine (c.numChannels, samples (0.3), c.sampleRate, 0.5f);
    const auto squeezed = processInPieces (*plugin, loud, pieceSize);
    ASSERT_TRUE (isFinite (squeezed));
    const auto settled = loud.getNumSamples() - (int) (0.1 * c.sampleRate);

    for (int ch = 0; ch < c.numChannels; ++ch)
    {
        const auto reductionDb = rmsDb (loud, ch, settled) - rmsDb (squeezed, ch, settled);
        EXPECT_GT (reductionDb, 15.0f) << "channel " << ch;
        EXPECT_LT (reductionDb, 26.0f) << "channel " << ch;
    }

    plugin->releaseResources();
}
} // namespace
