# What the plug-in binaries show the host process they are loaded into.

# Only the format's entry points are exported. Hidden visibility alone leaves
# out the picture data and template code the standard library marks visible
# (and the resolvers of per-CPU function clones): another module in the same
# host would share those symbols with ours.
set_target_properties(OstrelAssets PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

foreach(format VST3 LV2)
    string(TOLOWER ${format} map_name)
    set(map "${CMAKE_CURRENT_LIST_DIR}/exports/${map_name}.map")
    target_link_options(OstrelCompressor_${format} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET OstrelCompressor_${format} APPEND PROPERTY LINK_DEPENDS "${map}")
endforeach()

# The plug-ins read and write no audio files: their audio formats unit is built
# without the FLAC and Ogg Vorbis codecs, so they do not load those libraries.
# The renderer builds its own unit with them (programs/render).
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
    DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    PROPERTIES COMPILE_DEFINITIONS "JUCE_USE_FLAC=0;JUCE_USE_OGGVORBIS=0")
