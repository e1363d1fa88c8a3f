#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's own drawing: dark knobs with an amber value arc and a glowing
    pointer, pill switches with a lamp, round lamps, and gold-on-black menus.
    Everything else falls back to LookAndFeel_V4's dark scheme. */
class OstrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OstrelLookAndFeel();
    ~OstrelLookAndFeel() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

private:
    static void drawLabelledSwitch (juce::Graphics&, const juce::ToggleButton&,
                                    juce::Rectangle<float> area, bool highlighted);
    static void drawRoundLamp (juce::Graphics&, const juce::ToggleButton&,
                               juce::Rectangle<float> area, bool highlighted);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelLookAndFeel)
};
