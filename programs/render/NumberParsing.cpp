/*
 * Turns option texts into numbers with std::from_chars, which ignores the locale, and accepts a
 * text only when all of it was used.
 */
#include "NumberParsing.h"

#include <charconv>
#include <cmath>

namespace ostrel::render
{
namespace
{
// std::from_chars takes no leading '+', but "+3" is a natural way to write a gain.
std::string_view withoutPlusSign (std::string_view text)
{
    // Without the checks on the second character, "+-3" would lose its plus and pass as -3.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix (1);

    return text;
}

template <typename Number>
std::optional<Number> parseWhole (std::string_view text)
{
    text = withoutPlusSign (text);
    Number value {};
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value);

    // "1x" stops at the x, and a value too large for Number sets error; both give nothing.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;

    return value;
}
} // namespace

std::optional<double> parseNumber (std::string_view text)
{
    const auto value = parseWhole<double> (text);

    // from_chars reads "inf" and "nan" without an error.
    if (value.has_value() && ! std::isfinite (*value))
        return std::nullopt;

    return value;
}

std::optional<std::int64_t> parseInteger (std::string_view text)
{
    return parseWhole<std::int64_t> (text);
}
} // namespace ostrel::render
