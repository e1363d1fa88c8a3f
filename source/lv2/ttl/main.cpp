// ostrel-lv2-ttl: writes the LV2 bundle's description at build time.
//   ostrel-lv2-ttl BUNDLE_FOLDER BINARY_FILE_NAME

#include "TtlWriter.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: ostrel-lv2-ttl BUNDLE_FOLDER BINARY_FILE_NAME\n";
        return 2;
    }

    // Declared before the processor, so the framework is up when the processor is built and still
    // there when it is destroyed.
    const juce::ScopedJuceInitialiser_GUI framework;
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ostrel::lv2::TtlWriter writer (*processor, { argv[2], OSTREL_LV2_NAME, OSTREL_LV2_DESCRIPTION, OSTREL_LV2_LICENCE,
                                                 OSTREL_LV2_MAINTAINER, OSTREL_LV2_VERSION });
    // An absolute BUNDLE_FOLDER is taken as it is; a relative one starts from the working
    // directory.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    // All three texts are built, in this order, before the first file is written.
    for (const auto& [name, text] : { std::pair { "manifest.ttl", writer.manifest() },
                                      std::pair { "dsp.ttl", writer.plugin() },
                                      std::pair { "ui.ttl", writer.ui() } })
    {
        // Written as UTF-8 without a byte order mark, with "\n" line ends on any platform.
        if (! bundle.getChildFile (name).replaceWithText (text, false, false, "\n"))
        {
            std::cerr << "ostrel-lv2-ttl: cannot write " << bundle.getChildFile (name).getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
