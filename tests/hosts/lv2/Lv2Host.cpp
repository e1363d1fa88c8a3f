#include "Lv2Host.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

namespace lv2host
{
namespace
{
constexpr size_t atomBufferBytes = 64 * 1024;

LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridMap*> (handle)->map (uri);
}

const LV2_Feature* const* terminated (std::vector<const LV2_Feature*>& features)
{
    if (features.empty() || features.back() != nullptr)
        features.push_back (nullptr);

    return features.data();
}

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
UridMap::UridMap()
{
    mapFeature.handle = this;
    mapFeature.map = mapUri;
}

LV2_URID UridMap::map (const std::string& uri)
{
    if (const auto it = ids.find (uri); it != ids.end())
        return it->second;

    uris.push_back (uri);
    const auto id = static_cast<LV2_URID> (uris.size());
    ids.emplace (uri, id);
    return id;
}

std::string UridMap::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string();
}

//==============================================================================
World::World (const std::string& bundlePath) : world (lilv_world_new()), bundle (bundlePath)
{
    auto folder = bundlePath;

    if (folder.empty() || folder.back() != '/')
        folder += '/';

    // The LV2 core vocabulary holds the plug-in classes (a host's full discovery loads it too).
    const Node coreNode { lilv_new_file_uri (world, nullptr, LV2_CORE_BUNDLE) };
    lilv_world_load_bundle (world, coreNode.node);
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);

    const Node bundleNode { lilv_new_file_uri (world, nullptr, folder.c_str()) };
    lilv_world_load_bundle (world, bundleNode.node);

    const Node pluginNodeUri { lilv_new_uri (world, pluginUri) };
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
    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (pluginNode)), nullptr);
    std::string result (path);
    lilv_free (path);
    return result;
}

//==============================================================================
Instance::Instance (World& w, UridMap& u, double sampleRate)
    : world (w), urids (u)
{
    options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength),
                   sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock };
    options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength),
                   sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock };
    mapFeature = { LV2_URID__map, urids.feature() };
    optionsFeature = { LV2_OPTIONS__options, options };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &optionsFeature, &boundedFeature };

    instance = lilv_plugin_instantiate (world.plugin(), sampleRate, terminated (features));

    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    inputAtoms.assign (atomBufferBytes / sizeof (uint64_t), 0);
    outputAtoms.assign (atomBufferBytes / sizeof (uint64_t), 0);
    lv2_atom_forge_init (&forge, urids.feature());

    const auto* plugin = world.plugin();
    const Node audioClass { lilv_new_uri (world.get(), LV2_CORE__AudioPort) };
    const Node inputClass { lilv_new_uri (world.get(), LV2_CORE__InputPort) };
    const Node atomClass { lilv_new_uri (world.get(), LV2_ATOM__AtomPort) };

    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        const auto isInput = lilv_port_is_a (plugin, port, inputClass.node);

        if (lilv_port_is_a (plugin, port, audioClass.node))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back (maxBlockSize, 0.0f);
            lilv_instance_connect_port (instance, index, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass.node))
        {
            lilv_instance_connect_port (instance, index, isInput ? inputAtoms.data() : outputAtoms.data());
        }
        else if (symbol == "latency")
        {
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
    }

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

void Instance::beginSequence()
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputAtoms.data()), atomBufferBytes);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
}

void Instance::forgeMessage (LV2_URID type, const std::string& property, const LV2_Atom* value)
{
    LV2_Atom_Forge_Frame objectFrame;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &objectFrame, 0, type);

    if (! property.empty())
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (property));
    }

    if (value != nullptr)
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_write (&forge, value, sizeof (LV2_Atom) + value->size);
    }

    lv2_atom_forge_pop (&forge, &objectFrame);
}

void Instance::sendSet (const std::string& property, float value)
{
    const LV2_Atom_Float atom { { sizeof (float), urids.map (LV2_ATOM__Float) }, value };
    forgeMessage (urids.map (LV2_PATCH__Set), property, &atom.atom);
}

void Instance::sendSetBool (const std::string& property, bool value)
{
    const LV2_Atom_Bool atom { { sizeof (int32_t), urids.map (LV2_ATOM__Bool) }, value ? 1 : 0 };
    forgeMessage (urids.map (LV2_PATCH__Set), property, &atom.atom);
}

void Instance::sendGet (const std::string& property)
{
    forgeMessage (urids.map (LV2_PATCH__Get), property, nullptr);
}

std::vector<float> Instance::run (const std::vector<float>& input)
{
    const auto frames = static_cast<uint32_t> (input.size());

    for (auto& channel : audioIn)
        std::copy (input.begin(), input.end(), channel.begin());

    auto* out = reinterpret_cast<LV2_Atom*> (outputAtoms.data());
    out->size = static_cast<uint32_t> (atomBufferBytes - sizeof (LV2_Atom));
    out->type = urids.map (LV2_ATOM__Chunk);

    lv2_atom_forge_pop (&forge, &sequenceFrame);
    lilv_instance_run (instance, frames);
    readNotifications();
    beginSequence();

    return { audioOut.front().begin(), audioOut.front().begin() + frames };
}

void Instance::readNotifications()
{
    lastReported.clear();
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (outputAtoms.data());

    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property,
                                     urids.map (LV2_PATCH__value), &value, 0);

        if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID))
            continue;

        const auto name = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);

        if (value->type == urids.map (LV2_ATOM__Float))
            lastReported.push_back ({ name, reinterpret_cast<const LV2_Atom_Float*> (value)->body });
        else if (value->type == urids.map (LV2_ATOM__Bool))
            lastReported.push_back ({ name, reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0 ? 1.0f : 0.0f });
    }
}

LilvState* Instance::saveState()
{
    return lilv_state_new_from_instance (world.plugin(), instance, urids.feature(), nullptr, nullptr, nullptr,
                                         nullptr, [] (const char*, void*, uint32_t*, uint32_t*) -> const void*
                                         { return nullptr; },
                                         nullptr, 0, terminated (features));
}

void Instance::restoreState (const LilvState* state)
{
    lilv_state_restore (state, instance, nullptr, nullptr, 0, terminated (features));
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
    XSync (impl->display, False);
}

UiParent::~UiParent()
{
    XDestroyWindow (impl->display, impl->window);
    XCloseDisplay (impl->display);
}

void* UiParent::window() const
{
    return reinterpret_cast<void*> (impl->window);
}

void UiParent::pump() const
{
    while (XPending (impl->display) > 0)
    {
        XEvent event;
        XNextEvent (impl->display, &event);
    }
}

//==============================================================================
Ui::Ui (World& world, UridMap& urids, Instance& instance, UiParent& parent)
{
    library = dlopen (world.binaryPath().c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        throw std::runtime_error (dlerror());

    const auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));

    if (getDescriptor == nullptr || (descriptor = getDescriptor (0)) == nullptr)
        throw std::runtime_error ("the binary has no UI descriptor");

    const LV2_Feature mapFeature { LV2_URID__map, urids.feature() };
    const LV2_Feature accessFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.handle()) };
    const LV2_Feature parentFeature { LV2_UI__parent, parent.window() };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* const features[] { &mapFeature, &accessFeature, &parentFeature, &idleFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    const auto bundle = world.bundleFolder() + "/";
    handle = descriptor->instantiate (descriptor, pluginUri, bundle.c_str(),
                                      [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                      nullptr, &widget, features);

    if (descriptor->extension_data != nullptr)
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
}

Ui::~Ui()
{
    if (handle != nullptr)
        descriptor->cleanup (handle);

    if (library != nullptr)
        dlclose (library);
}

void Ui::idle()
{
    if (handle != nullptr && idleInterface != nullptr)
        idleInterface->idle (handle);
}

} // namespace lv2host
