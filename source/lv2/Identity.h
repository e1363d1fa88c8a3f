#pragma once

#include "plugin/Parameters.h"

#include <cstdint>

/*  What hosts know the LV2 plug-in by. Sessions and presets name the URIs and
    keys, and hosts connect ports by index: none of this may change. */
#define OSTREL_LV2_URI "urn:ostrel:compressor"

namespace ostrel::lv2
{
inline constexpr const char* pluginUri = OSTREL_LV2_URI;
inline constexpr const char* uiUri = OSTREL_LV2_URI ":UI";

// The state's keys, as the plug-in has always saved them: the processor's
// state as text, or the index of a factory program (a preset's state).
inline constexpr const char* stateKey = OSTREL_LV2_URI ":StateString";
inline constexpr const char* programKey = OSTREL_LV2_URI ":Program";

/** The ports in index order; the parameters' control ports follow the fixed
    ones, in parameter order. */
enum Port : uint32_t
{
    audioInLeft,
    audioInRight,
    audioOutLeft,
    audioOutRight,
    eventsIn,
    eventsOut,
    latency,
    freeWheeling,
    enabled,
    firstParameter
};

inline constexpr uint32_t numPorts = firstParameter + (uint32_t) parameterTable.size();

constexpr uint32_t parameterPort (size_t parameterIndex)
{
    return firstParameter + (uint32_t) parameterIndex;
}
} // namespace ostrel::lv2
