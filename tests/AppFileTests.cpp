// What the standalone app does when its settings file or a state file is not
// what it should be. The app is the framework's standalone wrapper, so these
// tests drive its StandalonePluginHolder: with the settings options the
// wrapper's application gives it, and with the Save and Load menu actions
// operated through the framework's own file chooser, as a user would.
// Everything runs as root in CI, where permission bits stop nothing; the
// files that cannot be written or read here are ones the kernel refuses to
// everybody: a new file in /proc, a write-only attribute in /sys.

#include "MessagePump.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <optional>

namespace
{
using Values = std::map<juce::String, float>;

Values valuesOf (juce::AudioProcessor& processor)
{
    Values values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());

    return values;
}

void expectSameValues (const Values& actual, const Values& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 1e-4f) << id;
}

void changeParameters (juce::AudioProcessor& processor, float threshold)
{
    const std::pair<const char*, float> settings[] {
        { "threshold", threshold }, { "ratio", 5.0f }, { "mojo", 33.0f }, { "mix", 70.0f }, { "bypass", 1.0f }
    };

    auto& apvts = dynamic_cast<OstrelCompressorAudioProcessor&> (processor).apvts;

    for (const auto& [id, value] : settings)
    {
        auto* parameter = apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

std::unique_ptr<OstrelCompressorAudioProcessor> changedProcessor()
{
    auto processor = std::make_unique<OstrelCompressorAudioProcessor>();
    changeParameters (*processor, -21.5f);
    return processor;
}

juce::MemoryBlock changedState()
{
    juce::MemoryBlock state;
    changedProcessor()->getStateInformation (state);
    return state;
}

/** A file that exists and that the kernel refuses to open for reading, even to root. */
std::optional<juce::File> findUnreadableFile()
{
    for (const auto& bus : juce::File ("/sys/bus").findChildFiles (juce::File::findDirectories, false))
    {
        const auto candidate = bus.getChildFile ("drivers_probe");

        if (candidate.existsAsFile() && ! juce::FileInputStream (candidate).openedOk())
            return candidate;
    }

    return std::nullopt;
}

juce::File freshFolder()
{
    auto folder = juce::File::createTempFile ("ostrel-app-files");
    folder.createDirectory();
    return folder;
}

//==============================================================================
// The settings file.

/** Points HOME somewhere else while it lives: the settings path starts with "~". */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home)
    {
        if (const auto* current = std::getenv ("HOME"))
            previous = current;

        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous.has_value())
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
    }

private:
    std::optional<std::string> previous;
};

// The options the framework's standalone application (juce_audio_plugin_client_Standalone.cpp)
// gives its settings file on Linux.
juce::PropertiesFile::Options appSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

void writeSettingsWithChangedState (const juce::File& file)
{
    juce::PropertiesFile settings (file, appSettingsOptions());
    settings.setValue ("filterState", changedState().toBase64Encoding());
    ASSERT_TRUE (settings.save());
}

void putFolderInItsPlace (const juce::File& file)
{
    ASSERT_TRUE (file.createDirectory());
}

void linkToUnreadableFile (const juce::File& file)
{
    const auto unreadable = findUnreadableFile();

    if (! unreadable.has_value())
        GTEST_SKIP() << "found no file in /sys/bus that the kernel refuses to read";

    ASSERT_TRUE (unreadable->createSymbolicLink (file, true));
}

struct SettingsFileCase
{
    const char* name;
    void (*make) (const juce::File& settingsFile);
    bool restoresState;
};

const SettingsFileCase settingsFileCases[] {
    { "Readable", writeSettingsWithChangedState, true }, // shows that the tests read the app's own file
    { "FolderInItsPlace", putFolderInItsPlace, false },
    { "LinkToAFileNobodyMayRead", linkToUnreadableFile, false },
};

class SettingsFile : public testing::TestWithParam<SettingsFileCase>
{
};

TEST_P (SettingsFile, UnreadableGivesTheDefaults)
{
    const auto home = freshFolder();
    const ScopedHome scopedHome (home);
    const auto options = appSettingsOptions();
    const auto file = options.getDefaultFile();
    ASSERT_TRUE (file.isAChildOf (home)) << file.getFullPathName();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    GetParam().make (file);

    if (IsSkipped() || HasFatalFailure())
        return;

    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (options);
        juce::StandalonePluginHolder holder (properties.getUserSettings(), false);

        const auto expected = GetParam().restoresState ? changedProcessor() : std::make_unique<OstrelCompressorAudioProcessor>();
        expectSameValues (valuesOf (*holder.processor), valuesOf (*expected));
        EXPECT_TRUE ((bool) holder.getMuteInputValue().getValue()) << "the input starts muted";
    }

    // Leaving saves the settings; whatever stood in the file's place must survive that.
    EXPECT_TRUE (file.exists());
    home.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Cases, SettingsFile, testing::ValuesIn (settingsFileCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// State files chosen in the Save and Load menu actions.

juce::TextButton* findTextButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* found = findTextButton (*child, text))
            return found;
    }

    return nullptr;
}

/** Outside a JUCEApplication the framework keeps Xlib's default error handler, which
    ends the process on errors that the app itself ignores, such as the BadAtom a
    window gets from an X server without a window manager (Xvfb). Do as the app does. */
void ignoreXErrorsAsTheAppDoes()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

template <typename ComponentType>
ComponentType* modalComponent()
{
    return dynamic_cast<ComponentType*> (juce::Component::getCurrentlyModalComponent());
}

class StateFileActions : public testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "zenity or kdialog is installed, so the framework shows their dialog: "
                            "another process, which this test cannot operate";

        ignoreXErrorsAsTheAppDoes();
        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        changeParameters (*holder->processor, -21.5f);
        valuesBefore = valuesOf (*holder->processor);
    }

    void TearDown() override
    {
        holder.reset();
        ostrel::test::dispatchPendingMessages();
        folder.deleteRecursively();
    }

    /** Runs the Save or Load action and accepts the file in the framework's chooser. The
        chooser opens at the last state file, so its name is already filled in. */
    void chooseFile (bool saving, const juce::File& file)
    {
        settings.setValue ("lastStateFile", file.getFullPathName());

        if (saving)
            holder->askUserToSaveState();
        else
            holder->askUserToLoadState();

        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE (ostrel::test::dispatchMessagesUntil ([&] { return (dialog = modalComponent<juce::FileChooserDialogBox>()) != nullptr; }))
            << "the file chooser did not open";

        auto* accept = findTextButton (*dialog, saving ? "Save" : "Open");
        ASSERT_NE (accept, nullptr);
        ASSERT_TRUE (accept->isEnabled()) << "the chooser does not accept " << file.getFullPathName();
        accept->triggerClick();

        ASSERT_TRUE (ostrel::test::dispatchMessagesUntil ([dialog] { return juce::Component::getCurrentlyModalComponent() != dialog; }))
            << "the file chooser did not close";
    }

    /** The message box open after the action, if any; it opens as the chooser closes. */
    static juce::AlertWindow* messageBox()
    {
        ostrel::test::dispatchMessagesUntil ([] { return modalComponent<juce::AlertWindow>() != nullptr; }, 300);
        return modalComponent<juce::AlertWindow>();
    }

    static void expectWarning (juce::AlertWindow* box, const juce::String& title, const juce::String& text)
    {
        ASSERT_NE (box, nullptr) << "no message box";
        EXPECT_EQ (box->getName(), title);
        EXPECT_EQ (box->getDescription(), title + ". " + text);
        EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::WarningIcon);

        box->getButton (0)->triggerClick();
        EXPECT_TRUE (ostrel::test::dispatchMessagesUntil ([] { return modalComponent<juce::AlertWindow>() == nullptr; }));
    }

    juce::PropertySet settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    Values valuesBefore;
    juce::File folder = freshFolder();
};

TEST_F (StateFileActions, SaveThenLoadThroughTheChooserRestoresTheState)
{
    // Shows that the chooser is really operated, so that the failures below are the files'.
    const auto file = folder.getChildFile ("my-settings.state");
    chooseFile (true, file);
    ASSERT_EQ (messageBox(), nullptr);

    juce::MemoryBlock expected;
    holder->processor->getStateInformation (expected);
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, expected);

    changeParameters (*holder->processor, -40.0f);
    chooseFile (false, file);
    EXPECT_EQ (messageBox(), nullptr);
    expectSameValues (valuesOf (*holder->processor), valuesBefore);
}

TEST_F (StateFileActions, UnwritableFileShowsTheSaveErrorAndChangesNothing)
{
    const auto file = juce::File ("/proc").getNonexistentChildFile ("ostrel-state", ".bin");
    chooseFile (true, file);

    expectWarning (messageBox(), "Error whilst saving", "Couldn't write to the specified file!");
    EXPECT_FALSE (file.exists());
    expectSameValues (valuesOf (*holder->processor), valuesBefore);
}

TEST_F (StateFileActions, UnreadableFileShowsTheLoadErrorAndChangesNothing)
{
    const auto file = findUnreadableFile();

    if (! file.has_value())
        GTEST_SKIP() << "found no file in /sys/bus that the kernel refuses to read";

    chooseFile (false, *file);

    expectWarning (messageBox(), "Error whilst loading", "Couldn't read from the specified file!");
    expectSameValues (valuesOf (*holder->processor), valuesBefore);
}

juce::MemoryBlock pngImage()
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 8, 8, true), out);
    return out.getMemoryBlock();
}

juce::MemoryBlock wavAudio()
{
    juce::MemoryBlock block;
    {
        auto* out = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, 44100.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> audio (2, 441);
        audio.clear();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return block;
}

juce::MemoryBlock text (const juce::String& content)
{
    return { content.toRawUTF8(), content.getNumBytesAsUTF8() };
}

juce::MemoryBlock appSettingsFile()
{
    const auto file = juce::File::createTempFile (".settings");
    {
        juce::PropertiesFile settings (file, appSettingsOptions());
        settings.setValue ("filterState", changedState().toBase64Encoding());
    }
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    file.deleteFile();
    return block;
}

TEST_F (StateFileActions, FilesThatAreNotStatesAreIgnoredSilently)
{
    const std::pair<const char*, juce::MemoryBlock> files[] {
        { "empty", {} },
        { "text", text ("threshold = -40\nratio = 20\n") },
        { "image", pngImage() },
        { "audio", wavAudio() },
        { "settings", appSettingsFile() },
        { "state in base 64", text (changedState().toBase64Encoding()) },
    };

    changeParameters (*holder->processor, -40.0f);
    const auto before = valuesOf (*holder->processor);

    for (const auto& [name, content] : files)
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.create() && file.appendData (content.getData(), content.getSize()));

        chooseFile (false, file);

        EXPECT_EQ (messageBox(), nullptr);
        expectSameValues (valuesOf (*holder->processor), before);
    }
}
} // namespace
