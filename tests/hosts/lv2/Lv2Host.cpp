/*
 * Hosts one LV2 plug-in and its X11 user interface through lilv. World loads the bundle and finds
 * the plug-in, Instance creates it, connects its ports to buffers and runs audio blocks, and Ui
 * opens the same binary to create the editor inside a UiParent window. Control values live in
 * Instance::controlPorts: setControl, state restore and writes from the UI change them there, and
 * the plug-in reads them in place. Ui hands out the address of its Instance and the parent's
 * window, so both must outlive it.
 */
#include "Lv2Host.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

namespace lv2host
{
namespace
{
constexpr size_t atomBufferBytes = 64 * 1024;

// Ends the list with the null pointer LV2 expects, once only, since creating, saving and restoring
// all pass the same vector through here. Add features before the first call: one pushed later
// would sit behind the terminator and never be seen.
const LV2_Feature* const* terminated (std::vector<const LV2_Feature*>& features)
{
    if (features.empty() || features.back() != nullptr)
        features.push_back (nullptr);

    return features.data();
}

// Owns one lilv node and frees it at the end of the scope. Copying is deleted because two owners
// would free the node twice.
struct Node
{
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};
} // namespace

//==============================================================================
World::World (const std::string& bundlePath) : world (lilv_world_new()), bundle (bundlePath)
{
    auto folder = bundlePath;

    // File names in a bundle resolve against its URI, so the slash matters: without it,
    // manifest.ttl for /x/c.lv2 would be looked up as /x/manifest.ttl.
    if (folder.empty() || folder.back() != '/')
        folder += '/';

    // The LV2 core vocabulary holds the plug-in classes (a host's full discovery loads it too):
    // its bundle's manifest names the data files, which loading the vocabulary's resource reads.
    const Node coreNode { lilv_new_file_uri (world, nullptr, LV2_CORE_BUNDLE) };
    lilv_world_load_bundle (world, coreNode.node);
    const Node coreVocabulary { lilv_new_uri (world, LV2_CORE_URI) };
    lilv_world_load_resource (world, coreVocabulary.node);
    lilv_world_load_plugin_classes (world);

    const Node bundleNode { lilv_new_file_uri (world, nullptr, folder.c_str()) };
    lilv_world_load_bundle (world, bundleNode.node);

    const Node pluginNodeUri { lilv_new_uri (world, pluginUri) };
    // The plug-in found here belongs to the world and goes away with lilv_world_free, so it is not
    // freed separately.
    pluginNode = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginNodeUri.node);

    // Verifying loads the plug-in's own data, which the world queries below need.
    if (pluginNode == nullptr || ! lilv_plugin_verify (pluginNode))
        throw std::runtime_error ("no valid plug-in in " + bundlePath);
}

World::~World()
{
    lilv_world_free (world);
}

std::string World::binaryPath() const
{
    // lilv allocates the parsed path, so it is copied into a string before lilv_free releases it.
    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (pluginNode)), nullptr);
    std::string result (path);
    lilv_free (path);
    return result;
}

//==============================================================================
Instance::Instance (World& w, UridMap& u, double sampleRate, const HostOffer& offer)
    : world (w), urids (u), maxBlock32 (offer.maxBlock), maxBlock64 (offer.maxBlock)
{
    const auto intType = urids.map (LV2_ATOM__Int);
    const auto maxKey = urids.map (LV2_BUF_SIZE__maxBlockLength);
    // Moves along the options array, so the minimum length follows the maximum, or takes the first
    // entry when no maximum is given.
    auto* option = options;

    switch (offer.blockLength)
    {
        case HostOffer::BlockLength::asInt:
            *option++ = { LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int32_t), intType, &maxBlock32 };
            break;
        // Declares type Int but a size of eight bytes, so size and type disagree. With a maximum
        // of 512, a little-endian reader that takes just the first four bytes still gets 512.
        case HostOffer::BlockLength::asIntInEightBytes:
            *option++ = { LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int64_t), intType, &maxBlock64 };
            break;
        case HostOffer::BlockLength::asLong:
            *option++ = { LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int64_t), urids.map (LV2_ATOM__Long), &maxBlock64 };
            break;
        case HostOffer::BlockLength::notGiven:
            break;
    }

    *option = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &maxBlock32 };
    // These features are members because the list keeps pointers to them, and saveState and
    // restoreState pass that list again later.
    mapFeature = { LV2_URID__map, urids.mapFeatureData() };
    optionsFeature = { LV2_OPTIONS__options, options };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    for (const auto& [offered, feature] : { std::pair { offer.map, &mapFeature },
                                            std::pair { offer.options, &optionsFeature },
                                            std::pair { offer.boundedBlockLength, &boundedFeature } })
        if (offered)
            features.push_back (feature);

    instance = lilv_plugin_instantiate (world.plugin(), sampleRate, terminated (features));

    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    // Elements of uint64_t give the buffers the eight-byte alignment atoms need: 65536 / 8 makes
    // 8192 elements each.
    inputAtoms.assign (atomBufferBytes / sizeof (uint64_t), 0);
    outputAtoms.assign (atomBufferBytes / sizeof (uint64_t), 0);
    lv2_atom_forge_init (&forge, urids.mapFeatureData());

    const auto* plugin = world.plugin();
    const Node audioClass { lilv_new_uri (world.get(), LV2_CORE__AudioPort) };
    const Node inputClass { lilv_new_uri (world.get(), LV2_CORE__InputPort) };
    const Node atomClass { lilv_new_uri (world.get(), LV2_ATOM__AtomPort) };
    const Node controlClass { lilv_new_uri (world.get(), LV2_CORE__ControlPort) };
    const Node designation { lilv_new_uri (world.get(), LV2_CORE__designation) };

    // Sized once, with one slot per port index, because the plug-in keeps pointers to the
    // elements. Resizing it later would leave those pointers dangling.
    controlPorts.assign (lilv_plugin_get_num_ports (plugin), 0.0f);
    std::vector<float> defaults (controlPorts.size());
    // lilv writes NaN for a port with no default; below, defaults are copied for ordinary control
    // inputs only.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        const auto isInput = lilv_port_is_a (plugin, port, inputClass.node);

        if (lilv_port_is_a (plugin, port, audioClass.node))
        {
            // Audio ports are just collected here, in index order for each direction. wireAudio
            // connects them after the loop, when all the buffers exist.
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) offer.maxBlock, 0.0f);
            (isInput ? audioInPorts : audioOutPorts).push_back (index);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.node))
        {
            lilv_instance_connect_port (instance, index, isInput ? inputAtoms.data() : outputAtoms.data());
        }
        else if (symbol == "latency")
        {
            // This port and the two below have their own variables and stay out of controlIndices,
            // so setControl, controls and saved port values do not cover them.
            lilv_instance_connect_port (instance, index, &latencyPort);
        }
        else if (symbol == "freeWheeling")
        {
            lilv_instance_connect_port (instance, index, &freeWheelPort);
        }
        else if (symbol == "enabled")
        {
            lilv_instance_connect_port (instance, index, &enabledPort);
        }
        else if (isInput && lilv_port_is_a (plugin, port, controlClass.node))
        {
            // A designation gives a port a special meaning. One that the branches above do not
            // handle stops construction, so it cannot pass for an ordinary parameter.
            LilvNodes* designations = lilv_port_get_value (plugin, port, designation.node);
            const auto designated = lilv_nodes_size (designations) != 0;
            lilv_nodes_free (designations);

            if (designated)
                throw std::runtime_error ("a designated control port this host does not know: " + symbol);

            controlPorts[index] = defaults[index];
            controlIndices.emplace (symbol, index);
            lilv_instance_connect_port (instance, index, &controlPorts[index]);
        }
    }

    // Ports are connected before activation, and a sequence is opened last because the first run
    // begins by closing one.
    wireAudio (Wiring::apart);
    lilv_instance_activate (instance);
    beginSequence();
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Rewinds the forge to the start of inputAtoms and opens an empty sequence. It stays open between
// runs, so events forged meanwhile reach the next block.
void Instance::beginSequence()
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputAtoms.data()), atomBufferBytes);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
}

// The port is connected to this very element, so the plug-in sees the new value on its next run.
// An unknown symbol throws std::out_of_range.
void Instance::setControl (const std::string& symbol, float value)
{
    controlPorts.at (controlIndices.at (symbol)) = value;
}

float Instance::control (const std::string& symbol) const
{
    return controlPorts.at (controlIndices.at (symbol));
}

std::map<std::string, float> Instance::controls() const
{
    std::map<std::string, float> values;

    for (const auto& [symbol, index] : controlIndices)
        values[symbol] = controlPorts[index];

    return values;
}

// Takes a port index, as the UI protocol does, and counts the write; setControl leaves the count
// alone, which keeps UI changes distinguishable from the host's own.
void Instance::writeFromUi (uint32_t portIndex, float value)
{
    ++uiWrites;
    controlPorts.at (portIndex) = value;
}

// Connects two channels and remembers the pointers for run. The last case crosses the buffers:
// output 0 writes into input 1's buffer and output 1 into input 0's. Fewer than two audio ports in
// either direction makes at() throw.
void Instance::wireAudio (Wiring wiring)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        inputData[ch] = audioIn.at (ch).data();
        outputData[ch] = wiring == Wiring::apart     ? audioOut.at (ch).data()
                         : wiring == Wiring::inPlace ? audioIn.at (ch).data()
                                                     : audioIn.at (1 - ch).data();
        lilv_instance_connect_port (instance, audioInPorts.at (ch), inputData[ch]);
        lilv_instance_connect_port (instance, audioOutPorts.at (ch), outputData[ch]);
    }
}

std::vector<float> Instance::run (const std::vector<float>& input)
{
    // Feeds the same signal to both channels and returns the first output.
    return run (std::array { input, input })[0];
}

// The first channel sets the frame count, so the second must have the same length. Neither may
// exceed the offered maximum block, which is the size of the audio buffers.
std::array<std::vector<float>, 2> Instance::run (const std::array<std::vector<float>, 2>& input)
{
    const auto frames = static_cast<uint32_t> (input[0].size());

    for (size_t ch = 0; ch < 2; ++ch)
        std::copy (input[ch].begin(), input[ch].end(), inputData[ch]);

    // Before a run, an output atom port must state its free space as a Chunk: 65536 - 8 = 65528
    // bytes. The plug-in overwrites this header, so it is set again for each block.
    auto* out = reinterpret_cast<LV2_Atom*> (outputAtoms.data());
    out->size = static_cast<uint32_t> (atomBufferBytes - sizeof (LV2_Atom));
    out->type = urids.map (LV2_ATOM__Chunk);

    // Closes the sequence before the plug-in reads it. The fresh one opened after the run keeps
    // old events from being delivered twice.
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    lilv_instance_run (instance, frames);
    beginSequence();

    // Returns copies, because the next block reuses these buffers, and with shared wiring its
    // input overwrites them.
    return { std::vector<float> (outputData[0], outputData[0] + frames),
             std::vector<float> (outputData[1], outputData[1] + frames) };
}

// lilv asks getControl for port values by symbol and gets a pointer into controlPorts, or null for
// a symbol not in controlIndices. The caller owns the returned state and frees it with
// lilv_state_free.
LilvState* Instance::saveState()
{
    const auto getControl = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& host = *static_cast<Instance*> (self);
        const auto it = host.controlIndices.find (symbol);

        if (it == host.controlIndices.end())
            return nullptr;

        *size = sizeof (float);
        *type = host.urids.map (LV2_ATOM__Float);
        return &host.controlPorts[it->second];
    };

    return lilv_state_new_from_instance (world.plugin(), instance, urids.mapFeatureData(), nullptr, nullptr, nullptr,
                                         nullptr, getControl, this, 0, terminated (features));
}

// Without ControlValues::restore, lilv gets no port callback, so the plug-in's own state is
// restored and controlPorts stays as it was.
void Instance::restoreState (const LilvState* state, ControlValues controlValues)
{
    const LilvSetPortValueFunc setControl = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Instance*> (self);

        // Skips values that are not floats and unknown symbols. The lookup comes first because
        // setControl would throw through lilv's C code.
        if (size == sizeof (float) && type == host.urids.map (LV2_ATOM__Float) && host.controlIndices.count (symbol) != 0)
            host.setControl (symbol, *static_cast<const float*> (value));
    };

    lilv_state_restore (state, instance, controlValues == ControlValues::restore ? setControl : nullptr,
                        this, 0, terminated (features));
}

//==============================================================================
struct UiParent::Impl
{
    Display* display = nullptr;
    Window window = 0;
};

UiParent::UiParent() : impl (std::make_unique<Impl>())
{
    impl->display = XOpenDisplay (nullptr);

    if (impl->display == nullptr)
        throw std::runtime_error ("no X display");

    impl->window = XCreateSimpleWindow (impl->display, DefaultRootWindow (impl->display), 0, 0, 900, 700, 0, 0, 0);
    XMapWindow (impl->display, impl->window);
    // Waits until the server has handled the requests, so the window exists before a UI uses its
    // ID over another connection.
    XSync (impl->display, False);
}

UiParent::~UiParent()
{
    XDestroyWindow (impl->display, impl->window);
    XCloseDisplay (impl->display);
}

void* UiParent::window() const
{
    // The parent feature carries the X window ID itself as the pointer value, not an address to
    // read from.
    return reinterpret_cast<void*> (impl->window);
}

void UiParent::pump() const
{
    // XNextEvent blocks on an empty queue, so XPending is asked first. The events are discarded;
    // this just drains the connection.
    while (XPending (impl->display) > 0)
    {
        XEvent event;
        XNextEvent (impl->display, &event);
    }
}

//==============================================================================
Ui::Ui (World& world, UridMap& urids, Instance& instance, UiParent& parent)
{
    // The instance has already loaded this file, so dlopen gives the same library with one more
    // reference, and UI and plug-in share its globals.
    library = dlopen (world.binaryPath().c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        throw std::runtime_error (dlerror());

    const auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));

    if (getDescriptor == nullptr || (descriptor = getDescriptor (0)) == nullptr)
        throw std::runtime_error ("the binary has no UI descriptor");

    const LV2_Feature mapFeature { LV2_URID__map, urids.mapFeatureData() };
    // Gives the UI the plug-in's own handle, so both must live in this process.
    const LV2_Feature accessFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.handle()) };
    const LV2_Feature parentFeature { LV2_UI__parent, parent.window() };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* const features[] { &mapFeature, &accessFeature, &parentFeature, &idleFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    const auto bundle = world.bundleFolder() + "/";
    const auto writeToPort = [] (LV2UI_Controller host, uint32_t portIndex, uint32_t size, uint32_t protocol, const void* value)
    {
        // Protocol 0 means a single float for a control port; writes in other protocols or sizes
        // are dropped.
        if (protocol == 0 && size == sizeof (float))
            static_cast<Instance*> (host)->writeFromUi (portIndex, *static_cast<const float*> (value));
    };
    // The instance travels as the controller and comes back as the host argument of writeToPort. A
    // null handle does not throw here; idle and the destructor check for it.
    handle = descriptor->instantiate (descriptor, pluginUri, bundle.c_str(), writeToPort,
                                      &instance, &widget, features);

    if (descriptor->extension_data != nullptr)
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
}

// Cleanup runs code inside the library, so it must come before dlclose.
Ui::~Ui()
{
    if (handle != nullptr)
        descriptor->cleanup (handle);

    if (library != nullptr)
        dlclose (library);
}

const void* Ui::extensionData (const char* uri) const
{
    return descriptor->extension_data != nullptr ? descriptor->extension_data (uri) : nullptr;
}

// Does nothing if the UI was not created or offers no idle interface.
void Ui::idle()
{
    if (handle != nullptr && idleInterface != nullptr)
        idleInterface->idle (handle);
}

} // namespace lv2host
