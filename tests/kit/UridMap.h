#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

/** The host side of the URID map and unmap features: URIs get small
    numbers, from 1 up, in the order they are first seen. */
class UridMap
{
public:
    UridMap();

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const std::string& uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map* mapFeatureData() { return &mapData; }
    LV2_URID_Unmap* unmapFeatureData() { return &unmapData; }

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<const std::string*> uris; // index urid - 1, pointing into ids
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};
