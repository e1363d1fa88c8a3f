// Draws the editor's panel and medallion pictures into a folder (assets/ by
// default), and the application icon at each size into its icons/ folder:
// ostrel_artwork [folder]

#include "IconArtwork.h"
#include "MedallionArtwork.h"
#include "PanelArtwork.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so without this a second run would
    // append its PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "ostrel_artwork: cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    return true;
}

// Stops at the first size that fails; icons written before it stay on disk.
bool writeIcons (const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::cerr << "ostrel_artwork: cannot create " << folder.getFullPathName() << "\n";
        return false;
    }

    // Drawn once and shared by all sizes, since each size is only a scaling of it.
    const auto icon = drawIcon();

    for (const int size : iconSizes())
        if (! writePng (scaledIcon (icon, size), folder.getChildFile ("icon-" + juce::String (size) + ".png")))
            return false;

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Has to exist before any drawing and outlive it: the icon's knob uses a look-and-feel and a
    // slider, which need JUCE's GUI set up.
    juce::ScopedJuceInitialiser_GUI framework;
    // A relative argument is taken from the working directory, an absolute one is used as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "assets");

    if (! folder.createDirectory())
    {
        std::cerr << "ostrel_artwork: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The && chain stops at the first failure, so later pictures are not attempted and the exit
    // code is 1.
    const bool ok = writePng (drawPanel(), folder.getChildFile ("background.png"))
                 && writePng (drawMedallion(), folder.getChildFile ("mojo_medallion.png"))
                 && writeIcons (folder.getChildFile ("icons"));
    return ok ? 0 : 1;
}
