#pragma once

#include "HostFeatures.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

/** One instance of an LV2 plug-in, driven block by block over a stereo
    programme as a host would drive it, with the CPU time of the processing
    measured. */
class PluginBench
{
public:
    struct Result
    {
        double cpuSeconds = 0.0;
        double levelChangeDb = 0.0; // output RMS over input RMS
        bool finite = true;
    };

    /** Instantiates the plug-in; throws std::runtime_error when it needs a
        feature the bench does not offer or has a port it cannot connect. */
    PluginBench (LilvWorld& world, const LilvPlugin& plugin, HostFeatures& features, double sampleRate,
                 int blockSize, int sequenceSize);
    ~PluginBench();

    PluginBench (const PluginBench&) = delete;
    PluginBench& operator= (const PluginBench&) = delete;

    /** Sets the control input port with this symbol or, failing that, the
        writable parameter whose URI ends in this name (sent as a patch:Set
        in the first block). Throws std::runtime_error when neither exists. */
    void set (const std::string& name, float value);

    /** Processes the programme (left channel then right, equal lengths). */
    Result process (const std::vector<float>& programme);

    /** Lists the control input ports and the writable parameters with their defaults and ranges. */
    static void describe (LilvWorld& world, const LilvPlugin& plugin, std::ostream& out);

private:
    enum class PortKind { audioIn, audioOut, controlIn, controlOut, atomIn, atomOut, other };

    struct Port
    {
        PortKind kind;
        std::string symbol;
        float value = 0.0f;
    };

    void checkFeatures();
    void classifyPorts();
    void connectFixedPorts();
    LV2_URID writableParameter (const std::string& name) const;
    void prepareSequences (bool isFirstBlock);
    void forgeParameterChanges();
    void connectAudio (const std::vector<float>& programme, std::vector<float>& output, size_t start);

    LilvWorld& world;
    const LilvPlugin& plugin;
    HostFeatures& features;
    LilvInstance* instance = nullptr;
    int blockSize;
    LV2_URID atomChunk, patchSet, patchProperty, patchValue;
    LV2_Atom_Forge forge {};
    size_t programmeLength = 0;

    std::vector<Port> ports;
    std::vector<std::vector<std::uint64_t>> sequenceBuffers; // one per atom port, 8-byte aligned
    std::vector<float> silence, scratch;
    std::vector<std::pair<LV2_URID, float>> parameterChanges;
};
