#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The parameter tree and the editor need the framework's message machinery.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
