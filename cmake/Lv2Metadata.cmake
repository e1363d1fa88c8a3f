# What the generated LV2 description says beyond juce_add_plugin's options:
# the class hosts file the plug-in under, its licence and a description.
target_compile_definitions(OstrelCompressor_LV2 PRIVATE
    [[JucePlugin_LV2Class="lv2:CompressorPlugin"]]
    [[JucePlugin_LV2License="http://spdx.org/licenses/AGPL-3.0-only"]]
    [[JucePlugin_LV2Description="Stereo compressor with a soft knee, programme-dependent release, saturation, dry/wet mix, automatic make-up gain and click-free bypass."]])
