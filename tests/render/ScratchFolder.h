#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::render::test
{
/** An empty folder of its own for one test, removed with its contents afterwards. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Every name in the folder, hidden ones too, sorted. */
    juce::StringArray listNames() const;

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
} // namespace ostrel::render::test
