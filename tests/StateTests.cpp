/*
 * Checks how the compressor processor saves its parameters to a state block and reads them back,
 * also from blocks that are damaged, partial or out of range. The helpers move between the live
 * parameters, the raw block and the XML inside it, and use maps from parameter ID to plain value
 * for comparison. Fixture tests start away from the defaults, restore a saved or hand-built block,
 * then compare the parameters, the announced changes or the state saved next. A recorder must be
 * attached after the setup and before the restore, so that it sees only the restore's changes.
 */
#include "ChangeRecorder.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using Values = std::map<juce::String, float>;

// Stored little-endian, so the block begins with the bytes 56 43 32 21 in hex, which read as
// "VC2!".
constexpr juce::uint32 stateMagic = 0x21324356;

// A setting far from the defaults in every parameter.
const Values nonDefaultValues {
    { "input", 3.0f },  { "threshold", -10.0f }, { "ratio", 3.0f },  { "attack", 20.0f },
    { "release", 500.0f }, { "autorelease", 0.0f }, { "mojo", 40.0f }, { "mojoon", 0.0f },
    { "mix", 70.0f },   { "output", -2.0f },     { "autogain", 0.0f }, { "bypass", 1.0f },
};

// getValue gives the host's 0 to 1 position, so each value is converted to its plain unit before
// it is compared with the maps here.
Values valuesOf (OstrelCompressorAudioProcessor& processor)
{
    Values values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());

    return values;
}

// Each ID must exist: getParameter gives null for an unknown one, and the result is used
// unchecked. Parameters left out of the map keep their values, so a test can change just one or
// two.
void setValues (OstrelCompressorAudioProcessor& processor, const Values& values)
{
    for (const auto& [id, value] : values)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

juce::MemoryBlock saveState (OstrelCompressorAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (OstrelCompressorAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The block must hold at least offset + 4 bytes, since nothing here checks it.
juce::uint32 readWord (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

void writeWord (juce::MemoryBlock& block, size_t offset, juce::uint32 word)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (word);
    // copyFrom clips to the block's size instead of growing it, so this can only overwrite bytes
    // that are already there.
    block.copyFrom (&littleEndian, (int) offset, sizeof (littleEndian));
}

// Wraps any text the way a state block carries its XML.
juce::MemoryBlock stateBlock (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) stateMagic);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    // The stream may have grown the block beyond what was written. Flushing trims it to size, and
    // that has to happen before the block is returned.
    out.flush();
    return block;
}

juce::String textOf (const juce::MemoryBlock& block)
{
    // The text starts after the two 4-byte words and runs for the length held in the second, which
    // leaves out the closing zero byte. That length must not reach past the data.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) readWord (block, 4));
}

// Gives null when the text does not parse, so callers assert on the result before using it.
std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    return juce::parseXML (textOf (block));
}

Values storedValues (const juce::XmlElement& document)
{
    // Children with another tag are skipped, a missing value reads as 0, and of two entries with
    // one ID the later wins. Tests that care about the exact form must look at the document
    // itself.
    Values values;

    for (auto* child : document.getChildWithTagNameIterator ("PARAM"))
        values[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");

    return values;
}

void expectSameValues (const Values& actual, const Values& expected)
{
    // Equal sizes rule out extra entries, and at() below throws for a missing one, so both maps
    // must hold the same IDs. A failed assertion leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ (actual.size(), expected.size());

    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 1.0e-5f) << id;
}

class StateTest : public ::testing::Test
{
protected:
    // Starting away from every default makes a restore that does nothing distinguishable from one
    // that resets to defaults.
    StateTest() { setValues (processor, nonDefaultValues); }

    // A block from another processor whose threshold is -30 and all else default.
    juce::MemoryBlock validBlock()
    {
        OstrelCompressorAudioProcessor source;
        setValues (source, { { "threshold", -30.0f } });
        return saveState (source);
    }

    OstrelCompressorAudioProcessor processor;
};

TEST (StateBlock, FreshProcessorSavesDefaultsOnOneLine)
{
    OstrelCompressorAudioProcessor processor;

    // The destination's earlier content is replaced, not appended to.
    juce::MemoryBlock block (1000, true);
    block.fillWith (0xab);
    processor.getStateInformation (block);

    // 9 is the fixed overhead: two 4-byte words and the closing zero. Asserting more than that
    // keeps the subtractions below from wrapping round.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (readWord (block, 0), stateMagic);
    // The stored length counts the text alone: a text of 600 bytes makes a block of 609.
    EXPECT_EQ (readWord (block, 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    EXPECT_EQ (text.getNumBytesAsUTF8(), block.getSize() - 9);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMS>)")) << text;
    EXPECT_TRUE (text.endsWith ("</PARAMS>")) << text;

    const auto document = documentOf (block);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "PARAMS");
    EXPECT_EQ (document->getNumChildElements(), 12);

    Values defaults;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            defaults[ranged->paramID] = ranged->convertFrom0to1 (ranged->getDefaultValue());

    // storedValues would hide a foreign tag or a missing value, so the form of each child is
    // checked first.
    for (auto* child : document->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }

    const auto stored = storedValues (*document);
    expectSameValues (stored, defaults);
    // The comparison above takes its defaults from the processor itself. These fixed numbers also
    // catch a changed default.
    EXPECT_EQ (stored.at ("mix"), 100.0f);
    EXPECT_EQ (stored.at ("ratio"), 1.5f);
    EXPECT_EQ (stored.at ("attack"), 8.0f);
    EXPECT_EQ (stored.at ("release"), 200.0f);
    EXPECT_EQ (stored.at ("autogain"), 1.0f);
    EXPECT_EQ (stored.at ("bypass"), 0.0f);
}

TEST_F (StateTest, SavedValuesArePlainValues)
{
    const auto document = documentOf (saveState (processor));
    ASSERT_NE (document, nullptr);
    expectSameValues (storedValues (*document), nonDefaultValues);
}

TEST_F (StateTest, RoundTripRestoresEveryValue)
{
    const auto saved = saveState (processor);

    OstrelCompressorAudioProcessor other;
    restore (other, saved);
    expectSameValues (valuesOf (other), nonDefaultValues);
    // Saving again must give the same bytes, not just values within the tolerance.
    EXPECT_EQ (saveState (other), saved);

    // Moves three values away from the saved ones, so the second restore has something to undo.
    setValues (processor, { { "threshold", -40.0f }, { "mix", 10.0f }, { "bypass", 0.0f } });
    restore (processor, saved);
    expectSameValues (valuesOf (processor), nonDefaultValues);
}

struct Malformation
{
    const char* what;
    // Takes the valid block by value, so each case damages its own copy. Cases that build their
    // own text ignore it.
    std::function<juce::MemoryBlock (juce::MemoryBlock)> make;
};

TEST_F (StateTest, MalformedStatesChangeNothing)
{
    // Byte 40 of the block is byte 32 of the text, the F of "UTF-8" in the XML declaration. 0xe2
    // there opens a three-byte sequence, but the "-" after it cannot continue one. A length of 60
    // ends soon after the opening root tag, which closes at byte 47, so the root is never closed.
    const Malformation malformations[] {
        { "empty", [] (juce::MemoryBlock) { return juce::MemoryBlock(); } },
        { "eight bytes", [] (juce::MemoryBlock b) { b.setSize (8); return b; } },
        { "wrong magic", [] (juce::MemoryBlock b) { b[3] = 'X'; return b; } },
        { "big-endian magic", [] (juce::MemoryBlock b) { writeWord (b, 0, juce::ByteOrder::swap (stateMagic)); return b; } },
        { "length zero", [] (juce::MemoryBlock b) { writeWord (b, 4, 0); return b; } },
        { "negative length", [] (juce::MemoryBlock b) { writeWord (b, 4, 0x80000000u); return b; } },
        { "length cuts the text", [] (juce::MemoryBlock b) { writeWord (b, 4, 60); return b; } },
        { "not XML", [] (juce::MemoryBlock) { return stateBlock ("threshold=-30"); } },
        { "unclosed root", [] (juce::MemoryBlock) { return stateBlock (R"(<PARAMS><PARAM id="threshold" value="-30"/>)"); } },
        { "other root tag", [] (juce::MemoryBlock) { return stateBlock (R"(<PRESET><PARAM id="threshold" value="-30"/></PRESET>)"); } },
        // The framework's XML reader would read past the end of these, or never return.
        { "invalid UTF-8 lead byte", [] (juce::MemoryBlock b) { b[40] = (char) 0xff; return b; } },
        { "truncated UTF-8 sequence", [] (juce::MemoryBlock b) { b[40] = (char) 0xe2; return b; } },
        { "processing instruction in the root",
          [] (juce::MemoryBlock) { return stateBlock (R"(<PARAMS><PARAM id="threshold" value="-30"/><?x?> x</PARAMS>)"); } },
    };

    const auto valid = validBlock();

    for (const auto& malformation : malformations)
    {
        SCOPED_TRACE (malformation.what);
        // A new recorder for each case ties an announcement to the case that caused it. Comparing
        // values alone would miss one that left the value as it was.
        ChangeRecorder recorder (processor);
        restore (processor, malformation.make (valid));
        expectSameValues (valuesOf (processor), nonDefaultValues);
        EXPECT_TRUE (recorder.changedParameters.empty());
    }

    // The same block untouched is accepted, so the rejections above are the malformations'.
    restore (processor, valid);
    EXPECT_FLOAT_EQ (valuesOf (processor).at ("threshold"), -30.0f);
}

TEST_F (StateTest, NullDataIsIgnored)
{
    processor.setStateInformation (nullptr, 0);
    expectSameValues (valuesOf (processor), nonDefaultValues);
}

TEST_F (StateTest, LengthBeyondTheDataIsCutToTheData)
{
    // The first length is the largest signed 32-bit number, so adding the 8 header bytes to it
    // would overflow an int. The second is merely longer than the block.
    for (const auto length : { 0x7fffffffu, 100000u })
    {
        SCOPED_TRACE (length);
        // Without this reset the second pass would start at the expected values and succeed even
        // if its restore did nothing.
        setValues (processor, nonDefaultValues);
        auto block = validBlock();
        writeWord (block, 4, length);
        restore (processor, block);
        EXPECT_FLOAT_EQ (valuesOf (processor).at ("threshold"), -30.0f);
        // The fixture had 70 here, so the rest of the document was applied too, not just the
        // threshold.
        EXPECT_FLOAT_EQ (valuesOf (processor).at ("mix"), 100.0f);
    }
}

TEST_F (StateTest, RootTagComparedWithoutCase)
{
    for (const auto* root : { "params", "Params" })
    {
        SCOPED_TRACE (root);
        setValues (processor, nonDefaultValues);
        // For "params" this gives <params><PARAM id="threshold" value="-30"/></params>.
        const auto text = juce::String ("<") + root + R"(><PARAM id="threshold" value="-30"/></)" + root + ">";
        restore (processor, stateBlock (text));
        EXPECT_FLOAT_EQ (valuesOf (processor).at ("threshold"), -30.0f);

        // What is saved next is an ordinary state again.
        const auto document = documentOf (saveState (processor));
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getTagName(), "PARAMS");
    }
}

TEST_F (StateTest, PartialStateChangesOnlyWhatItNames)
{
    ChangeRecorder recorder (processor);
    restore (processor, stateBlock (R"(<PARAMS><PARAM id="threshold" value="-30"/></PARAMS>)"));

    auto expected = nonDefaultValues;
    expected["threshold"] = -30.0f;
    expectSameValues (valuesOf (processor), expected);
    // Comparing the whole list also fails if the threshold is announced twice.
    EXPECT_EQ (recorder.changedParameters, std::vector<juce::String> { "threshold" });

    // Every parameter the state did not name is saved again with its kept value.
    const auto document = documentOf (saveState (processor));
    ASSERT_NE (document, nullptr);
    expectSameValues (storedValues (*document), expected);
}

TEST_F (StateTest, OnlyValuesThatDifferAreAnnounced)
{
    OstrelCompressorAudioProcessor source;
    setValues (source, nonDefaultValues);
    // The source now differs from the fixture's processor in two places only: ratio 8 against 3,
    // and mojoon 1 against 0.
    setValues (source, { { "ratio", 8.0f }, { "mojoon", 1.0f } });

    ChangeRecorder recorder (processor);
    restore (processor, saveState (source));
    auto announced = recorder.changedParameters;
    // Sorted because the order of announcements is not under test; a duplicate would still show.
    std::sort (announced.begin(), announced.end());
    EXPECT_EQ (announced, (std::vector<juce::String> { "mojoon", "ratio" }));
}

TEST_F (StateTest, SwitchesBetweenTheirEndsReadExactlyTheRestoredValue)
{
    // A host may leave a switch anywhere between its ends (0.8 reads "on"):
    // after a restore that keeps it on or off, hosts read the stored end.
    const auto saved = saveState (processor);
    const std::pair<const char*, float> inBetween[] {
        { "autorelease", 0.3f }, { "mojoon", 0.2f }, { "autogain", 0.45f }, { "bypass", 0.8f },
    };

    // These are normalised positions, passed on unconverted. Each lies on the same side of 0.5 as
    // its saved end: bypass at 0.8 goes with 1, autorelease at 0.3 with 0.
    for (const auto& [id, value] : inBetween)
        processor.apvts.getParameter (id)->setValueNotifyingHost (value);

    ChangeRecorder recorder (processor);
    restore (processor, saved);

    for (const auto& [id, value] : nonDefaultValues)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // Compared exactly and as normalised values, because a switch left near its end is what
        // this test must catch.
        EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 (value)) << id;
    }

    // Hosts are told of exactly those.
    auto announced = recorder.changedParameters;
    std::sort (announced.begin(), announced.end());
    EXPECT_EQ (announced, (std::vector<juce::String> { "autogain", "autorelease", "bypass", "mojoon" }));
}

TEST_F (StateTest, ParamWithoutValueSetsItsDefault)
{
    restore (processor, stateBlock (R"(<PARAMS><PARAM id="threshold"/><PARAM id="mix"/><PARAM id="bypass"/></PARAMS>)"));

    auto expected = nonDefaultValues;
    // The three expected defaults each differ from the fixture's -10, 70 and 1, so an entry that
    // was ignored would show.
    expected["threshold"] = 0.0f;
    expected["mix"] = 100.0f;
    expected["bypass"] = 0.0f;
    expectSameValues (valuesOf (processor), expected);
}

TEST_F (StateTest, UnknownIdIsKeptAndSavedAgain)
{
    restore (processor, stateBlock (R"(<PARAMS><PARAM id="sidechain" value="3.5"/>)"
                                    R"(<PARAM id="threshold" value="-30"/></PARAMS>)"));

    EXPECT_EQ (processor.apvts.getParameter ("sidechain"), nullptr);
    auto expected = nonDefaultValues;
    expected["threshold"] = -30.0f;
    expectSameValues (valuesOf (processor), expected);

    const auto document = documentOf (saveState (processor));
    ASSERT_NE (document, nullptr);
    // The saved document must hold 13 entries, the 12 parameters and this one, although the live
    // values above number only 12.
    expected["sidechain"] = 3.5f;
    expectSameValues (storedValues (*document), expected);
}

TEST_F (StateTest, StoredValuesAreKeptInRange)
{
    // Both values lie outside their ranges, one above and one below. Each must land on the nearer
    // end: 500 becomes 20 and -3 becomes 0.05.
    restore (processor, stateBlock (R"(<PARAMS><PARAM id="ratio" value="500"/><PARAM id="attack" value="-3"/></PARAMS>)"));
    EXPECT_FLOAT_EQ (valuesOf (processor).at ("ratio"), 20.0f);
    EXPECT_FLOAT_EQ (valuesOf (processor).at ("attack"), 0.05f);
}
} // namespace
