// The built LV2 plug-in as a lilv-based host (the library most Linux DAWs use)
// sees it: its lifetime with and without its UI, its Bypass control next to
// the host's own enable switch, whether the controls a host shows hold the
// values the plug-in runs with, its audio thread, and what its generated
// metadata tells a host.

#include "Lv2Host.h"
#include "X11HostEnvironment.h"

#include <gtest/gtest.h>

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
const std::set<std::string> switches { "autorelease", "mojoon", "autogain", "bypass" };

std::vector<float> sine (int frames, int& phase, float amplitude = 0.5f)
{
    std::vector<float> block ((size_t) frames);

    for (auto& sample : block)
        sample = amplitude * std::sin (2.0f * 3.14159265f * 100.0f * (float) phase++ / 48000.0f);

    return block;
}

void expectSameValues (const std::map<std::string, float>& actual,
                       const std::map<std::string, float>& expected, const std::string& when)
{
    ASSERT_EQ (actual.size(), expected.size()) << when;

    for (const auto& [symbol, value] : expected)
    {
        ASSERT_EQ (actual.count (symbol), 1u) << when << ": " << symbol;
        EXPECT_NEAR (actual.at (symbol), value, 1.0e-4f * std::max (1.0f, std::abs (value)))
            << when << ": " << symbol;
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
    std::pair<std::vector<float>, std::vector<float>> play (Instance& instance, double seconds, int blockFrames = maxBlockSize)
    {
        std::vector<float> in, out;

        for (int done = 0; done < (int) (seconds * 48000.0); done += blockFrames)
        {
            const auto block = sine (blockFrames, phase);
            const auto result = instance.run (block);
            in.insert (in.end(), block.begin(), block.end());
            out.insert (out.end(), result.begin(), result.end());
        }

        return { in, out };
    }

    // Heavy compression, no automatic make-up: far from dry.
    static void compressHard (Instance& instance)
    {
        instance.setControl ("threshold", -40.0f);
        instance.setControl ("ratio", 20.0f);
        instance.setControl ("autogain", 0.0f);
    }

    float distanceAfterSettling (Instance& instance, int blockFrames = maxBlockSize)
    {
        play (instance, 0.5, blockFrames);  // crossfades and envelopes come to rest
        const auto [in, out] = play (instance, 0.1, blockFrames);
        return distanceFromDry (in, out, instance.latency());
    }

    // A state saved after the given control changes.
    LilvState* savedWith (const std::map<std::string, float>& changes)
    {
        Instance instance (world, urids, 48000.0);

        for (const auto& [symbol, value] : changes)
            instance.setControl (symbol, value);

        play (instance, 0.05);
        return instance.saveState();
    }

    // Runs the audio and the UI's idle loop for a while, as a host does.
    void idle (Instance& instance, Ui& ui, UiParent& parent, int milliseconds = 300)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 5)
        {
            instance.run (sine (64, phase));
            ui.idle();
            parent.pump();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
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
            instance.setControl ("threshold", -2.0f * (float) (block + round % 5));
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
    instance.setControl ("bypass", 1.0f);
    EXPECT_LT (distanceAfterSettling (instance), 1.0e-3f) << "Bypass control on";

    instance.setControl ("bypass", 0.0f);
    EXPECT_GT (distanceAfterSettling (instance), 0.05f) << "Bypass control off";

    // The host's own switch.
    instance.setEnabled (false);
    EXPECT_LT (distanceAfterSettling (instance), 1.0e-3f) << "host disabled the plug-in";

    instance.setEnabled (true);
    EXPECT_GT (distanceAfterSettling (instance), 0.05f) << "host enabled the plug-in again";
}

// A session or preset brings the control values with the state; a host that
// keeps only the plug-in's own state leaves its controls where they are, and
// the restored values must still hold, not be undone by those controls.
TEST_F (Lv2Host, RestoredStateHoldsWithAndWithoutTheControlValues)
{
    const std::map<std::string, float> compressing { { "threshold", -40.0f }, { "ratio", 20.0f }, { "autogain", 0.0f } };
    auto bypassed = compressing;
    bypassed["bypass"] = 1.0f;

    for (const auto controlValues : { Instance::ControlValues::restore, Instance::ControlValues::leave })
    {
        const auto with = controlValues == Instance::ControlValues::restore ? "with control values" : "without control values";

        for (const auto& [settings, expectBypassed] : { std::pair { compressing, false }, std::pair { bypassed, true } })
        {
            LilvState* state = savedWith (settings);
            ASSERT_NE (state, nullptr);

            // Before the first block, as a host opening a session does.
            Instance restored (world, urids, 48000.0);
            restored.restoreState (state, controlValues);
            lilv_state_free (state);

            if (expectBypassed)
                EXPECT_LT (distanceAfterSettling (restored), 1.0e-3f) << "bypassed, " << with;
            else
                EXPECT_GT (distanceAfterSettling (restored), 0.05f) << "compressing, " << with;
        }
    }
}

// The controls a host shows hold the values the plug-in runs with: after
// instantiation (the metadata's defaults), after a state restore the host did
// not bring control values for (the UI writes them, as a UI does when it
// changes a value), after a host's change (not echoed), and after a preset.
TEST_F (Lv2Host, HostControlsShowTheValuesThePluginRuns)
{
    UiParent parent;
    Instance instance (world, urids, 48000.0);
    const auto defaults = instance.controls();
    ASSERT_EQ (defaults.size(), 12u);

    Ui ui (world, urids, instance, parent);
    ASSERT_TRUE (ui.isOpen());
    idle (instance, ui, parent);
    EXPECT_EQ (instance.writesFromUi(), 0) << "the defaults the host shows are the plug-in's";

    const std::map<std::string, float> changes { { "ratio", 4.0f }, { "mix", 50.0f }, { "mojoon", 0.0f }, { "attack", 2.5f } };
    LilvState* state = savedWith (changes);
    ASSERT_NE (state, nullptr);
    instance.restoreState (state, Instance::ControlValues::leave);
    lilv_state_free (state);
    idle (instance, ui, parent);

    auto expected = defaults;

    for (const auto& [symbol, value] : changes)
        expected[symbol] = value;

    expectSameValues (instance.controls(), expected, "after a restore without control values");
    EXPECT_EQ (instance.writesFromUi(), (int) changes.size()) << "each value written once";

    instance.setControl ("threshold", -20.0f);
    idle (instance, ui, parent);
    EXPECT_EQ (instance.control ("threshold"), -20.0f);
    EXPECT_EQ (instance.writesFromUi(), (int) changes.size()) << "a host's own change is not sent back";

    // Factory presets: the host applies each one's control values, the plug-in
    // its program; nothing is left for the UI to correct. Bypass stays.
    auto* lilvWorld = world.get();
    LilvNode* presetClass = lilv_new_uri (lilvWorld, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related (world.plugin(), presetClass);
    ASSERT_GT (lilv_nodes_size (presets), 1u);
    instance.setControl ("bypass", 1.0f);
    bool someDifferFromDefaults = false;

    LILV_FOREACH (nodes, it, presets)
    {
        const auto* preset = lilv_nodes_get (presets, it);
        const auto writesBefore = instance.writesFromUi();
        lilv_world_load_resource (lilvWorld, preset);
        LilvState* presetState = lilv_state_new_from_world (lilvWorld, urids.mapFeatureData(), preset);
        ASSERT_NE (presetState, nullptr) << lilv_node_as_uri (preset);
        instance.restoreState (presetState);
        lilv_state_free (presetState);
        idle (instance, ui, parent);

        EXPECT_EQ (instance.writesFromUi(), writesBefore) << lilv_node_as_uri (preset);
        EXPECT_EQ (instance.control ("bypass"), 1.0f) << lilv_node_as_uri (preset);

        for (const auto& [symbol, value] : instance.controls())
            someDifferFromDefaults |= symbol != "bypass" && std::abs (value - defaults.at (symbol)) > 1.0e-3f;
    }

    EXPECT_TRUE (someDifferFromDefaults) << "the presets must bring their own values";
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

// What a host's browser and generic controls read from the generated TTL.
TEST_F (Lv2Host, MetadataGivesClassLicenceUnitsAndDecimalRanges)
{
    auto* lilvWorld = world.get();
    const auto* plugin = world.plugin();
    using NodePtr = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;
    const auto node = [&] (const char* uri) { return NodePtr (lilv_new_uri (lilvWorld, uri), lilv_node_free); };
    const auto get = [&] (const LilvNode* subject, const char* predicate)
    {
        return NodePtr (lilv_world_get (lilvWorld, subject, node (predicate).get(), nullptr), lilv_node_free);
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
    const auto toggled = node (LV2_CORE__toggled);
    const auto unitKey = node (LV2_UNITS__unit);
    Instance instance (world, urids, 48000.0);

    for (const auto& [symbol, defaultValue] : instance.controls())
    {
        SCOPED_TRACE (symbol);
        const auto symbolNode = NodePtr (lilv_new_string (lilvWorld, symbol.c_str()), lilv_node_free);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode.get());
        ASSERT_NE (port, nullptr);

        for (const auto* key : { LV2_CORE__default, LV2_CORE__minimum, LV2_CORE__maximum })
        {
            const auto value = NodePtr (lilv_port_get (plugin, port, node (key).get()), lilv_node_free);
            ASSERT_NE (value, nullptr) << key;
            EXPECT_TRUE (lilv_node_is_float (value.get())) << key << " is " << lilv_node_as_string (value.get());
        }

        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled.get()), switches.count (symbol) != 0);

        const auto unit = NodePtr (lilv_port_get (plugin, port, unitKey.get()), lilv_node_free);

        if (switches.count (symbol) != 0)
            EXPECT_EQ (unit, nullptr);
        else if (symbol == "ratio")
        {
            ASSERT_NE (unit, nullptr);
            const auto render = get (unit.get(), LV2_UNITS__render);
            ASSERT_NE (render, nullptr);
            EXPECT_STREQ (lilv_node_as_string (render.get()), "%.1f:1");
        }
        else
        {
            ASSERT_NE (unit, nullptr);
            EXPECT_EQ (lilv_node_as_uri (unit.get()), units.at (symbol));
        }
    }

    EXPECT_EQ (get (uri, "http://lv2plug.in/ns/ext/patch#writable"), nullptr) << "parameters are ports, not properties too";

    // The UI announces nothing deprecated, nor answers for it.
    UiParent parent;
    const Ui ui (world, urids, instance, parent);
    ASSERT_TRUE (ui.isOpen());
    EXPECT_EQ (ui.extensionData (LV2_UI__resize), nullptr);

    const auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* uiUri = lilv_ui_get_uri (lilv_uis_get (uis, lilv_uis_begin (uis)));
    lilv_world_load_resource (lilvWorld, uiUri);
    const auto resize = node (LV2_UI__resize);

    for (const auto* predicate : { LV2_CORE__extensionData, LV2_CORE__optionalFeature, LV2_CORE__requiredFeature })
        EXPECT_FALSE (lilv_world_ask (lilvWorld, uiUri, node (predicate).get(), resize.get())) << predicate;
}

// Whatever a host offers, the plug-in runs (it could also refuse cleanly,
// which the host would see as a null instance): block lengths in any integer
// form hosts use, or none, with blocks longer than any default; no options;
// no bound on the block length; no features at all.
TEST_F (Lv2Host, RunsWithWhatEveryHostOffers)
{
    using BlockLength = HostOffer::BlockLength;
    const std::pair<const char*, HostOffer> offers[] {
        { "block length as a 4-byte Int", { true, true, true, BlockLength::asInt, 4096 } },
        { "block length as an Int 8 bytes wide", { true, true, true, BlockLength::asIntInEightBytes, 4096 } },
        { "block length as a Long", { true, true, true, BlockLength::asLong, 4096 } },
        { "options without a block length", { true, true, true, BlockLength::notGiven, 10000 } },
        { "no options", { true, false, true, BlockLength::notGiven, 10000 } },
        { "no bounded block length", { true, true, false, BlockLength::asInt, 1000 } },
        { "no features at all", { false, false, false, BlockLength::notGiven, 10000 } },
    };

    for (const auto& [what, offer] : offers)
    {
        SCOPED_TRACE (what);
        Instance instance (world, urids, 48000.0, offer);
        compressHard (instance);
        EXPECT_GT (distanceAfterSettling (instance, offer.maxBlock), 0.05f) << "the controls apply";

        instance.setControl ("bypass", 1.0f);
        EXPECT_LT (distanceAfterSettling (instance, offer.maxBlock), 1.0e-3f) << "every sample of a long block is processed";
    }
}

// Hosts may hand the plug-in one buffer for an input and an output, of the
// same channel or of the other one. Every layout gives the same audio; the
// longest block is more than the plug-in takes at once (no block length
// offered), so it also runs in pieces.
TEST_F (Lv2Host, GivesTheSameAudioWhateverBuffersTheHostShares)
{
    using Wiring = Instance::Wiring;
    const HostOffer offer { true, true, true, HostOffer::BlockLength::notGiven, 10000 };
    const Wiring wirings[] { Wiring::apart, Wiring::inPlace, Wiring::crossed };
    std::vector<std::array<std::vector<float>, 2>> outputs;

    for (const auto wiring : wirings)
    {
        Instance instance (world, urids, 48000.0, offer);
        compressHard (instance);
        instance.wireAudio (wiring);
        int leftPhase = 0, rightPhase = 1000;
        std::array<std::vector<float>, 2> joined;

        for (const auto frames : { 10000, 17, 512, 10000 })
        {
            const auto result = instance.run ({ sine (frames, leftPhase), sine (frames, rightPhase, 0.2f) });

            for (size_t ch = 0; ch < 2; ++ch)
                joined[ch].insert (joined[ch].end(), result[ch].begin(), result[ch].end());
        }

        outputs.push_back (joined);
    }

    ASSERT_NE (outputs[0][0], outputs[0][1]) << "the channels differ, so a swap would show";

    for (size_t i = 1; i < outputs.size(); ++i)
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ (outputs[i][ch], outputs[0][ch]) << "layout " << i << ", channel " << ch;
}

#if OSTREL_COUNTS_LOCKS
// The plug-in announces hardRTCapable: its audio thread must never wait on a
// lock another thread may hold, whatever the host does to the controls.
TEST_F (Lv2Host, RunTakesNoLock)
{
    Instance instance (world, urids, 48000.0);
    play (instance, 0.05);

    locksInsideRun = 0;

    for (int block = 0; block < 50; ++block)
    {
        // Every control moves, the host's switch and Bypass among them.
        for (const auto& [symbol, value] : instance.controls())
            instance.setControl (symbol, switches.count (symbol) != 0 ? (float) (block % 2) : value * 0.9f + 0.05f);

        instance.setEnabled (block % 3 != 0);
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
