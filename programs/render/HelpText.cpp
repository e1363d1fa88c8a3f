/*
 * Puts together the text for --help from a fixed usage text, two lists read from the processor and
 * a closing example. helpText fills in the block size placeholders from RenderOptions before it
 * appends the lists, so the replacement touches only the fixed text. Ranges, defaults and preset
 * names are asked of the processor on each call, so a changed parameter shows up here without an
 * edit.
 */
#include "HelpText.h"
#include "RenderOptions.h"

namespace ostrel::render
{
namespace
{
constexpr auto usage = R"(Usage: ostrel-render [options] <input> <output>

Runs an audio file through Ostrel Compressor and writes the result as a WAV
file with the same sample rate, channel count and length. Options may stand
before or after the file names; "--" ends the options.

  <input>   WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo
  <output>  a .wav file, 32-bit float unless --bits 24 is given; an existing
            file is replaced only once the new one is complete

Options:
  --preset <n|name>   start from a factory preset, by number or name (below)
  --state <file>      load a state written by the app's "Save current state..."
  --set <id>=<value>  set a parameter to a plain value, e.g. --set ratio=4;
                      may be repeated
  --block <n>         block size in samples, 1 to %MAXBLOCK% (default %BLOCK%)
  --seed <n>          seed the mojo stage's random wander, for output that is
                      the same on every run
  --align             take out the processor's latency, so that output
                      sample n lines up with input sample n
  --bits <24|32>      output sample format: 32 = float (default), 24 = integer
  -h, --help          show this text

Settings are applied in this order, wherever they stand on the line: the
preset, then the state file, then each --set in the order given. Of an option
that takes one value, the last one given counts.

When done, one line on standard output sums up the render: the largest gain
reduction and the input and output peaks. On a terminal a progress bar is
shown on standard error while long files render. On any error, one line on
standard error says what went wrong and the exit status is 1; an input that
ends before its header says, or cannot be decoded to its end, is such an error.
)";

// Both ends come from the parameter's own text conversion: 0.0f and 1.0f are normalised positions,
// not plain values, and getDefaultValue() is normalised too, so all three are worded alike.
juce::String describeRange (const juce::RangedAudioParameter& parameter)
{
    // A switch is listed by the numbers to type after --set, not by its texts for the two ends.
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "0 (off) or 1 (on), default " + juce::String (parameter.getDefaultValue() >= 0.5f ? 1 : 0);

    return parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0) + ", default "
           + parameter.getText (parameter.getDefaultValue(), 0);
}

juce::String parameterList (const juce::AudioProcessor& processor)
{
    juce::String text ("\nParameters for --set (id: range, default):\n");

    // An id is padded to 13 characters, so "ratio" gets 8 spaces; a longer one is not cut and
    // would run straight into its range.
    for (const auto* parameter : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            text << "  " << ranged->paramID.paddedRight (' ', 13) << describeRange (*ranged) << "\n";

    return text;
}

juce::String presetList (juce::AudioProcessor& processor)
{
    juce::String text ("\nFactory presets for --preset:\n");

    // The number printed is the program index, so the first preset is 0.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text << "  " << i << "  " << processor.getProgramName (i) << "\n";

    return text;
}

constexpr auto example = R"(
Example:
  ostrel-render --preset "Vocal Glue" --set mix=80 --align vocals.flac out.wav
)";
} // namespace

juce::String helpText (juce::AudioProcessor& processor)
{
    // "%BLOCK%" does not occur inside "%MAXBLOCK%", where an X stands before BLOCK, so the order
    // of the two replacements does not matter.
    return juce::String (usage)
               .replace ("%MAXBLOCK%", juce::String (RenderOptions::largestBlockSize))
               .replace ("%BLOCK%", juce::String (RenderOptions::defaultBlockSize))
           + parameterList (processor) + presetList (processor) + example;
}
} // namespace ostrel::render
