#pragma once

#include "Lv2Plugin.h"

#include <lv2/ui/ui.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::lv2
{
/** The plug-in's editor, embedded in the host's X11 window and reaching the
    processor through instance-access. Built and freed on the host's UI
    thread, which must be the message thread meanwhile (HostDrivenMessageLoop). */
class Ui final : private juce::Component,
                 private juce::ComponentListener,
                 private juce::Timer
{
public:
    Ui (Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller,
        void* parentWindow, const LV2UI_Resize* hostResize, float scaleFactor);
    ~Ui() override;

    LV2UI_Widget getWidget() { return (LV2UI_Widget) getWindowHandle(); }

    /** The host's idle call: the UI thread runs the message loop. */
    void idle() { messageLoop.dispatchPending(); }

private:
    void timerCallback() override;
    void writeToHost (size_t index, float normalisedValue);
    void resized() override;
    void paint (juce::Graphics& g) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void fitToEditor();

    HostDrivenMessageLoop messageLoop;
    Plugin& plugin;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Resize* const hostResize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::array<float, ParameterPorts::size> valuesWrittenToHost;
    bool fittingToEditor = false;

    JUCE_DECLARE_NON_COPYABLE (Ui)
};
} // namespace ostrel::lv2
