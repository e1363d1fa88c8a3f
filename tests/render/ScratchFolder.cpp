/*
 * Picks a name not yet in use under the system's temporary directory, creates that folder on
 * construction and deletes it with its contents on destruction.
 */
#include "ScratchFolder.h"

namespace ostrel::render::test
{
ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("ostrel-render-test", {}, false))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

juce::StringArray ScratchFolder::listNames() const
{
    juce::StringArray names;

    // Hidden files count: the renderer's temporary files are hidden.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Directory order varies by file system; the sort, case-sensitive because of false, makes
    // lists comparable.
    names.sort (false);
    return names;
}
} // namespace ostrel::render::test
