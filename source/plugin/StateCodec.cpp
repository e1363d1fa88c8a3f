#include "plugin/StateCodec.h"

#include <string_view>

namespace ostrel::StateCodec
{
namespace
{
juce::ValueTree restoredTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& tree)
{
    // The tree's own type whatever the case of the stored tag, so the next
    // save writes an ordinary state again.
    juce::ValueTree restored (tree.state.getType());
    restored.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (xml), nullptr);

    // A parameter the state does not name keeps its value: left without a
    // child, the tree would reset it to its default.
    for (auto* parameter : tree.processor.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            if (! restored.getChildWithProperty ("id", withId->paramID).isValid())
                restored.appendChild ({ "PARAM", { { "id", withId->paramID },
                                                   { "value", tree.getRawParameterValue (withId->paramID)->load() } } },
                                      nullptr);
        }
    }

    // So does one whose value is "nan", which the framework reads as a number
    // and which would silence the processor. The tree applies every child
    // that names a parameter, so every one is checked.
    for (auto child : restored)
        if (std::isnan ((double) child.getProperty ("value", 0.0)))
            if (auto* current = tree.getRawParameterValue (child.getProperty ("id").toString()))
                child.setProperty ("value", current->load(), nullptr);

    return restored;
}

bool isValidUtf8 (const juce::uint8* text, int length)
{
    // Checked here because the framework's own check accepts lead bytes
    // followed by bytes that do not continue them.
    for (int i = 0; i < length && text[i] != 0;)
    {
        const auto lead = text[i];
        const auto extraBytes = lead < 0x80 ? 0 : lead < 0xc2 ? -1 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : lead < 0xf5 ? 3 : -1;

        if (extraBytes < 0 || i + extraBytes >= length)
            return false;

        for (int k = 1; k <= extraBytes; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += extraBytes + 1;
    }

    return true;
}

bool holdsNoProcessingInstructionButTheDeclaration (const juce::uint8* text, int length)
{
    // The framework's XML reader loops for ever on a processing instruction
    // inside an element when text follows it ("<?x?> x"). A saved state holds
    // only the XML declaration, at its very start, so any other is refused.
    const std::string_view view (reinterpret_cast<const char*> (text), (size_t) length);
    const auto start = view.find_first_not_of (" \t\r\n");
    const auto first = view.find ("<?");
    const auto beyondDeclaration = first == start ? view.find ("<?", first + 2) : first;
    return beyondDeclaration == std::string_view::npos;
}

bool isReadableStateText (const void* data, int sizeInBytes)
{
    // Checked before the framework's XML reader sees the text: it steps over
    // the terminating zero after an invalid UTF-8 lead byte (0xff, say) and
    // reads past the end, and it can hang (above). Such a state is refused
    // like any other malformed one.
    if (sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto textLength = juce::jlimit (0, sizeInBytes - 8, declaredLength);
    return isValidUtf8 (bytes + 8, textLength) && holdsNoProcessingInstructionButTheDeclaration (bytes + 8, textLength);
}
} // namespace

void write (juce::AudioProcessorValueTreeState& tree, juce::MemoryBlock& destination)
{
    if (const auto xml = tree.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

bool read (juce::AudioProcessorValueTreeState& tree, const void* data, int sizeInBytes)
{
    if (! isReadableStateText (data, sizeInBytes))
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (tree.state.getType().toString()))
        return false;

    tree.replaceState (restoredTree (*xml, tree));
    return true;
}
} // namespace ostrel::StateCodec
