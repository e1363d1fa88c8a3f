// The built LV2 plug-in as a lilv-based host (the library most Linux DAWs use)
// sees it: its lifetime with and without its UI, its Bypass control next to
// the host's own enable switch, the values it reports, its audio thread, and
// what its generated metadata tells a host.

#include "Lv2Host.h"
#include "X11HostEnvironment.h"

#include <gtest/gtest.h>

#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <pthread.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

using namespace lv2host;

#if defined (__SANITIZE_THREAD__)
 #define OSTREL_COUNTS_LOCKS 0
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define OSTREL_COUNTS_LOCKS 0
 #endif
#endif
#ifndef OSTREL_COUNTS_LOCKS
 #define OSTREL_COUNTS_LOCKS 1
#endif

#if OSTREL_COUNTS_LOCKS
//==============================================================================
// Counts the mutex locks the plug-in's run() takes, as LV2's linter does: the
// executable's definition wins over the C library's for the loaded plug-in.
// (The thread sanitizer defines this function itself.)
namespace
{
thread_local bool insideRun = false;
std::atomic<int> locksInsideRun { 0 };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static std::atomic<Lock> next { nullptr };

    if (next.load() == nullptr)
        next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (insideRun)
        ++locksInsideRun;

    return next.load() (mutex);
}
#endif

namespace
{
const std::string parameterPrefix = std::string (pluginUri) + ":";

std::string parameter (const char* id) { return parameterPrefix + id; }

std::vector<float> sine (int frames, int& phase, float amplitude = 0.5f)
{
    std::vector<float> block ((size_t) frames);

    for (auto& sample : block)
        sample = amplitude * std::sin (2.0f * 3.14159265f * 100.0f * (float) phase++ / 48000.0f);

    return block;
}

void expectSameValues (const std::map<std::string, float>& actual,
                       const std::map<std::string, float>& expected, const char* when)
{
    ASSERT_EQ (actual.size(), expected.size()) << when;

    for (const auto& [property, value] : expected)
    {
        ASSERT_EQ (actual.count (property), 1u) << when << ": " << property;
        EXPECT_NEAR (actual.at (property), value, 1.0e-4f * std::max (1.0f, std::abs (value)))
            << when << ": " << property;
    }
}

// The largest difference between the output and the input delayed by the
// plug-in's latency, over the blocks given.
float distanceFromDry (const std::vector<float>& in, const std::vector<float>& out, int latency)
{
    float distance = 0.0f;

    for (size_t i = (size_t) latency; i < out.size(); ++i)
        distance = std::max (distance, std::abs (out[i] - in[i - (size_t) latency]));

    return distance;
}

class Lv2Host : public ::testing::Test
{
protected:
    // Plays a 100 Hz tone for the given time; returns input and output, joined.
    std::pair<std::vector<float>, std::vector<float>> play (Instance& instance, double seconds)
    {
        std::vector<float> in, out;

        for (int done = 0; done < (int) (seconds * 48000.0); done += maxBlockSize)
        {
            const auto block = sine (maxBlockSize, phase);
            const auto result = instance.run (block);
            in.insert (in.end(), block.begin(), block.end());
            out.insert (out.end(), result.begin(), result.end());
        }

        return { in, out };
    }

    // Heavy compression, no automatic make-up: far from dry.
    static void compressHard (Instance& instance)
    {
        instance.sendSet (parameter ("threshold"), -40.0f);
        instance.sendSet (parameter ("ratio"), 20.0f);
        instance.sendSetBool (parameter ("autogain"), false);
    }

    float distanceAfterSettling (Instance& instance)
    {
        play (instance, 0.5);  // crossfades and envelopes come to rest
        const auto [in, out] = play (instance, 0.1);
        return distanceFromDry (in, out, instance.latency());
    }

    std::map<std::string, float> reportedAfterOneBlock (Instance& instance)
    {
        instance.run (sine (64, phase));
        std::map<std::string, float> values;

        for (const auto& item : instance.reported())
            values[item.property] = item.value;

        return values;
    }

    std::map<std::string, float> defaultsFromMetadata()
    {
        std::map<std::string, float> defaults;
        auto* lilvWorld = world.get();
        LilvNode* writable = lilv_new_uri (lilvWorld, LV2_PATCH__writable);
        LilvNode* defaultKey = lilv_new_uri (lilvWorld, LV2_CORE__default);
        LilvNodes* properties = lilv_world_find_nodes (lilvWorld, lilv_plugin_get_uri (world.plugin()), writable, nullptr);

        LILV_FOREACH (nodes, it, properties)
        {
            const auto* property = lilv_nodes_get (properties, it);
            LilvNode* value = lilv_world_get (lilvWorld, property, defaultKey, nullptr);
            defaults[lilv_node_as_uri (property)] = lilv_node_as_float (value);
            lilv_node_free (value);
        }

        lilv_nodes_free (properties);
        lilv_node_free (defaultKey);
        lilv_node_free (writable);
        return defaults;
    }

    World world { OSTREL_LV2_BUNDLE };
    UridMap urids;
    int phase = 0;
};

// The host frees instances on its own thread while the plug-in's message
// thread runs the processor's timers; with the UI open, the host's thread is
// the message thread until the UI goes. Neither may touch a freed processor.
TEST_F (Lv2Host, InstancesComeAndGoWithAndWithoutTheirUiOpen)
{
    UiParent parent;

    for (int round = 0; round < 40; ++round)
    {
        const auto withUi = round % 2 == 1;
        Instance instance (world, urids, 48000.0);
        std::unique_ptr<Ui> ui;

        if (withUi)
        {
            ui = std::make_unique<Ui> (world, urids, instance, parent);
            ASSERT_TRUE (ui->isOpen());
        }

        // Parameter changes give the parameter tree's timer work to do.
        for (int block = 0; block < 8; ++block)
        {
            instance.sendSet (parameter ("threshold"), -2.0f * (float) (block + round % 5));
            instance.run (sine (maxBlockSize, phase));

            if (ui != nullptr)
                ui->idle();

            parent.pump();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        ui.reset();
    }
}

TEST_F (Lv2Host, BypassControlAndHostEnableSwitchBothBypass)
{
    Instance instance (world, urids, 48000.0);
    compressHard (instance);
    const auto wet = distanceAfterSettling (instance);
    ASSERT_GT (wet, 0.05f) << "the settings under test must compress audibly";

    // The plug-in's own control, as a host or automation sets it.
    instance.sendSetBool (parameter ("bypass"), true);
    EXPECT_LT (distanceAfterSettling (instance), 1.0e-3f) << "Bypass control on";

    instance.sendSetBool (parameter ("bypass"), false);
    EXPECT_GT (distanceAfterSettling (instance), 0.05f) << "Bypass control off";

    // The host's own switch, which is also reported back as the Bypass value.
    instance.setEnabled (false);
    instance.run (sine (64, phase));
    ASSERT_EQ (instance.reported().size(), 1u);
    EXPECT_EQ (instance.reported().front().property, parameter ("bypass"));
    EXPECT_EQ (instance.reported().front().value, 1.0f);
    EXPECT_LT (distanceAfterSettling (instance), 1.0e-3f) << "host disabled the plug-in";

    instance.setEnabled (true);
    EXPECT_GT (distanceAfterSettling (instance), 0.05f) << "host enabled the plug-in again";
}

TEST_F (Lv2Host, BypassIsSavedWithTheStateAndSurvivesTheFirstEnabledBlock)
{
    LilvState* state = nullptr;
    {
        Instance instance (world, urids, 48000.0);
        compressHard (instance);
        instance.sendSetBool (parameter ("bypass"), true);
        play (instance, 0.05);
        state = instance.saveState();
    }
    ASSERT_NE (state, nullptr);

    Instance restored (world, urids, 48000.0);
    restored.restoreState (state);
    lilv_state_free (state);
    EXPECT_EQ (reportedAfterOneBlock (restored)[parameter ("bypass")], 1.0f);
    EXPECT_LT (distanceAfterSettling (restored), 1.0e-3f);
}

TEST_F (Lv2Host, HostIsToldEveryValueAfterInstantiationRestoreAndGet)
{
    const auto defaults = defaultsFromMetadata();
    ASSERT_EQ (defaults.size(), 12u);

    Instance instance (world, urids, 48000.0);
    expectSameValues (reportedAfterOneBlock (instance), defaults, "after instantiation");
    EXPECT_TRUE (reportedAfterOneBlock (instance).empty()) << "nothing changed since";

    instance.sendSet (parameter ("ratio"), 4.0f);
    instance.sendSet (parameter ("mix"), 50.0f);
    instance.sendSetBool (parameter ("mojoon"), false);
    instance.run (sine (64, phase));
    LilvState* state = instance.saveState();
    ASSERT_NE (state, nullptr);

    auto expected = defaults;
    expected[parameter ("ratio")] = 4.0f;
    expected[parameter ("mix")] = 50.0f;
    expected[parameter ("mojoon")] = 0.0f;

    Instance other (world, urids, 48000.0);
    reportedAfterOneBlock (other);
    other.restoreState (state);
    lilv_state_free (state);
    expectSameValues (reportedAfterOneBlock (other), expected, "after a state restore");

    other.sendGet();
    expectSameValues (reportedAfterOneBlock (other), expected, "patch:Get of everything");

    other.sendGet (parameter ("mix"));
    expectSameValues (reportedAfterOneBlock (other), { { parameter ("mix"), 50.0f } }, "patch:Get of one parameter");
}

// Factory presets select one of the processor's programs.
TEST_F (Lv2Host, PresetValuesAreReportedToTheHost)
{
    const auto defaults = defaultsFromMetadata();
    auto* lilvWorld = world.get();
    LilvNode* presetClass = lilv_new_uri (lilvWorld, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related (world.plugin(), presetClass);
    ASSERT_GT (lilv_nodes_size (presets), 1u);

    Instance instance (world, urids, 48000.0);
    reportedAfterOneBlock (instance);

    bool someDifferFromDefaults = false;

    LILV_FOREACH (nodes, it, presets)
    {
        const auto* preset = lilv_nodes_get (presets, it);
        lilv_world_load_resource (lilvWorld, preset);
        LilvState* state = lilv_state_new_from_world (lilvWorld, urids.feature(), preset);
        ASSERT_NE (state, nullptr) << lilv_node_as_uri (preset);
        instance.restoreState (state);
        lilv_state_free (state);

        const auto reported = reportedAfterOneBlock (instance);
        EXPECT_EQ (reported.size(), 12u) << lilv_node_as_uri (preset);

        for (const auto& [property, value] : reported)
            someDifferFromDefaults |= std::abs (value - defaults.at (property)) > 1.0e-3f;
    }

    EXPECT_TRUE (someDifferFromDefaults) << "the host must see the presets' own values";
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

// What a host's browser and generic controls read from the generated TTL.
TEST_F (Lv2Host, MetadataGivesClassLicenceUnitsAndDecimalRanges)
{
    auto* lilvWorld = world.get();
    const auto* plugin = world.plugin();
    const auto node = [&] (const char* uri) { return std::unique_ptr<LilvNode, decltype (&lilv_node_free)> (lilv_new_uri (lilvWorld, uri), lilv_node_free); };
    const auto get = [&] (const LilvNode* subject, const char* predicate)
    {
        return std::unique_ptr<LilvNode, decltype (&lilv_node_free)> (lilv_world_get (lilvWorld, subject, node (predicate).get(), nullptr), lilv_node_free);
    };
    const auto* uri = lilv_plugin_get_uri (plugin);

    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), LV2_CORE__CompressorPlugin);

    const auto licence = get (uri, "http://usefulinc.com/ns/doap#license");
    ASSERT_NE (licence, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (licence.get()), "http://spdx.org/licenses/AGPL-3.0-only");

    const auto name = get (uri, "http://usefulinc.com/ns/doap#name");
    const auto description = get (uri, "http://usefulinc.com/ns/doap#description");
    ASSERT_NE (description, nullptr);
    EXPECT_STRNE (lilv_node_as_string (description.get()), lilv_node_as_string (name.get()));

    const auto maintainer = get (uri, "http://usefulinc.com/ns/doap#maintainer");
    ASSERT_NE (maintainer, nullptr);
    EXPECT_EQ (get (maintainer.get(), "http://xmlns.com/foaf/0.1/homepage"), nullptr) << "the project has no website";
    EXPECT_EQ (get (maintainer.get(), "http://xmlns.com/foaf/0.1/mbox"), nullptr) << "nor an address";

    const std::map<std::string, std::string> units { { "input", LV2_UNITS__db },    { "threshold", LV2_UNITS__db },
                                                     { "output", LV2_UNITS__db },   { "attack", LV2_UNITS__ms },
                                                     { "release", LV2_UNITS__ms },  { "mojo", LV2_UNITS__pc },
                                                     { "mix", LV2_UNITS__pc } };
    const std::set<std::string> switches { "autorelease", "mojoon", "autogain", "bypass" };

    for (const auto& [property, defaultValue] : defaultsFromMetadata())
    {
        const auto id = property.substr (parameterPrefix.size());
        const auto subject = node (property.c_str());
        SCOPED_TRACE (id);

        for (const auto* key : { LV2_CORE__default, LV2_CORE__minimum, LV2_CORE__maximum })
        {
            const auto value = get (subject.get(), key);
            ASSERT_NE (value, nullptr) << key;
            EXPECT_TRUE (lilv_node_is_float (value.get())) << key << " is " << lilv_node_as_string (value.get());
        }

        EXPECT_EQ (get (subject.get(), LV2_CORE__portProperty), nullptr) << "port properties belong on ports";

        const auto range = get (subject.get(), "http://www.w3.org/2000/01/rdf-schema#range");
        EXPECT_STREQ (lilv_node_as_uri (range.get()), switches.count (id) != 0 ? LV2_ATOM__Bool : LV2_ATOM__Float);

        const auto unit = get (subject.get(), LV2_UNITS__unit);

        if (switches.count (id) != 0)
            EXPECT_EQ (unit, nullptr);
        else if (id == "ratio")
        {
            ASSERT_NE (unit, nullptr);
            const auto render = get (unit.get(), LV2_UNITS__render);
            ASSERT_NE (render, nullptr);
            EXPECT_STREQ (lilv_node_as_string (render.get()), "%.1f:1");
        }
        else
        {
            ASSERT_NE (unit, nullptr);
            EXPECT_EQ (lilv_node_as_uri (unit.get()), units.at (id));
        }
    }

    // The UI announces nothing deprecated.
    const auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* uiUri = lilv_ui_get_uri (lilv_uis_get (uis, lilv_uis_begin (uis)));
    lilv_world_load_resource (lilvWorld, uiUri);
    const auto resize = node (LV2_UI__resize);

    for (const auto* predicate : { LV2_CORE__extensionData, LV2_CORE__optionalFeature, LV2_CORE__requiredFeature })
        EXPECT_FALSE (lilv_world_ask (lilvWorld, uiUri, node (predicate).get(), resize.get())) << predicate;
}

#if OSTREL_COUNTS_LOCKS
// The plug-in announces hardRTCapable: its audio thread must never wait on a
// lock another thread may hold.
TEST_F (Lv2Host, RunTakesNoLock)
{
    Instance instance (world, urids, 48000.0);
    play (instance, 0.05);

    locksInsideRun = 0;

    for (int block = 0; block < 50; ++block)
    {
        const auto input = sine (maxBlockSize, phase);
        insideRun = true;
        instance.run (input);
        insideRun = false;
    }

    EXPECT_EQ (locksInsideRun.load(), 0);
}
#endif

} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::AddGlobalTestEnvironment (new X11HostEnvironment);
    return RUN_ALL_TESTS();
}
