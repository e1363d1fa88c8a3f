#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CachedLayer.h"
#include "GrVuMeter.h"
#include "LcdMeter.h"
#include "OstrelLookAndFeel.h"
#include "plugin/PluginProcessor.h"

/** The compressor's panel: eight knobs, four switches, the preset selector,
    the input and output LCD meters and the gain-reduction needle, laid out
    proportionally over the brushed-metal picture. Every control goes through
    a parameter; the editor keeps no state of its own. */
class OstrelCompressorAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit OstrelCompressorAudioProcessorEditor (OstrelCompressorAudioProcessor&);
    ~OstrelCompressorAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        // Declared last so that it lets go of the slider first.
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    using ParameterIndex = ostrel::ParameterIndex;

    void setupKnob (Knob&, ParameterIndex, const juce::String& caption);
    void placeKnob (Knob&, float centreX, float centreY, float size) const;

    void fillPresetBox();
    void updateReleaseDimming();
    void loadSelectedPreset();
    void updateMojoDimming();
    void repaintMedallion();
    float mojoAmount() const;
    void paintMedallion (juce::Graphics&) const;
    void paintPicture (juce::Graphics&) const;
    void lendBackdrops();
    void paintBehind (juce::Graphics&, const juce::Component& child);

    template <typename Callback>
    void forEachMeter (Callback&& callback)
    {
        callback (inMeter);
        callback (outMeter);
        callback (grMeter);
    }

    OstrelCompressorAudioProcessor& processorRef;
    OstrelLookAndFeel lnf;

    juce::Image backgroundImage;
    juce::Image medallionImage;
    juce::Rectangle<float> medallionArea;

    // The fill and the rescaled picture, drawn once per size: rescaling the
    // picture is by far the dearest part of a paint.
    CachedLayer pictureLayer { [this] (juce::Graphics& g) { paintPicture (g); } };

    Knob inputKnob, outputKnob, thresholdKnob, ratioKnob, attackKnob, releaseKnob, mojoKnob, mixKnob;

    LcdMeter inMeter;
    LcdMeter outMeter;

    juce::ToggleButton autoReleaseButton { "Auto" };
    juce::ToggleButton autoGainButton { "Auto" };
    juce::ToggleButton bypassButton { "Byp" };
    juce::ToggleButton mojoOnButton;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoReleaseAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> mojoOnAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    GrVuMeter grMeter;
    juce::ComboBox presetBox;

    friend struct EditorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelCompressorAudioProcessorEditor)
};
