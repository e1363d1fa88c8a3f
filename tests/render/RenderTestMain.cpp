#include "RenderToolRunner.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <iostream>

// Usage: ostrel_render_tests [gtest options] <path to ostrel-render>
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " [gtest options] <path to ostrel-render>" << std::endl;
        return 2;
    }

    ostrel::render::test::setRenderToolPath (argv[1]);
    juce::ScopedJuceInitialiser_GUI framework;   // the processor's parameter tree runs a timer
    return RUN_ALL_TESTS();
}
