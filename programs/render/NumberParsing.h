#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel::render
{
/** Reads a whole decimal number such as "-18", "+3", "0.5" or "2e-1".
    Anything else, including "", "abc", "1x", " 1", "0x10", "inf" and "nan",
    gives nothing: a typo must never turn into a setting. */
std::optional<double> parseNumber (std::string_view text);

/** Reads a whole decimal integer such as "512" or "-7"; anything else gives nothing. */
std::optional<std::int64_t> parseInteger (std::string_view text);
} // namespace ostrel::render
