#pragma once

// A small LV2 host on lilv, the library most Linux hosts build on: it loads the
// built bundle, runs the plug-in with audio, atom and control ports as a DAW
// connects them, keeps the control values a DAW would show, saves and restores
// the state with them, and opens the UI in an X11 window through the UI
// descriptor.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UridMap.h"

namespace lv2host
{
constexpr const char* pluginUri = "urn:ostrel:compressor";
constexpr int maxBlockSize = 512;

// The world loaded from the bundle folder, and the plug-in in it.
class World
{
public:
    explicit World (const std::string& bundlePath);
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    LilvWorld* get() const { return world; }
    const LilvPlugin* plugin() const { return pluginNode; }
    std::string bundleFolder() const { return bundle; }
    std::string binaryPath() const;

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* pluginNode = nullptr;
    std::string bundle;
};

/** What a host offers the plug-in when it instantiates it. Hosts differ: one
    gives the block length as an atom:Int eight bytes wide, others give no
    options, or nothing at all. */
struct HostOffer
{
    enum class BlockLength { asInt, asIntInEightBytes, asLong, notGiven };

    bool map = true;
    bool options = true;
    bool boundedBlockLength = true;
    BlockLength blockLength = BlockLength::asInt;

    // The longest block the host runs.
    int maxBlock = maxBlockSize;
};

class Instance
{
public:
    Instance (World& world, UridMap& urids, double sampleRate, const HostOffer& offer = {});
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // The plug-in's own controls (its parameters' input control ports), by
    // symbol, as the host shows them; they start at the metadata's defaults.
    void setControl (const std::string& symbol, float value);
    float control (const std::string& symbol) const;
    std::map<std::string, float> controls() const;

    // The host's own switch (lv2:enabled).
    void setEnabled (bool on) { enabledPort = on ? 1.0f : 0.0f; }

    // Runs one block of stereo audio, at most the offer's maxBlock long; the
    // input is the same on both channels. Returns the left output.
    std::vector<float> run (const std::vector<float>& input);

    // How the host lays out the audio buffers: each port its own; each
    // output in its own input's buffer (in place); each output in the other
    // channel's input buffer (crossed).
    enum class Wiring { apart, inPlace, crossed };
    void wireAudio (Wiring wiring);

    // Runs one block of two channels; returns both outputs.
    std::array<std::vector<float>, 2> run (const std::array<std::vector<float>, 2>& input);

    int latency() const { return static_cast<int> (latencyPort); }

    // Saves the plug-in's state with the control values, as hosts do.
    LilvState* saveState();

    // Restores a state; with the control values in it (as hosts load presets
    // and sessions) or without (as a host that keeps only the plug-in's own
    // state does).
    enum class ControlValues { restore, leave };
    void restoreState (const LilvState* state, ControlValues controlValues = ControlValues::restore);

    // What the host does with a UI's write to a control port; counted.
    void writeFromUi (uint32_t portIndex, float value);
    int writesFromUi() const { return uiWrites; }

    LilvInstance* handle() const { return instance; }

private:
    void beginSequence();

    World& world;
    UridMap& urids;
    LV2_Options_Option options[3] {};
    int32_t maxBlock32 = maxBlockSize;
    int64_t maxBlock64 = maxBlockSize;
    LV2_Feature mapFeature;
    LV2_Feature optionsFeature;
    LV2_Feature boundedFeature;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;

    std::vector<uint64_t> inputAtoms, outputAtoms;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint32_t> audioInPorts, audioOutPorts;
    std::array<float*, 2> inputData {}, outputData {};
    float latencyPort = 0.0f, freeWheelPort = 0.0f, enabledPort = 1.0f;
    std::vector<float> controlPorts;  // by port index, sized once: the plug-in holds pointers into it
    std::map<std::string, uint32_t> controlIndices;
    int uiWrites = 0;
};

// An X11 display and a top-level window the plug-in UI is embedded in.
class UiParent
{
public:
    UiParent();
    ~UiParent();
    UiParent (const UiParent&) = delete;
    UiParent& operator= (const UiParent&) = delete;

    void* window() const;
    void pump() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The plug-in's UI, opened on an instance through instance-access.
class Ui
{
public:
    Ui (World& world, UridMap& urids, Instance& instance, UiParent& parent);
    ~Ui();
    Ui (const Ui&) = delete;
    Ui& operator= (const Ui&) = delete;

    bool isOpen() const { return handle != nullptr; }
    void idle();

    // What the UI answers a host asking for an extension.
    const void* extensionData (const char* uri) const;

private:
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

} // namespace lv2host
