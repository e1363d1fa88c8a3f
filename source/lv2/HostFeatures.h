#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <optional>

namespace ostrel::lv2
{
/** The data of the host's feature with this URI, or nullptr (also when the
    host gives no feature list at all). */
const void* findFeature (const LV2_Feature* const* features, const char* uri) noexcept;

/** What the plug-in takes from the features a host instantiates it with.
    Every one is optional. */
struct HostFeatures
{
    /** Without it the plug-in keeps no state and sends no messages. */
    const LV2_URID_Map* map = nullptr;

    /** The longest block the host will run, or a generous guess: longer
        blocks are processed in pieces of this size. */
    int blockLength = 0;

    static HostFeatures read (const LV2_Feature* const* features) noexcept;
};
} // namespace ostrel::lv2
