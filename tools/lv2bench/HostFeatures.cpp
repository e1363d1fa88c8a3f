/*
 * Builds the option and feature tables once, in the constructor, and answers whether a feature URI
 * is among them. The tables are chained by address: the options point at members of this object, a
 * feature at the options array, and the pointer list at the features. None of these may be resized
 * or moved after construction.
 */
#include "HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <cstring>

HostFeatures::HostFeatures (float rate, int blockSize, int sequenceBytes)
    : sampleRate (rate), maxBlockLength (blockSize), sequenceSize (sequenceBytes)
{
    const auto intType = uridMap.map (LV2_ATOM__Int);
    // Every option here is a 32-bit int or float.
    const auto option = [this] (const char* key, LV2_URID type, const void* value)
    {
        return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, uridMap.map (key), 4, type, value };
    };

    // The last block of a programme can be short, hence a minimum of 1. The all-zero entry ends
    // the array.
    options = { option (LV2_BUF_SIZE__minBlockLength, intType, &minBlockLength),
                option (LV2_BUF_SIZE__maxBlockLength, intType, &maxBlockLength),
                option (LV2_BUF_SIZE__nominalBlockLength, intType, &maxBlockLength),
                option (LV2_BUF_SIZE__sequenceSize, intType, &sequenceSize),
                option (LV2_PARAMETERS__sampleRate, uridMap.map (LV2_ATOM__Float), &sampleRate),
                LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

    features = { { LV2_URID__map, uridMap.mapFeatureData() },
                 { LV2_URID__unmap, uridMap.unmapFeatureData() },
                 { LV2_OPTIONS__options, options.data() },
                 { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

    // Addresses are taken only now that features is complete.
    for (auto& feature : features)
        pointers.push_back (&feature);

    pointers.push_back (nullptr);
}

bool HostFeatures::offers (const char* uri) const
{
    for (const auto& feature : features)
        if (std::strcmp (feature.URI, uri) == 0)
            return true;

    return false;
}
