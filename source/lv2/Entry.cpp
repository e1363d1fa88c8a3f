// The LV2 library's entry points: the plug-in and its UI, as C callbacks onto
// Plugin and Ui.

#include "Identity.h"
#include "Lv2Plugin.h"
#include "Lv2Ui.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <cstring>

namespace ostrel::lv2
{
namespace
{
// Valid only for handles that instantiate() returned, since those are Plugin pointers passed
// through void*.
Plugin& asPlugin (LV2_Handle instance) { return *static_cast<Plugin*> (instance); }
Ui& asUi (LV2UI_Handle ui) { return *static_cast<Ui*> (ui); }

// The caller is C and cannot take an exception, so a failed construction becomes nullptr, LV2's
// sign that no instance was made.
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    try
    {
        return new Plugin (sampleRate, HostFeatures::read (features));
    }
    catch (...)
    {
        return nullptr;
    }
}

// Lambdas without captures convert to the plain function pointers LV2 expects. The host's flags
// and features are ignored in both directions.
const LV2_State_Interface stateInterface {
    [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
    {
        return asPlugin (instance).save (store, handle);
    },
    [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
    {
        return asPlugin (instance).restore (retrieve, handle);
    }
};

// The entries follow the field order of LV2_Descriptor. The two empty ones are activate and
// deactivate: Plugin's constructor has already prepared the processor, so there is nothing to
// start or stop.
const LV2_Descriptor pluginDescriptor {
    pluginUri,
    instantiate,
    [] (LV2_Handle instance, uint32_t port, void* data) { asPlugin (instance).connect (port, data); },
    [] (LV2_Handle) {},
    [] (LV2_Handle instance, uint32_t numFrames) { asPlugin (instance).run (numFrames); },
    [] (LV2_Handle) {},
    [] (LV2_Handle instance) { delete &asPlugin (instance); },
    [] (const char* uri) -> const void*
    {
        // Any URI other than the state interface gets nullptr, which tells the host that the
        // extension is not supported.
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
    }
};

//==============================================================================
// The host's ui:scaleFactor, if it gives one as a float when the UI opens.
float findScaleFactor (const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));

    // Options are keyed by URID, so without a map they cannot be read and the UI opens unscaled.
    if (map == nullptr || options == nullptr)
        return 1.0f;

    const auto key = map->map (map->handle, LV2_UI__scaleFactor);
    const auto floatType = map->map (map->handle, LV2_ATOM__Float);

    // The list ends at an entry with key 0 and no value. Key, type and size must all match, so a
    // scale sent as a double is passed over and the result stays 1.
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->key == key && option->type == floatType && option->size == sizeof (float) && option->value != nullptr)
            return *static_cast<const float*> (option->value);

    return 1.0f;
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // Instance access hands over the handle from instantiate(), so the UI works on the Plugin
    // directly and must run in the same process.
    auto* plugin = static_cast<Plugin*> (const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*> (findFeature (features, LV2_UI__parent));

    // Checked before anything is built. The resize feature is not among these; it may be null and
    // is passed on as it is.
    if (plugin == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
        return nullptr;

    // The host's thread is the message thread while the UI is built.
    const HostDrivenMessageLoop messageLoop;
    auto* ui = new Ui (*plugin, write, controller, parent,
                       static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                       findScaleFactor (features));
    *widget = ui->getWidget();
    return ui;
}

void cleanupUi (LV2UI_Handle ui)
{
    // ... and while it is freed.
    const HostDrivenMessageLoop messageLoop;
    delete &asUi (ui);
}

const LV2UI_Idle_Interface idleInterface {
    [] (LV2UI_Handle ui)
    {
        asUi (ui).idle();
        // Zero asks the host to keep calling; any other value would mean that the UI has closed.
        return 0;
    }
};

const LV2UI_Descriptor uiDescriptor {
    uiUri,
    instantiateUi,
    cleanupUi,
    [] (LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {},  // the editor follows the processor itself
    [] (const char* uri) -> const void*
    {
        // The idle interface is how the host gives the UI regular time on its thread.
        return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
    }
};
} // namespace
} // namespace ostrel::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Hosts count up from 0 until they get nullptr, so this announces exactly one plug-in.
    return index == 0 ? &ostrel::lv2::pluginDescriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // The UI is listed by the same counting, apart from the plug-in.
    return index == 0 ? &ostrel::lv2::uiDescriptor : nullptr;
}
