// Writes the seed corpus of the state fuzzer into the folder given as the
// only argument (emptied first): states the processor really saves, and
// hand-made blocks at the edges of the format and of every parameter's range.

#include "plugin/PluginProcessor.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr juce::uint32 magic = 0x21324356;

/** The framework's wrapped-XML layout with a length field of our choosing. */
juce::MemoryBlock wrap (const juce::String& xmlText, juce::int64 storedLength)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    // The length is cut to 32 bits and written unchecked, so -1 is stored as ff ff ff ff and the
    // field may disagree with the text after it.
    out.writeInt ((int) storedLength);
    out << xmlText;
    // Streaming a string writes no terminator, so the zero is added by hand. A block is 4 + 4 +
    // text + 1 bytes long.
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock wrap (const juce::String& xmlText)
{
    return wrap (xmlText, (juce::int64) xmlText.getNumBytesAsUTF8());
}

juce::String document (const juce::String& root, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

juce::String child (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

juce::MemoryBlock savedState (OstrelCompressorAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Every parameter at one end of its range (0 or 1, normalised). */
juce::MemoryBlock stateAtEnd (float normalised)
{
    OstrelCompressorAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (normalised);

    return savedState (processor);
}

std::vector<juce::MemoryBlock> processorStates()
{
    std::vector<juce::MemoryBlock> states;
    OstrelCompressorAudioProcessor processor;
    states.push_back (savedState (processor));

    // One processor runs through all the programs, so whatever a program does not set carries over
    // from the one before.
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        states.push_back (savedState (processor));
    }

    states.push_back (stateAtEnd (0.0f));
    states.push_back (stateAtEnd (1.0f));
    return states;
}

std::vector<juce::MemoryBlock> valueEdgeStates()
{
    // 1e39 lies beyond the largest float (about 3.4e38) and 1e-45 rounds to the smallest subnormal
    // one. Others are empty, are not numbers, or have letters or spaces around the digits.
    const char* oddValues[] { "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "1e-45", "", "abc",
                              "0x7f", "12abc", "  3", "-0", "99999999999999999999999" };
    OstrelCompressorAudioProcessor processor;
    std::vector<juce::MemoryBlock> states;

    for (auto* value : oddValues)
    {
        juce::String children;

        // The processor only supplies the IDs here. Each state gives one odd text to every
        // parameter at once; the reference cast throws if a parameter is not a
        // RangedAudioParameter.
        for (auto* parameter : processor.getParameters())
            children << child (dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID(), value);

        states.push_back (wrap (document ("PARAMS", children)));
    }

    return states;
}

std::vector<juce::MemoryBlock> formatEdgeStates()
{
    const auto onlyThreshold = document ("PARAMS", child ("threshold", "-20"));

    // The first seven vary the XML: plain, root in lower case, missing value, unknown ID, repeated
    // ID, nested PARAM, other root. The next four keep the text but falsify its length: too long,
    // 10 (which ends inside the XML declaration, after "vers"), zero and negative. The last two
    // are not complete XML.
    std::vector<juce::MemoryBlock> states {
        wrap (onlyThreshold),
        wrap (document ("params", child ("ratio", "4"))),
        wrap (document ("PARAMS", "<PARAM id=\"mix\"/>")),
        wrap (document ("PARAMS", child ("nosuchparameter", "1") + child ("mojo", "50"))),
        wrap (document ("PARAMS", child ("mojo", "50") + child ("mojo", "10"))),
        wrap (document ("PARAMS", "<PARAM id=\"ratio\"><PARAM id=\"mix\" value=\"5\"/></PARAM>")),
        wrap (document ("SOMETHINGELSE", child ("threshold", "-30"))),
        wrap (onlyThreshold, 1000000),
        wrap (onlyThreshold, 10),
        wrap (onlyThreshold, 0),
        wrap (onlyThreshold, -1),
        wrap ("<PARAMS><PARAM id=\"threshold\" value=\"-12\"/>"),
        wrap ("not xml at all"),
    };

    juce::MemoryBlock eightBytes;
    // Only the header remains, and its length still announces the text that is gone.
    eightBytes.append (wrap (onlyThreshold).getData(), 8);
    states.push_back (eightBytes);

    auto wrongMagic = wrap (onlyThreshold);
    // writeInt stores the low byte first, so this turns the leading 56 into 57 and leaves length
    // and text valid.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    states.push_back (wrongMagic);

    states.push_back (juce::MemoryBlock (onlyThreshold.toRawUTF8(), onlyThreshold.getNumBytesAsUTF8()));

    // Invalid UTF-8 just before the terminating zero: a lone lead byte, and
    // lead bytes that their next bytes do not continue.
    for (const auto* ending : { "\xff", "\xec\xec", "\xf1\xf1\xf1" })
    {
        const auto endingLength = std::strlen (ending);
        // The length counts the bad bytes, so they belong to the text. With N bytes of XML and the
        // two-byte ending it is N + 2, in a block of 8 + N + 3 bytes.
        auto invalidText = wrap (onlyThreshold, (juce::int64) (onlyThreshold.getNumBytesAsUTF8() + endingLength));
        invalidText.removeSection (invalidText.getSize() - 1, 1);
        // The old zero is gone, so the extra byte copied here is the literal's own terminator.
        invalidText.append (ending, endingLength + 1);
        states.push_back (invalidText);
    }
    return states;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // Without this, higher-numbered seeds of an earlier, larger run would stay behind.
    folder.deleteRecursively();

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    int count = 0;

    // The braced list is evaluated left to right and the numbering runs on across the groups,
    // which keeps the file names in a fixed order.
    for (const auto& group : { processorStates(), valueEdgeStates(), formatEdgeStates() })
    {
        for (const auto& state : group)
        {
            const auto file = folder.getChildFile ("seed-" + juce::String (count++).paddedLeft ('0', 3));

            if (! file.replaceWithData (state.getData(), state.getSize()))
                return 1;
        }
    }

    std::printf ("state seeds: %d files in %s\n", count, folder.getFullPathName().toRawUTF8());
    return 0;
}
