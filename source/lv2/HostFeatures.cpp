/*
 * Reduces the host's feature list to a usable URID map, or none, and a block length that is always
 * above zero. read() fetches the map first, because options are keyed by URID and cannot be
 * recognised without it. Integer options then pass through findIntegerOption() and readInteger(),
 * which drop a wrong type, an odd size or a value not above zero.
 */
#include "HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cstring>

namespace ostrel::lv2
{
namespace
{
// For a host that names no block length; it costs a little memory only.
constexpr int defaultBlockLength = 8192;

// A host naming more is not believed: the buffers are sized from it.
constexpr int64_t largestBlockLength = 1 << 20;

// The host's pointer need not be aligned for the integer, so the bytes are copied rather than read
// through a cast.
template <typename Integer>
int64_t readUnaligned (const void* data) noexcept
{
    Integer value;
    std::memcpy (&value, data, sizeof (value));
    return (int64_t) value;
}

/*  An integer option, as atom:Int or atom:Long of whichever size the host
    declares: hosts disagree (one sends an Int eight bytes wide). */
std::optional<int64_t> readInteger (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType) noexcept
{
    if (option.value == nullptr || (option.type != intType && option.type != longType))
        return {};

    if (option.size == sizeof (int32_t))
        return readUnaligned<int32_t> (option.value);

    if (option.size == sizeof (int64_t))
        return readUnaligned<int64_t> (option.value);

    return {};
}

std::optional<int64_t> findIntegerOption (const LV2_Options_Option* options, const LV2_URID_Map& map, const char* key) noexcept
{
    const auto keyUrid = map.map (map.handle, key);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);

    // An unusable entry does not end the search; a later one with the same key still counts.
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->key == keyUrid)
            if (const auto value = readInteger (*option, intType, longType); value.has_value() && *value > 0)
                return value;

    return {};
}

int findBlockLength (const LV2_Feature* const* features, const LV2_URID_Map* map) noexcept
{
    const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));

    if (map == nullptr || options == nullptr)
        return defaultBlockLength;

    // The maximum is tried first, as the nominal length is no upper bound. Limiting comes before
    // the cast to int: 5000000 becomes 1048576.
    for (const auto* key : { LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength })
        if (const auto length = findIntegerOption (options, *map, key))
            return (int) std::min (*length, largestBlockLength);

    return defaultBlockLength;
}
} // namespace

// The list ends at a null pointer and the first match wins. A feature present without data looks
// the same as an absent one.
const void* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;

    for (auto* feature = features; *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;

    return nullptr;
}

HostFeatures HostFeatures::read (const LV2_Feature* const* features) noexcept
{
    HostFeatures result;
    result.map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));

    // A map without its function counts as no map, so later code need only test the one pointer.
    if (result.map != nullptr && result.map->map == nullptr)
        result.map = nullptr;

    result.blockLength = findBlockLength (features, result.map);
    return result;
}
} // namespace ostrel::lv2
