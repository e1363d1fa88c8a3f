/*
 * Runs an LV2 plug-in over a whole stereo programme and measures its CPU time, level change and
 * whether the output stays finite. The constructor checks the required features, sorts the ports
 * into kinds, makes a sequence buffer per atom port and connects what stays in place; set then
 * stores values, and process delivers them while it moves the audio connections along. The index
 * in ports is the LV2 port index, and sequence buffers are matched to atom ports by walking both
 * in the same order.
 */
#include "PluginBench.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace
{
using Node = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;

Node uriNode (LilvWorld& world, const char* uri)
{
    return Node (lilv_new_uri (&world, uri), &lilv_node_free);
}

// The result is null when the subject has no such property, so callers test it before reading a
// value.
Node propertyOf (LilvWorld& world, const LilvNode* subject, const char* predicate)
{
    const auto predicateNode = uriNode (world, predicate);
    return Node (lilv_world_get (&world, subject, predicateNode.get(), nullptr), &lilv_node_free);
}

struct Range
{
    float defaultValue, minimum, maximum; // NAN where the plug-in gives none
};

// lilv passes ownership of the three nodes to the caller and leaves those the plug-in does not
// state null, which become NAN here. lilv_node_free accepts null, so they are freed without a
// test.
Range rangeOf (const LilvPlugin& plugin, const LilvPort* port)
{
    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
    lilv_port_get_range (&plugin, port, &defaultValue, &minimum, &maximum);
    const auto value = [] (const LilvNode* node) { return node != nullptr ? lilv_node_as_float (node) : NAN; };
    const Range range { value (defaultValue), value (minimum), value (maximum) };
    lilv_node_free (defaultValue);
    lilv_node_free (minimum);
    lilv_node_free (maximum);
    return range;
}

// Counts the CPU time of the whole process, so work a plug-in does on threads of its own is
// included and time spent waiting is not.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
}

// The part of a parameter URI that names it: after the last ':', '#' or '/'.
std::string lastSegment (const std::string& uri)
{
    // "urn:amp#gain" gives "gain". Without a separator find_last_of returns npos, and npos + 1
    // wraps to 0, so the whole text is returned.
    return uri.substr (uri.find_last_of (":#/") + 1);
}

// An empty buffer gives 0, since the divisor is at least 1.
double meanSquare (const float* samples, size_t length)
{
    auto sum = 0.0;
    for (size_t i = 0; i < length; ++i)
        sum += (double) samples[i] * samples[i];
    return sum / (double) std::max<size_t> (length, 1);
}

// Visits the objects of the plug-in's patch:writable statements. The nodes are freed after the
// last visit, so a visitor must copy what it wants to keep.
template <typename Visit>
void forEachWritableParameter (LilvWorld& world, const LilvPlugin& plugin, Visit&& visit)
{
    const auto writable = uriNode (world, LV2_PATCH__writable);
    auto* parameters = lilv_world_find_nodes (&world, lilv_plugin_get_uri (&plugin), writable.get(), nullptr);

    LILV_FOREACH (nodes, it, parameters)
        visit (lilv_nodes_get (parameters, it));

    lilv_nodes_free (parameters);
}
} // namespace

// The steps depend on each other: unsupported features are refused before instantiation, the ports
// must be classified before the atom ports can be counted, and the instance must exist before
// anything is connected to it.
PluginBench::PluginBench (LilvWorld& w, const LilvPlugin& p, HostFeatures& f, double sampleRate, int block,
                          int sequenceSize)
    : world (w), plugin (p), features (f), blockSize (block),
      atomChunk (f.urids().map (LV2_ATOM__Chunk)), patchSet (f.urids().map (LV2_PATCH__Set)),
      patchProperty (f.urids().map (LV2_PATCH__property)), patchValue (f.urids().map (LV2_PATCH__value)),
      silence ((size_t) block, 0.0f), scratch ((size_t) block, 0.0f)
{
    checkFeatures();
    classifyPorts();
    lv2_atom_forge_init (&forge, features.urids().mapFeatureData());

    // The size is given in bytes and stored in 64-bit words: 65536 bytes become 8192 words.
    for (const auto& port : ports)
        if (port.kind == PortKind::atomIn || port.kind == PortKind::atomOut)
            sequenceBuffers.emplace_back ((size_t) sequenceSize / sizeof (std::uint64_t), 0);

    instance = lilv_plugin_instantiate (&plugin, sampleRate, features.list());

    if (instance == nullptr)
        throw std::runtime_error ("the plug-in failed to instantiate");

    connectFixedPorts();
}

PluginBench::~PluginBench()
{
    lilv_instance_free (instance);
}

void PluginBench::checkFeatures()
{
    // All the missing features are collected first, so that one error names them together.
    auto* required = lilv_plugin_get_required_features (&plugin);
    std::string missing;

    LILV_FOREACH (nodes, it, required)
    {
        const auto* uri = lilv_node_as_uri (lilv_nodes_get (required, it));

        if (! features.offers (uri))
            missing += std::string (missing.empty() ? "" : ", ") + uri;
    }

    lilv_nodes_free (required);

    if (! missing.empty())
        throw std::runtime_error ("the plug-in requires features the bench does not offer: " + missing);
}

void PluginBench::classifyPorts()
{
    const auto input = uriNode (world, LV2_CORE__InputPort);
    const auto audio = uriNode (world, LV2_CORE__AudioPort);
    const auto control = uriNode (world, LV2_CORE__ControlPort);
    const auto atom = uriNode (world, LV2_ATOM__AtomPort);
    const auto optional = uriNode (world, LV2_CORE__connectionOptional);

    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (&plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (&plugin, index);
        const auto isInput = lilv_port_is_a (&plugin, port, input.get());
        Port description { PortKind::other, lilv_node_as_string (lilv_port_get_symbol (&plugin, port)) };

        // A port of any other type keeps the kind other and is later connected to null, which LV2
        // permits only for ports marked connectionOptional. Without that mark the plug-in is
        // refused.
        if (lilv_port_is_a (&plugin, port, audio.get()))
            description.kind = isInput ? PortKind::audioIn : PortKind::audioOut;
        else if (lilv_port_is_a (&plugin, port, control.get()))
            description.kind = isInput ? PortKind::controlIn : PortKind::controlOut;
        else if (lilv_port_is_a (&plugin, port, atom.get()))
            description.kind = isInput ? PortKind::atomIn : PortKind::atomOut;
        else if (! lilv_port_has_property (&plugin, port, optional.get()))
            throw std::runtime_error ("cannot connect port " + description.symbol);

        if (description.kind == PortKind::controlIn)
        {
            // A control input starts at its default, else at its minimum, else at 0: a port with
            // no default and a minimum of 20 starts at 20.
            const auto range = rangeOf (plugin, port);
            description.value = ! std::isnan (range.defaultValue) ? range.defaultValue
                              : ! std::isnan (range.minimum)      ? range.minimum
                                                                  : 0.0f;
        }

        ports.push_back (description);
    }
}

// The plug-in keeps the address of each control value, so ports must not grow or be reordered
// after this. In return, set only has to write the value for the next run to see it.
void PluginBench::connectFixedPorts()
{
    auto sequence = sequenceBuffers.begin();

    for (uint32_t index = 0; index < ports.size(); ++index)
    {
        auto& port = ports[index];

        switch (port.kind)
        {
            case PortKind::controlIn:
            case PortKind::controlOut: lilv_instance_connect_port (instance, index, &port.value); break;
            case PortKind::atomIn:
            case PortKind::atomOut:    lilv_instance_connect_port (instance, index, (sequence++)->data()); break;
            case PortKind::other:      lilv_instance_connect_port (instance, index, nullptr); break;
            case PortKind::audioIn:
            case PortKind::audioOut:   break; // connected block by block
        }
    }
}

// The search does not stop at a match, so the last one wins when several URIs end in the same
// name. LV2 reserves URID 0 as invalid, which makes it usable as "not found".
LV2_URID PluginBench::writableParameter (const std::string& name) const
{
    std::string match;

    forEachWritableParameter (world, plugin, [&] (const LilvNode* parameter)
    {
        const std::string uri = lilv_node_as_uri (parameter);
        if (lastSegment (uri) == name)
            match = uri;
    });

    return match.empty() ? 0 : features.urids().map (match);
}

void PluginBench::set (const std::string& name, float value)
{
    for (auto& port : ports)
    {
        if (port.kind == PortKind::controlIn && port.symbol == name)
        {
            port.value = value;
            return;
        }
    }

    const auto parameter = writableParameter (name);
    // A patch:Set can reach the plug-in only through an atom input, so without one a writable
    // parameter is treated like an unknown name.
    const auto hasAtomInput = std::any_of (ports.begin(), ports.end(),
                                           [] (const Port& port) { return port.kind == PortKind::atomIn; });

    if (parameter == 0 || ! hasAtomInput)
        throw std::runtime_error ("no control port or writable parameter named " + name);

    // Changes are kept in call order; setting a parameter twice sends both messages, the later
    // value last.
    parameterChanges.emplace_back (parameter, value);
}

// Writes at the forge's current position, so it must run while the sequence opened in
// prepareSequences is still open. Each change becomes one event at frame 0 with a patch:Set object
// naming the property and its value. The pop closes that object; without it the next event would
// be counted as part of it.
void PluginBench::forgeParameterChanges()
{
    for (const auto& [parameter, value] : parameterChanges)
    {
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, parameter);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }
}

// Needed before every run: the plug-in overwrites the output sequences, and input sequences must
// lose the events already delivered. In the first block each atom input receives all the parameter
// changes.
void PluginBench::prepareSequences (bool isFirstBlock)
{
    auto sequence = sequenceBuffers.begin();

    for (const auto& port : ports)
    {
        if (port.kind != PortKind::atomIn && port.kind != PortKind::atomOut)
            continue;

        auto& buffer = *sequence++;
        const auto capacity = (uint32_t) (buffer.size() * sizeof (std::uint64_t));

        if (port.kind == PortKind::atomOut)
        {
            // An output sequence starts as an empty chunk the plug-in may fill.
            auto* atom = reinterpret_cast<LV2_Atom*> (buffer.data());
            // An atom's size leaves out its own 8-byte header, so a buffer of 65536 bytes is
            // announced as 65528.
            atom->size = capacity - (uint32_t) sizeof (LV2_Atom);
            atom->type = atomChunk;
            continue;
        }

        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), capacity);
        // Unit 0 means time stamps in frames. A head without events is a valid empty sequence,
        // which is what the blocks after the first receive.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

        if (isFirstBlock)
            forgeParameterChanges();

        lv2_atom_forge_pop (&forge, &sequenceFrame);
    }
}

void PluginBench::connectAudio (const std::vector<float>& programme, std::vector<float>& output, size_t start)
{
    // The first two audio inputs and outputs carry left and right; any
    // further ones (side chains, extra outputs) get silence or scratch space.
    size_t inputs = 0, outputs = 0;

    for (uint32_t index = 0; index < ports.size(); ++index)
    {
        if (ports[index].kind == PortKind::audioIn)
        {
            const auto channel = inputs++;
            // The right channel follows the left in one buffer: with 48000 frames per channel and
            // start 512, left begins at 512 and right at 48512. The cast is there because
            // connectAudio takes the programme as const while the port connection takes a plain
            // pointer.
            auto* data = channel < 2 ? const_cast<float*> (programme.data()) + channel * programmeLength + start
                                     : silence.data();
            lilv_instance_connect_port (instance, index, data);
        }
        else if (ports[index].kind == PortKind::audioOut)
        {
            const auto channel = outputs++;
            auto* data = channel < 2 ? output.data() + channel * programmeLength + start : scratch.data();
            lilv_instance_connect_port (instance, index, data);
        }
    }
}

PluginBench::Result PluginBench::process (const std::vector<float>& programme)
{
    programmeLength = programme.size() / 2;
    std::vector<float> output (programme.size(), 0.0f);

    lilv_instance_activate (instance);
    // The clock starts after allocation and activation and is read again before deactivation. It
    // covers the runs plus the connecting and forging done for each block.
    const auto cpuAtStart = processCpuSeconds();

    for (size_t start = 0; start < programmeLength; start += (size_t) blockSize)
    {
        connectAudio (programme, output, start);
        prepareSequences (start == 0);
        // The last block takes what is left: 1200 frames in blocks of 512 run as 512, 512 and 176.
        lilv_instance_run (instance, (uint32_t) std::min ((size_t) blockSize, programmeLength - start));
    }

    Result result;
    result.cpuSeconds = processCpuSeconds() - cpuAtStart;
    lilv_instance_deactivate (instance);

    const auto outputPower = meanSquare (output.data(), output.size());
    // This is a ratio of powers, hence the factor 10: half the amplitude gives 0.25, about -6 dB.
    // The small constant keeps the division and the logarithm defined for silence; silence in and
    // out gives 0 dB.
    result.levelChangeDb = 10.0 * std::log10 ((outputPower + 1e-30) / (meanSquare (programme.data(), programme.size()) + 1e-30));
    // A NaN or infinity in the output also spoils levelChangeDb, so callers check this flag before
    // using the level.
    result.finite = std::all_of (output.begin(), output.end(), [] (float x) { return std::isfinite (x); });
    return result;
}

// Works without an instance, so a plug-in that the constructor would refuse can still be listed.
// Values the plug-in does not state are printed as nan.
void PluginBench::describe (LilvWorld& world, const LilvPlugin& plugin, std::ostream& out)
{
    const auto input = uriNode (world, LV2_CORE__InputPort);
    const auto control = uriNode (world, LV2_CORE__ControlPort);

    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (&plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (&plugin, index);

        if (! lilv_port_is_a (&plugin, port, input.get()) || ! lilv_port_is_a (&plugin, port, control.get()))
            continue;

        const auto range = rangeOf (plugin, port);
        out << "port      " << lilv_node_as_string (lilv_port_get_symbol (&plugin, port)) << "  default "
            << range.defaultValue << "  range " << range.minimum << " to " << range.maximum << '\n';
    }

    forEachWritableParameter (world, plugin, [&] (const LilvNode* parameter)
    {
        // A parameter is not a port, so lilv_port_get_range cannot serve it; its default and
        // limits are read as properties of the parameter itself.
        const auto value = [&] (const char* predicate)
        {
            const auto node = propertyOf (world, parameter, predicate);
            return node != nullptr ? lilv_node_as_float (node.get()) : NAN;
        };

        out << "parameter " << lastSegment (lilv_node_as_uri (parameter)) << "  default " << value (LV2_CORE__default)
            << "  range " << value (LV2_CORE__minimum) << " to " << value (LV2_CORE__maximum) << '\n';
    });
}
