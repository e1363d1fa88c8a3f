// The command line and the settings it makes, without running the program.
#include "NumberParsing.h"
#include "ProcessorSettings.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace ostrel::render::test
{
namespace
{
// Copies each text into the array, so a caller may pass pointers into temporary strings that last
// only as long as its own expression.
juce::StringArray arguments (std::initializer_list<const char*> list)
{
    juce::StringArray array;

    for (const auto* argument : list)
        array.add (argument);

    return array;
}

// The raw value is in the parameter's own units, such as -7 for threshold, not the 0 to 1 that
// hosts see.
float plainValue (OstrelCompressorAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}
} // namespace

TEST (RenderNumbers, OnlyWholeDecimalNumbersAreAccepted)
{
    // A refusal is an empty optional, so bad text that is read as 0 fails too. The refused texts
    // include what C's strtod would take, or take in part: leading space, hex, inf, nan and
    // trailing characters.
    const std::pair<const char*, std::optional<double>> cases[] {
        { "-18", -18.0 }, { "+3", 3.0 }, { "0.5", 0.5 }, { ".5", 0.5 }, { "2e-1", 0.2 }, { "4", 4.0 },
        { "", std::nullopt }, { "abc", std::nullopt }, { "1x", std::nullopt }, { " 1", std::nullopt },
        { "1 ", std::nullopt }, { "0x10", std::nullopt }, { "inf", std::nullopt }, { "nan", std::nullopt },
        { "+", std::nullopt }, { "+-1", std::nullopt }, { "--1", std::nullopt }, { "1e", std::nullopt },
        { "1,5", std::nullopt },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (parseNumber (text), expected) << '"' << text << '"';

    EXPECT_EQ (parseInteger ("512"), 512);
    EXPECT_EQ (parseInteger ("-7"), -7);
    EXPECT_EQ (parseInteger ("1.5"), std::nullopt);
    // Twenty digits, beyond what 64 bits can hold: this must be refused, not wrapped or clamped.
    EXPECT_EQ (parseInteger ("99999999999999999999"), std::nullopt);
}

TEST (RenderCommandLine, OptionsMayStandAnywhereAroundTheFileNames)
{
    // The same options before, around and after the file names, so one set of expectations fits
    // all three lines. --align takes no value: a parser that gave it one would swallow --seed and
    // count 7 as a file name.
    const juce::StringArray lines[] {
        arguments ({ "--preset", "2", "--set", "threshold=-20", "--block", "256", "--align", "--seed", "7",
                     "--bits", "24", "--set", "mix=50", "in.wav", "out.wav" }),
        arguments ({ "--preset", "2", "in.wav", "--set", "threshold=-20", "--block", "256", "out.wav",
                     "--align", "--seed", "7", "--bits", "24", "--set", "mix=50" }),
        arguments ({ "in.wav", "out.wav", "--preset", "2", "--set", "threshold=-20", "--block", "256", "--align",
                     "--seed", "7", "--bits", "24", "--set", "mix=50" }),
    };

    // The names are relative, so the parser must resolve them against the working directory.
    const auto here = juce::File::getCurrentWorkingDirectory();

    for (const auto& line : lines)
    {
        const auto parsed = parseCommandLine (line);
        const auto& options = parsed.options;
        ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
        EXPECT_EQ (options.input, here.getChildFile ("in.wav"));
        EXPECT_EQ (options.output, here.getChildFile ("out.wav"));
        EXPECT_EQ (options.preset, juce::String ("2"));
        // Asserted, as the lines below index the list. The order must be kept, because a later
        // --set of the same id wins.
        ASSERT_EQ (options.settings.size(), 2u);
        EXPECT_EQ (options.settings[0].id, "threshold");
        EXPECT_EQ (options.settings[0].value, -20.0);
        EXPECT_EQ (options.settings[1].id, "mix");
        EXPECT_EQ (options.settings[1].value, 50.0);
        EXPECT_EQ (options.blockSize, 256);
        EXPECT_EQ (options.seed, 7);
        EXPECT_EQ (options.bitsPerSample, 24);
        EXPECT_TRUE (options.alignToInput);
    }
}

TEST (RenderCommandLine, DefaultsAndTheEndOfOptions)
{
    const auto plain = parseCommandLine (arguments ({ "in.wav", "out.wav" }));
    ASSERT_TRUE (plain.error.isEmpty()) << plain.error;
    EXPECT_EQ (plain.options.blockSize, 512);
    EXPECT_EQ (plain.options.bitsPerSample, 32);
    EXPECT_FALSE (plain.options.seed.has_value());
    EXPECT_FALSE (plain.options.alignToInput);
    EXPECT_FALSE (plain.options.preset.has_value());
    EXPECT_FALSE (plain.options.stateFile.has_value());
    EXPECT_TRUE (plain.options.settings.empty());

    // After -- the arguments count as file names, even when they are spelled like options.
    const auto dashed = parseCommandLine (arguments ({ "--", "-in.wav", "--help" }));
    ASSERT_TRUE (dashed.error.isEmpty()) << dashed.error;
    EXPECT_FALSE (dashed.wantsHelp);
    EXPECT_EQ (dashed.options.input.getFileName(), "-in.wav");
    EXPECT_EQ (dashed.options.output.getFileName(), "--help");

    // Help is still given when an earlier option is wrong: x is no block size.
    EXPECT_TRUE (parseCommandLine (arguments ({ "in.wav", "--block", "x", "--help" })).wantsHelp);
}

TEST (RenderSettings, PresetThenStateThenEachSetWhereverTheyStand)
{
    ScratchFolder folder;
    const auto stateFile = folder.file ("partial.state");

    // A state that names only two parameters leaves the others where the preset put them.
    juce::XmlElement state ("PARAMS");
    for (const auto& [id, value] : { std::pair { "threshold", -7.0 }, std::pair { "mix", 20.0 } })
    {
        auto* parameter = state.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    }
    // State files hold JUCE's binary wrapping of the XML, not plain text, so applySettings has to
    // accept what copyXmlToBinary writes.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    ASSERT_TRUE (stateFile.replaceWithData (block.getData(), block.getSize()));

    // The options stand in another order than the one they apply in. Applied as written, the
    // preset would come after the state and mix=50, leaving threshold at -30 and mix at 35; the
    // order of preset, state, then --set gives -7 and 50.
    const auto line = parseCommandLine (arguments ({ "--set", "mix=50", "--state", stateFile.getFullPathName().toRawUTF8(),
                                                     "--set", "attack=3", "--preset", "Parallel Smash",
                                                     "--set", "attack=2", "in.wav", "out.wav" }));
    ASSERT_TRUE (line.error.isEmpty()) << line.error;

    OstrelCompressorAudioProcessor processor;
    const auto result = applySettings (processor, line.options);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (plainValue (processor, "ratio"), 8.0f);        // the preset's alone
    EXPECT_FLOAT_EQ (plainValue (processor, "threshold"), -7.0f);   // state over preset (-30)
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 50.0f);         // --set over state and preset
    EXPECT_FLOAT_EQ (plainValue (processor, "attack"), 2.0f);       // the last --set counts
}

TEST (RenderSettings, PresetsByNumberOrNameInAnyCase)
{
    // The number is the program index itself, counted as getCurrentProgram counts it. A new
    // processor for each spelling keeps an earlier success from hiding a later failure.
    for (const auto* preset : { "5", "Parallel Smash", "parallel SMASH" })
    {
        RenderOptions options;
        options.preset = preset;
        OstrelCompressorAudioProcessor processor;
        ASSERT_TRUE (applySettings (processor, options).wasOk()) << preset;
        EXPECT_EQ (processor.getCurrentProgram(), 5) << preset;
        EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 35.0f) << preset;
    }
}
} // namespace ostrel::render::test

namespace ostrel::render::test
{
namespace
{
// Takes the assignment through the real parser, so the text is read as on the command line, and
// turns a parse error into a failed Result: callers check one thing for both stages.
juce::Result applySet (OstrelCompressorAudioProcessor& processor, const juce::String& assignment)
{
    const auto line = parseCommandLine (arguments ({ "--set", assignment.toRawUTF8(), "in.wav", "out.wav" }));
    return line.error.isEmpty() ? applySettings (processor, line.options) : juce::Result::fail (line.error);
}
} // namespace

TEST (RenderSettings, EveryParameterTakesBothEndsOfItsRangeAsWritten)
{
    // The ends as the help and the editor show them.
    const std::tuple<const char*, const char*, const char*> ends[] {
        { "input", "-24", "24" },     { "threshold", "-48", "0" }, { "ratio", "1", "20" },
        { "attack", "0.05", "100" },  { "release", "30", "1500" }, { "autorelease", "0", "1" },
        { "mojo", "0", "100" },       { "mojoon", "0", "1" },      { "mix", "0", "100" },
        { "output", "-24", "24" },    { "autogain", "0", "1" },    { "bypass", "0", "1" },
    };

    // One processor serves the whole table, since each value is read back right after it is set.
    OstrelCompressorAudioProcessor processor;
    // Ties the table to the plugin: a new parameter fails here until its ends are added.
    ASSERT_EQ (std::size (ends), (size_t) processor.getParameters().size()) << "a parameter is missing from the table";

    for (const auto& [id, low, high] : ends)
    {
        const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();

        for (const auto& [text, end] : { std::pair { low, range.start }, std::pair { high, range.end } })
        {
            const auto result = applySet (processor, juce::String (id) + "=" + text);
            ASSERT_TRUE (result.wasOk()) << id << "=" << text << ": " << result.getErrorMessage();
            // Exact equality: the text 0.05 must land on the very float the range starts at, not
            // next to it.
            EXPECT_EQ (plainValue (processor, id), end) << id << "=" << text;
        }
    }
}

TEST (RenderSettings, DigitsBeyondAFloatsPrecisionRoundToTheRangeEnd)
{
    // Converted to float, these texts equal the end of the range. Near 1500, floats lie about
    // 0.00012 apart, so 1500.00001 becomes 1500.
    const std::tuple<const char*, const char*, float> cases[] {
        { "attack", "0.0500000000001", 0.05f }, { "attack", "0.04999999999", 0.05f },
        { "release", "1500.00001", 1500.0f },   { "threshold", "-48.0000001", -48.0f },
        { "input", "-24.0000001", -24.0f },     { "mix", "100.000000000000001", 100.0f },
    };

    for (const auto& [id, text, expected] : cases)
    {
        OstrelCompressorAudioProcessor processor;
        const auto result = applySet (processor, juce::String (id) + "=" + text);
        ASSERT_TRUE (result.wasOk()) << id << "=" << text << ": " << result.getErrorMessage();
        EXPECT_EQ (plainValue (processor, id), expected) << id << "=" << text;
    }
}

TEST (RenderSettings, ValuesReallyOutsideTheRangeAreRefused)
{
    // The close misses here stay distinct as floats: 1500.001 is some eight float steps above
    // 1500. 1e300 does not fit a float at all and must be refused like the others.
    for (const auto* assignment : { "attack=0.0499", "release=1500.001", "threshold=0.0001", "input=-24.01",
                                    "mix=1e300", "ratio=-1e300", "ratio=0.999" })
    {
        OstrelCompressorAudioProcessor processor;
        const auto result = applySet (processor, assignment);
        EXPECT_TRUE (result.failed()) << assignment;
        // The reason is checked too, so a parse error does not pass for a range error.
        EXPECT_TRUE (result.getErrorMessage().contains ("is outside its range")) << assignment << ": " << result.getErrorMessage();
    }
}
} // namespace ostrel::render::test
