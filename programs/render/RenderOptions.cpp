/*
 * Turns the argument list into a CommandLine in one pass from left to right. Arguments that are
 * not options are collected as file names, while an option with a value is looked up in a table
 * and handed to its take function, which checks the value and stores it in the options. Errors
 * travel as text, where an empty string means success, and the first one stops the pass. The file
 * names are counted only after the pass, since they may stand anywhere on the line.
 */
#include "RenderOptions.h"
#include "NumberParsing.h"

namespace ostrel::render
{
namespace
{
juce::File fileFromArgument (const juce::String& path)
{
    // An absolute path is kept as it is, since getChildFile only joins relative ones to the
    // folder.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String notA (const juce::String& what, const juce::String& option, const juce::String& value)
{
    return option + " needs " + what + ", not '" + value + "'";
}

juce::String takePreset (RenderOptions& options, const juce::String& value)
{
    if (value.isEmpty())
        return "--preset needs a preset number or name";

    options.preset = value;
    return {};
}

juce::String takeStateFile (RenderOptions& options, const juce::String& value)
{
    if (value.isEmpty())
        return "--state needs a file name";

    options.stateFile = fileFromArgument (value);
    return {};
}

juce::String takeSetting (RenderOptions& options, const juce::String& value)
{
    // Only the first "=" splits, so "a=b=c" gives the id "a" and the text "b=c". Without any "="
    // the whole value comes back as the id, which is why the next test looks for the sign as well.
    const auto id = value.upToFirstOccurrenceOf ("=", false, false);

    if (id.isEmpty() || ! value.contains ("="))
        return notA ("id=value", "--set", value);

    const auto text = value.fromFirstOccurrenceOf ("=", false, false);
    const auto number = parseNumber (text.toStdString());

    if (! number.has_value())
        return "--set " + id + ": '" + text + "' is not a number";

    // Repeated --set options add up here, whereas a repeated --preset, --block or the like
    // replaces the earlier value.
    options.settings.push_back ({ id, *number });
    return {};
}

juce::String takeBlockSize (RenderOptions& options, const juce::String& value)
{
    const auto size = parseInteger (value.toStdString());

    // The range is checked on the parsed number before it is narrowed to int, so a huge value is
    // refused rather than wrapped.
    if (! size.has_value() || *size < 1 || *size > RenderOptions::largestBlockSize)
        return notA ("a whole number of samples from 1 to " + juce::String (RenderOptions::largestBlockSize),
                     "--block", value);

    options.blockSize = (int) *size;
    return {};
}

juce::String takeSeed (RenderOptions& options, const juce::String& value)
{
    const auto seed = parseInteger (value.toStdString());

    if (! seed.has_value())
        return notA ("a whole number", "--seed", value);

    options.seed = (juce::int64) *seed;
    return {};
}

juce::String takeBits (RenderOptions& options, const juce::String& value)
{
    const auto bits = parseInteger (value.toStdString());

    if (! bits.has_value() || (*bits != 24 && *bits != 32))
        return notA ("24 or 32", "--bits", value);

    options.bitsPerSample = (int) *bits;
    return {};
}

struct ValueOption
{
    const char* name;
    juce::String (*take) (RenderOptions&, const juce::String&);
};

// Options that are followed by a value. A new one needs a row here and a take function that
// returns an empty string on success; --align and "--" take no value and are handled in the
// parsing loop.
constexpr ValueOption valueOptions[] {
    { "--preset", takePreset },
    { "--state", takeStateFile },
    { "--set", takeSetting },
    { "--block", takeBlockSize },
    { "--seed", takeSeed },
    { "--bits", takeBits },
};

const ValueOption* findValueOption (const juce::String& argument)
{
    for (const auto& option : valueOptions)
        if (argument == option.name)
            return &option;

    return nullptr;
}

bool isOption (const juce::String& argument)
{
    // A lone "-" counts as a file name. The value after an option never gets this test, so "--seed
    // -5" reaches takeSeed with "-5".
    return argument.startsWith ("-") && argument.length() > 1;
}

bool asksForHelp (const juce::StringArray& arguments)
{
    // Only the part before the first "--" is searched, so "-- --help" can name a file. Within that
    // part the word wins even where it stands as another option's value.
    const auto end = arguments.indexOf ("--");
    const auto searched = end < 0 ? arguments : juce::StringArray (arguments.begin(), end);
    return searched.contains ("--help") || searched.contains ("-h");
}

juce::String takeFileNames (const juce::StringArray& names, RenderOptions& options)
{
    if (names.size() < 2)
        return "expected an input file and an output file (see --help)";

    if (names.size() > 2)
        return "unexpected argument '" + names[2] + "' (only one input and one output file)";

    options.input = fileFromArgument (names[0]);
    options.output = fileFromArgument (names[1]);
    return {};
}
} // namespace

CommandLine parseCommandLine (const juce::StringArray& arguments)
{
    CommandLine line;
    line.wantsHelp = asksForHelp (arguments);

    // Help skips all other parsing, so a faulty line that also asks for help reports no error.
    if (line.wantsHelp)
        return line;

    juce::StringArray fileNames;
    auto optionsEnded = false;

    for (int i = 0; i < arguments.size() && line.error.isEmpty(); ++i)
    {
        // An option with a value moves i on by one more, so the value is not read again as an
        // argument of its own.
        const auto& argument = arguments[i];

        if (optionsEnded || ! isOption (argument))
            fileNames.add (argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--align")
            line.options.alignToInput = true;
        else if (const auto* option = findValueOption (argument))
            line.error = i + 1 < arguments.size() ? option->take (line.options, arguments[++i])
                                                  : argument + " needs a value";
        else
            line.error = "unknown option '" + argument + "' (see --help)";
    }

    if (line.error.isEmpty())
        line.error = takeFileNames (fileNames, line.options);

    return line;
}
} // namespace ostrel::render
