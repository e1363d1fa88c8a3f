#include "Lv2Ui.h"
#include "Identity.h"

#include <cmath>
#include <limits>

namespace ostrel::lv2
{
namespace
{
// How often values the plug-in set itself are passed on to the host.
constexpr int writesPerSecond = 30;
constexpr auto notWritten = std::numeric_limits<float>::quiet_NaN();
} // namespace

Ui::Ui (Plugin& pluginIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn,
        void* parentWindow, const LV2UI_Resize* hostResizeIn, float scaleFactor)
    : plugin (pluginIn),
      write (writeIn),
      controller (controllerIn),
      hostResize (hostResizeIn),
      editor (plugin.getProcessor().createEditorIfNeeded())
{
    valuesWrittenToHost.fill (notWritten);

    if (editor == nullptr)
        return;

    setOpaque (true);
    addAndMakeVisible (*editor);
    editor->addComponentListener (this);
    editor->setScaleFactor (scaleFactor);
    fitToEditor();

    addToDesktop (0, parentWindow);
    setVisible (true);
    startTimerHz (writesPerSecond);
}

Ui::~Ui()
{
    stopTimer();

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        plugin.getProcessor().editorBeingDeleted (editor.get());
    }
}

/*  A value the plug-in set itself (a knob in the editor, a program, a restored
    state) differs from what the host's control port holds: it is written to
    the port, as a UI does, so the host shows it. Each value is written once;
    a value the host's port already holds is not sent back.
*/
void Ui::timerCallback()
{
    auto& parameters = plugin.getParameterPorts();

    for (size_t i = 0; i < ParameterPorts::size; ++i)
    {
        const auto& param = parameters.parameter (i);
        const auto hostValue = parameters.hostValue (i);
        const auto value = param.getValue();
        auto& written = valuesWrittenToHost[i];

        if (std::isnan (hostValue) || juce::approximatelyEqual (param.convertTo0to1 (hostValue), value))
        {
            written = notWritten;
            continue;
        }

        if (juce::approximatelyEqual (written, value))
            continue;

        written = value;
        writeToHost (i, value);
    }
}

void Ui::writeToHost (size_t index, float normalisedValue)
{
    const auto plainValue = plugin.getParameterPorts().parameter (index).convertFrom0to1 (normalisedValue);
    write (controller, parameterPort (index), sizeof (float), 0, &plainValue);
}

void Ui::resized()
{
    if (editor != nullptr && ! fittingToEditor)
        editor->setBoundsConstrained (editor->getLocalArea (this, getLocalBounds()));
}

void Ui::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        fitToEditor();
}

// The window follows the editor (it resizes itself), and the host is told.
void Ui::fitToEditor()
{
    const juce::ScopedValueSetter<bool> fitting (fittingToEditor, true);
    const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (bounds.getWidth(), bounds.getHeight());

    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, bounds.getWidth(), bounds.getHeight());
}
} // namespace ostrel::lv2
