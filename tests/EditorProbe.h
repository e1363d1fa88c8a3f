/*
 * Gives the tests direct references to the editor's own child components, looked up by name. Knob
 * names resolve through knob(), and component() builds on it for sliders and captions before
 * trying the other children. Nothing is copied or owned, so the editor must outlive the probe and
 * every reference taken from it.
 */
#pragma once

#include "editor/PluginEditor.h"

/** Reaches into the editor for the tests: its children by name and the
    medallion area. Names: "grMeter", "inMeter", "outMeter", "autoRelease",
    "autoGain", "bypass", "mojoOn", "presetBox", and "<parameter>.slider" or
    "<parameter>.label" for the knobs. */
struct EditorProbe
{
    using Editor = OstrelCompressorAudioProcessorEditor;

    explicit EditorProbe (Editor& e) : editor (e) {}

    /* An unknown id throws, so a misspelt name fails the test at once. */
    Editor::Knob& knob (const juce::String& parameterId) const
    {
        const std::pair<const char*, Editor::Knob*> knobs[] {
            { "input", &editor.inputKnob },   { "output", &editor.outputKnob }, { "threshold", &editor.thresholdKnob },
            { "ratio", &editor.ratioKnob },   { "attack", &editor.attackKnob }, { "release", &editor.releaseKnob },
            { "mojo", &editor.mojoKnob },     { "mix", &editor.mixKnob },
        };

        for (const auto& [id, k] : knobs)
            if (parameterId == id)
                return *k;

        throw std::invalid_argument (("no knob for " + parameterId).toStdString());
    }

    juce::Component& component (const juce::String& name) const
    {
        /* Cuts the name at its first dot, so "mix.slider" looks up the knob "mix". */
        if (name.endsWith (".slider"))
            return knob (name.upToFirstOccurrenceOf (".", false, false)).slider;

        if (name.endsWith (".label"))
            return knob (name.upToFirstOccurrenceOf (".", false, false)).label;

        const std::pair<const char*, juce::Component*> others[] {
            { "grMeter", &editor.grMeter },        { "inMeter", &editor.inMeter },
            { "outMeter", &editor.outMeter },      { "autoRelease", &editor.autoReleaseButton },
            { "autoGain", &editor.autoGainButton }, { "bypass", &editor.bypassButton },
            { "mojoOn", &editor.mojoOnButton },    { "presetBox", &editor.presetBox },
        };

        for (const auto& [id, c] : others)
            if (name == id)
                return *c;

        throw std::invalid_argument (("no component " + name).toStdString());
    }

    /* Throws std::bad_cast when the name belongs to a child that is not a toggle button, such as
       "presetBox". */
    juce::ToggleButton& button (const juce::String& name) const { return dynamic_cast<juce::ToggleButton&> (component (name)); }
    juce::ComboBox& presetBox() const { return editor.presetBox; }
    juce::Rectangle<float> medallionArea() const { return editor.medallionArea; }

    /* Being a reference, it lets the const methods hand out children that can be modified. */
    Editor& editor;
};
