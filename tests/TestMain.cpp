#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Tests never open the machine's audio devices: the app's holder tries every
// device type the framework knows, and on a desktop the default ALSA device is
// a sound server's plug-in (PipeWire's leaks inside itself, which the
// sanitizer build reports as ours). An empty ALSA configuration names no
// device; a JACK scan finds no server, and starts none.
static void hideTheMachinesAudioDevices()
{
    setenv ("ALSA_CONFIG_PATH", "/dev/null", 1);
    setenv ("JACK_DEFAULT_SERVER", "ostrel-tests-have-no-server", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
}

// The parameter tree and the editor need the framework's message machinery.
int main (int argc, char** argv)
{
    hideTheMachinesAudioDevices();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
