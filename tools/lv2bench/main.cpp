// ostrel-lv2bench: CPU cost of one LV2 plug-in over a stereo programme.
// Prints "<cpu seconds> <output level change in dB>" on standard output (the
// fastest of the repeats), and a readable line on standard error.

#include "MusicLikeSignal.h"
#include "PluginBench.h"

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE__)
 #include <pmmintrin.h>
 #include <xmmintrin.h>
#endif

namespace
{
constexpr auto usage =
    "usage: ostrel-lv2bench [options] <plug-in URI>\n"
    "  --bundle <dir>       also load the LV2 bundle in this folder\n"
    "  --set <name>=<value> a control port symbol or a writable parameter's name (repeatable)\n"
    "  --seconds <s>        programme length (default 100)\n"
    "  --block <n>          block length (default 512)\n"
    "  --rate <hz>          sample rate (default 48000)\n"
    "  --repeat <n>         runs, each on a fresh instance; the fastest counts (default 1)\n"
    "  --list               list the control ports and writable parameters, process nothing\n";

// Room for a patch:Set per parameter of any plug-in measured here.
constexpr int sequenceSize = 65536;

// The defaults are repeated in the usage text, so the two must be changed together.
struct Options
{
    std::string uri, bundle;
    std::vector<std::pair<std::string, float>> settings;
    double seconds = 100.0, sampleRate = 48000.0;
    int blockSize = 512, repeats = 1;
    bool list = false;
};

// stod reports a missing number and an out-of-range one with exceptions that both derive from
// logic_error. Either leaves used at 0 and ends in the error below. Trailing text is refused as
// well: "48k" uses 2 of 3 characters.
double number (const std::string& text)
{
    size_t used = 0;
    double value = 0.0;

    try
    {
        value = std::stod (text, &used);
    }
    catch (const std::logic_error&)
    {
    }

    if (used == 0 || used != text.size())
        throw std::invalid_argument ("not a number: " + text);

    return value;
}

Options parse (int argc, char** argv)
{
    Options options;
    // Takes the loop's index by reference, so the loop steps over the value it has consumed.
    const auto next = [&] (int& i) -> std::string
    {
        if (i + 1 >= argc)
            throw std::invalid_argument (std::string (argv[i]) + " needs a value");
        return argv[++i];
    };

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        // Numbers are read as double, and the whole-number options drop the fraction: a block of
        // 512.7 becomes 512, and 0.5 becomes 0, which the check after the loop refuses.
        if (arg == "--bundle")       options.bundle = next (i);
        else if (arg == "--seconds") options.seconds = number (next (i));
        else if (arg == "--block")   options.blockSize = (int) number (next (i));
        else if (arg == "--rate")    options.sampleRate = number (next (i));
        else if (arg == "--repeat")  options.repeats = (int) number (next (i));
        else if (arg == "--list")    options.list = true;
        else if (arg == "--set")
        {
            const auto setting = next (i);
            // Splits at the first equals sign, so "gain=-6" gives gain and -6, and a name cannot
            // contain one itself.
            const auto equals = setting.find ('=');
            if (equals == std::string::npos)
                throw std::invalid_argument ("--set takes name=value, not " + setting);
            options.settings.emplace_back (setting.substr (0, equals), (float) number (setting.substr (equals + 1)));
        }
        else if (arg.rfind ("--", 0) == 0 || ! options.uri.empty())
            throw std::invalid_argument ("unexpected argument " + arg);
        else
            options.uri = arg;
    }

    if (options.uri.empty() || options.blockSize < 1 || options.repeats < 1 || options.seconds <= 0.0)
        throw std::invalid_argument ("a plug-in URI, a positive block length, repeat count and length are needed");

    return options;
}

// The plug-in belongs to the world, so the reference is valid only until lilv_world_free.
const LilvPlugin& findPlugin (LilvWorld& world, const Options& options)
{
    if (! options.bundle.empty())
    {
        // lilv expects a bundle URI to end in a slash, as the files inside are resolved against
        // it: "/tmp/amp" becomes "/tmp/amp/".
        const auto path = options.bundle.back() == '/' ? options.bundle : options.bundle + "/";
        auto* bundleUri = lilv_new_file_uri (&world, nullptr, path.c_str());
        lilv_world_load_bundle (&world, bundleUri);
        lilv_node_free (bundleUri);
    }

    auto* uri = lilv_new_uri (&world, options.uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (&world), uri);
    lilv_node_free (uri);

    if (plugin == nullptr)
        throw std::runtime_error ("no LV2 plug-in " + options.uri + " (is its package installed, or --bundle given?)");

    return *plugin;
}

// Hosts run plug-ins with denormals flushed; do the same for every plug-in.
void flushDenormals()
{
#if defined(__SSE__)
    // The first mode turns denormal results into zero, the second treats denormal inputs as zero.
    // Both belong to the calling thread, so this must run on the thread that processes the blocks.
    _MM_SET_FLUSH_ZERO_MODE (_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE (_MM_DENORMALS_ZERO_ON);
#endif
}

int run (const Options& options)
{
    auto* world = lilv_world_new();
    lilv_world_load_all (world);
    const auto& plugin = findPlugin (*world, options);

    // Listing ends here, before the programme is rendered or an instance is made.
    if (options.list)
    {
        PluginBench::describe (*world, plugin, std::cout);
        lilv_world_free (world);
        return 0;
    }

    flushDenormals();
    // Rendered once, so that every repeat processes the same input and the times can be compared.
    const auto programme = ostrel::bench::MusicLikeSignal::renderStereo (options.sampleRate, options.seconds);
    // Must outlive the benches below, which keep a reference to it and hand its tables to the
    // plug-in.
    HostFeatures features ((float) options.sampleRate, options.blockSize, sequenceSize);
    PluginBench::Result best;

    for (int repeat = 0; repeat < options.repeats; ++repeat)
    {
        // Leaving the loop body frees the instance, so no delay lines or envelopes carry over into
        // the next repeat, and the last one is gone before the world is freed. The settings have
        // to be applied again to each instance.
        PluginBench bench (*world, plugin, features, options.sampleRate, options.blockSize, sequenceSize);

        for (const auto& [name, value] : options.settings)
            bench.set (name, value);

        const auto result = bench.process (programme);

        // One bad run fails the whole measurement, even when earlier repeats were finite.
        if (! result.finite)
            throw std::runtime_error ("the plug-in produced non-finite samples");

        // The first run is taken unconditionally, because best starts at 0 s and no run could be
        // faster. Copying the whole result keeps the time and the level from the same run.
        if (repeat == 0 || result.cpuSeconds < best.cpuSeconds)
            best = result;
    }

    std::cerr << options.uri << ": " << best.cpuSeconds << " s CPU for " << options.seconds << " s of stereo audio at "
              << options.sampleRate << " Hz in blocks of " << options.blockSize << " (fastest of " << options.repeats
              << "); output level " << best.levelChangeDb << " dB from the input's\n";
    std::cout << best.cpuSeconds << ' ' << best.levelChangeDb << '\n';
    lilv_world_free (world);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    // Parsing has its own try block so that a bad command line prints the usage and returns 2,
    // while a failure during the run returns 1 with the message alone.
    try
    {
        options = parse (argc, argv);
    }
    catch (const std::exception& error)
    {
        std::cerr << "ostrel-lv2bench: " << error.what() << '\n' << usage;
        return 2;
    }

    try
    {
        return run (options);
    }
    catch (const std::exception& error)
    {
        std::cerr << "ostrel-lv2bench: " << error.what() << '\n';
        return 1;
    }
}
