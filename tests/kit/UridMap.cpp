/*
 * Gives each new URI the next number and serves LV2's C callbacks by casting their handle back to
 * this object.
 */
#include "UridMap.h"

UridMap::UridMap()
{
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    };

    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<UridMap*> (handle)->unmap (urid);
    };
}

LV2_URID UridMap::map (const std::string& uri)
{
    // emplace leaves a known URI's entry alone, so its number stays; the third new URI gets 2 + 1
    // = 3.
    const auto [entry, isNew] = ids.emplace (uri, (LV2_URID) ids.size() + 1);

    if (isNew)
        uris.push_back (&entry->first);

    return entry->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}
