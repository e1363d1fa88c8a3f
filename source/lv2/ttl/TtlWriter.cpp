/*
 * Builds the Turtle text of an LV2 bundle as strings and leaves writing them to the caller. Small
 * helpers each format one value or one port as a blank node, and the public methods join these
 * into whole documents. Port nodes come from the parameter table and fixed port numbers, while
 * presets come from the processor itself: each program is selected and its parameter values are
 * read back, so building the manifest changes the processor's state. The three documents refer to
 * each other through the same plug-in and UI URIs, and the manifest points to the other two by
 * file name.
 */
#include "TtlWriter.h"
#include "lv2/Identity.h"

namespace ostrel::lv2
{
namespace
{
// Turtle reads "24" as an integer: LV2 wants decimals for control values.
juce::String decimal (float value)
{
    const juce::String text (value);
    // Text with a point or an exponent stays as it is, and so does anything that isn't a plain
    // whole number. Otherwise ".0" is added: "-18" becomes "-18.0", while "0.5" is unchanged.
    return text.containsAnyOf (".eE") || ! text.containsOnly ("-0123456789") ? text : text + ".0";
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled before quotes are escaped. The other way round, the backslash put
    // before a quote would be doubled too, and the quote would end the Turtle string early.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String fileUri (const juce::String& fileName)
{
    // A Turtle URI can't hold a space, so "My Plug.so" becomes <My%20Plug.so>. It is relative, so
    // a host resolves it against the file it stands in.
    return "<" + juce::URL::addEscapeChars (fileName, false) + ">";
}

// The object of units:unit, or nothing for a unitless value.
juce::String unitNode (ParameterUnit unit)
{
    switch (unit)
    {
        case ParameterUnit::decibels:     return "units:db";
        case ParameterUnit::milliseconds: return "units:ms";
        case ParameterUnit::percent:      return "units:pc";
        // A unit described on the spot, as a blank node. Render is a printf format, so a value of
        // 4 is shown as "4.0:1".
        case ParameterUnit::ratio:        return "[\n"
                                                 "\t\t\ta units:Unit ;\n"
                                                 "\t\t\trdfs:label \":1\" ;\n"
                                                 "\t\t\tunits:symbol \":1\" ;\n"
                                                 "\t\t\tunits:render \"%.1f:1\" ;\n"
                                                 "\t\t]";
        case ParameterUnit::none:         break;
    }

    // The empty string tells parameterPortNode() to leave out units:unit altogether.
    return {};
}

// The index is a row of the parameter table, not the port number. parameterPort() turns it into
// the number, as Ui::writeToHost() does when it writes to the host, so both must keep using the
// same mapping.
juce::String parameterPortNode (size_t index)
{
    const auto& spec = parameterTable[index];
    juce::String ttl;
    ttl << "[\n"
           "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
           "\t\tlv2:index " << (int) parameterPort (index) << " ;\n"
           "\t\tlv2:symbol " << quoted (spec.id) << " ;\n"
           "\t\tlv2:name " << quoted (spec.name) << " ;\n";

    if (const auto unit = unitNode (spec.unit); unit.isNotEmpty())
        ttl << "\t\tunits:unit " << unit << " ;\n";

    // The limits and default are plain values, as the port carries them, and not the normalised 0
    // to 1 that the processor's parameters hold. ParameterPorts converts them on the way in.
    ttl << "\t\tlv2:default " << decimal (spec.defaultValue) << " ;\n"
           "\t\tlv2:minimum " << decimal (spec.minimum) << " ;\n"
           "\t\tlv2:maximum " << decimal (spec.maximum) << " ;\n";

    if (spec.isSwitch)
        ttl << "\t\tlv2:portProperty lv2:toggled ;\n";

    return ttl + "\t]";
}

// Channels count from 1: channel 1 is designated left and any other right. The groups named here
// are the ones plugin() declares, and the plug: prefix exists only in that document, so a renamed
// group must change in both places.
juce::String audioPortNode (Port index, bool isInput, int channel)
{
    const juce::String direction (isInput ? "in" : "out");
    juce::String ttl;
    ttl << "[\n"
           "\t\ta " << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " , lv2:AudioPort ;\n"
           "\t\tlv2:index " << (int) index << " ;\n"
           "\t\tlv2:symbol \"audio_" << direction << "_" << channel << "\" ;\n"
           "\t\tlv2:name \"Audio " << (isInput ? "In " : "Out ") << channel << "\" ;\n"
           "\t\tpg:group plug:" << (isInput ? "input" : "output") << "_group_1 ;\n"
           "\t\tlv2:designation pg:" << (channel == 1 ? "left" : "right") << " ;\n"
           "\t]";
    return ttl;
}

// Carry nothing the plug-in reads or writes; kept so that the ports after them
// keep their indices.
juce::String eventPortNode (Port index, bool isInput)
{
    juce::String ttl;
    ttl << "[\n"
           "\t\ta " << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " , atom:AtomPort ;\n"
           "\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tlv2:designation lv2:control ;\n"
           "\t\tlv2:index " << (int) index << " ;\n"
           "\t\tlv2:symbol \"" << (isInput ? "in" : "out") << "\" ;\n"
           "\t\tlv2:name \"" << (isInput ? "In" : "Out") << "\" ;\n"
           "\t\tlv2:portProperty lv2:connectionOptional ;\n"
           "\t]";
    return ttl;
}

// A host may leave these ports unconnected. The defaults passed by plugin() are the ordinary case:
// not free-wheeling (0.0) and enabled (1.0).
juce::String switchPortNode (Port index, const char* designation, const char* symbol, const char* name, float defaultValue)
{
    juce::String ttl;
    ttl << "[\n"
           "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
           "\t\tlv2:designation lv2:" << designation << " ;\n"
           "\t\tlv2:symbol \"" << symbol << "\" ;\n"
           "\t\tlv2:name \"" << name << "\" ;\n"
           "\t\tlv2:default " << decimal (defaultValue) << " ;\n"
           "\t\tlv2:minimum 0.0 ;\n"
           "\t\tlv2:maximum 1.0 ;\n"
           "\t\tlv2:index " << (int) index << " ;\n"
           "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
           "\t]";
    return ttl;
}

juce::String latencyPortNode()
{
    juce::String ttl;
    // Latency is counted in whole frames. It is marked both by designation and by the older
    // reportsLatency property, so a host that looks for either one finds it.
    ttl << "[\n"
           "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
           "\t\tlv2:designation lv2:latency ;\n"
           "\t\tlv2:symbol \"latency\" ;\n"
           "\t\tlv2:name \"Latency\" ;\n"
           "\t\tlv2:index " << (int) Port::latency << " ;\n"
           "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
           "\t\tunits:unit units:frame ;\n"
           "\t]";
    return ttl;
}

juce::String presetUri (int program)
{
    // Programs count from 0 but preset URIs from 1: program 0 is ":preset1". Hosts may keep these
    // URIs in sessions, so moving a program in the list changes what a stored URI means.
    return juce::String ("<") + pluginUri + ":preset" + juce::String (program + 1) + ">";
}

int versionPart (const juce::String& version, int index)
{
    // For "1.4.2", index 1 gives 4 and index 2 gives 2. A part that isn't there reads as an empty
    // string and so as 0: "1.4" has micro version 0.
    return juce::StringArray::fromTokens (version, ".", {})[index].getIntValue();
}
} // namespace

// Only a reference to the processor is kept, so the processor must outlive the writer.
TtlWriter::TtlWriter (juce::AudioProcessor& processorIn, BundleFacts factsIn)
    : processor (processorIn), facts (std::move (factsIn))
{
}

// Not const, unlike plugin() and ui(), because preset() switches the processor's program.
juce::String TtlWriter::manifest()
{
    const auto binary = fileUri (facts.binaryFileName);
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
           "\n"
           "<" << pluginUri << ">\n"
           "\ta lv2:Plugin ;\n"
           "\tlv2:binary " << binary << " ;\n"
           "\trdfs:seeAlso <dsp.ttl> .\n"
           "\n"
           "<" << programKey << ">\n"
           "\ta rdf:Property ;\n"
           "\trdfs:label \"program\" ;\n"
           "\trdfs:comment \"Index of the built-in program a preset selects.\" ;\n"
           "\trdfs:range xsd:int .\n"
           "\n"
           "<" << uiUri << ">\n"
           "\ta ui:X11UI ;\n"
           "\tlv2:binary " << binary << " ;\n"
           "\trdfs:seeAlso <ui.ttl> .\n";

    // Leaves the processor on its last program. The port defaults in plugin() are unaffected, as
    // they come from the parameter table.
    for (auto program = 0; program < processor.getNumPrograms(); ++program)
        ttl << "\n" << preset (program);

    return ttl;
}

/*  A preset gives the parameter ports the program's values, which a host
    applies to the controls it shows; its state then selects the program
    itself. Bypass is left out: programs leave it alone. */
juce::String TtlWriter::preset (int program)
{
    // Selecting the program puts its values into the parameters, where the loop below reads them.
    // It must come first, or the preset would carry the values of the program before it.
    processor.setCurrentProgram (program);

    juce::String ttl;
    ttl << presetUri (program) << "\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" << pluginUri << "> ;\n"
           "\trdfs:label " << quoted (processor.getProgramName (program)) << " ;\n"
           "\tlv2:port ";

    const auto& parameters = processor.getParameters();

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        // The separator below is chosen by row number, with no comma only at row 0, so the list
        // stays valid only while bypass isn't the first row.
        if (i == (size_t) ParameterIndex::bypass)
            continue;

        // Row i of the table and parameter i of the processor must be the same parameter, as
        // ParameterPorts asserts when it is built.
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[(int) i]);
        // getValue() is normalised, while a preset must give the plain value that the control port
        // takes.
        ttl << (i == 0 ? "[\n" : " , [\n")
            << "\t\tlv2:symbol " << quoted (parameterTable[i].id) << " ;\n"
               "\t\tpset:value " << decimal (parameter->convertFrom0to1 (parameter->getValue())) << " ;\n"
               "\t]";
    }

    // The state holds the index counted from 0, so ":preset2" stores 1. The property and its
    // xsd:int range are declared in the manifest.
    ttl << " ;\n"
           "\tstate:state [ <" << programKey << "> \"" << program << "\"^^xsd:int ; ] .\n";
    return ttl;
}

juce::String TtlWriter::plugin() const
{
    juce::String ttl;
    // The plug: prefix is the plug-in's URI with a colon added, so plug:input_group_1 is a name
    // within that URI. LV2 has only minor and micro numbers, so they take the second and third
    // parts of the version, and the full text goes into doap:revision.
    ttl << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix plug:  <" << pluginUri << ":> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n"
           "plug:input_group_1\n"
           "\ta pg:InputGroup ;\n"
           "\tlv2:name \"Input\" ;\n"
           "\tlv2:symbol \"input_group_1\" .\n"
           "\n"
           "plug:output_group_1\n"
           "\ta pg:OutputGroup ;\n"
           "\tlv2:name \"Output\" ;\n"
           "\tlv2:symbol \"output_group_1\" .\n"
           "\n"
           "<" << pluginUri << ">\n"
           "\tui:ui <" << uiUri << "> ;\n"
           // doap:Project is the domain of doap:maintainer and doap:release.
           "\ta doap:Project , lv2:Plugin , lv2:CompressorPlugin ;\n"
           "\tdoap:name " << quoted (facts.name) << " ;\n"
           "\tdoap:description " << quoted (facts.description) << " ;\n"
           "\tdoap:license <" << facts.licence << "> ;\n"
           "\tlv2:minorVersion " << versionPart (facts.version, 1) << " ;\n"
           "\tlv2:microVersion " << versionPart (facts.version, 2) << " ;\n"
           "\tdoap:maintainer [\n"
           "\t\ta foaf:Person ;\n"
           "\t\tfoaf:name " << quoted (facts.maintainer) << " ;\n"
           "\t] ;\n"
           "\tdoap:release [\n"
           "\t\ta doap:Version ;\n"
           "\t\tdoap:revision " << quoted (facts.version) << " ;\n"
           "\t] ;\n"
           "\tlv2:optionalFeature\n"
           "\t\tlv2:hardRTCapable ,\n"
           "\t\turid:map ,\n"
           "\t\topts:options ,\n"
           "\t\tbufs:boundedBlockLength ;\n"
           "\tlv2:extensionData\n"
           "\t\tstate:interface ;\n"
           "\tpg:mainInput plug:input_group_1 ;\n"
           "\tpg:mainOutput plug:output_group_1 ;\n"
           "\tlv2:port " << audioPortNode (audioInLeft, true, 1)
        << " , " << audioPortNode (audioInRight, true, 2)
        << " , " << audioPortNode (audioOutLeft, false, 1)
        << " , " << audioPortNode (audioOutRight, false, 2)
        << " , " << eventPortNode (eventsIn, true)
        << " , " << eventPortNode (eventsOut, false)
        << " , " << latencyPortNode()
        << " , " << switchPortNode (freeWheeling, "freeWheeling", "freeWheeling", "Free Wheeling", 0.0f)
        << " , " << switchPortNode (enabled, "enabled", "enabled", "Enabled", 1.0f);

    // The fixed ports above have already opened the list, so each parameter can start with a
    // comma.
    for (size_t i = 0; i < parameterTable.size(); ++i)
        ttl << " , " << parameterPortNode (i);

    ttl << " ;\n"
           "\topts:supportedOption\n"
           "\t\tbufs:maxBlockLength ,\n"
           "\t\tbufs:nominalBlockLength .\n";
    return ttl;
}

juce::String TtlWriter::ui() const
{
    juce::String ttl;
    // The idle interface is required because the UI's message loop advances only when the host
    // calls idle(). Instance access is required because the editor works directly on the running
    // Plugin object.
    ttl << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n"
           "<" << uiUri << ">\n"
           "\tlv2:extensionData\n"
           "\t\tui:idleInterface ;\n"
           "\n"
           "\tlv2:requiredFeature\n"
           "\t\tui:idleInterface ,\n"
           "\t\tui:parent ,\n"
           "\t\t<http://lv2plug.in/ns/ext/instance-access> ;\n"
           "\n"
           "\tlv2:optionalFeature\n"
           "\t\turid:map ,\n"
           "\t\topts:options ;\n"
           "\n"
           "\topts:supportedOption\n"
           "\t\tui:scaleFactor .\n";
    return ttl;
}
} // namespace ostrel::lv2
