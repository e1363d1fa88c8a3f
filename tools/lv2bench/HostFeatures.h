#pragma once

#include "UridMap.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <vector>

/** What the bench offers every plug-in it loads: URID map and unmap,
    options (block lengths, sequence size, sample rate) and a bounded block
    length. These are the features a host like Ardour offers, so plug-ins that
    require them can be measured. */
class HostFeatures
{
public:
    HostFeatures (float sampleRate, int blockSize, int sequenceSize);

    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    /** Null-terminated, as lilv_plugin_instantiate takes it. */
    const LV2_Feature* const* list() const { return pointers.data(); }

    /** Whether a feature URI is one the bench offers. */
    bool offers (const char* uri) const;

    UridMap& urids() { return uridMap; }

private:
    UridMap uridMap;
    float sampleRate;
    std::int32_t minBlockLength = 1, maxBlockLength, sequenceSize;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> pointers;
};
