# The LV2 plug-in: our own entry (source/lv2) on Debian's LV2 headers around
# the plug-in's shared code, in a bundle folder named like the framework's
# plug-in formats' products, with its description (TTL) written at build time
# by ostrel-lv2-ttl from the parameter table and the processor's programs.

get_target_property(ostrel_products_folder OstrelCompressor LIBRARY_OUTPUT_DIRECTORY)
get_target_property(ostrel_product_name OstrelCompressor JUCE_PRODUCT_NAME)
set(ostrel_lv2_bundle "${ostrel_products_folder}/LV2/${ostrel_product_name}.lv2")

add_library(OstrelCompressor_LV2 MODULE
    source/lv2/Entry.cpp
    source/lv2/HostFeatures.cpp
    source/lv2/Lv2Plugin.cpp
    source/lv2/Lv2Ui.cpp
    source/lv2/MessageThread.cpp
    source/lv2/ParameterPorts.cpp)
# The shared code's headers and settings, but Debian's LV2 headers rather
# than the copy the framework carries for its hosting code.
target_link_libraries(OstrelCompressor_LV2 PRIVATE OstrelCompressor)
target_include_directories(OstrelCompressor_LV2 PRIVATE
    "$<FILTER:$<TARGET_PROPERTY:OstrelCompressor,INCLUDE_DIRECTORIES>,EXCLUDE,/LV2_SDK>")
target_compile_definitions(OstrelCompressor_LV2 PRIVATE
    $<TARGET_PROPERTY:OstrelCompressor,COMPILE_DEFINITIONS>)
target_link_options(OstrelCompressor_LV2 PRIVATE "LINKER:--no-undefined")
set_target_properties(OstrelCompressor_LV2 PROPERTIES
    OUTPUT_NAME "${ostrel_product_name}"
    LIBRARY_OUTPUT_DIRECTORY "${ostrel_lv2_bundle}"
    JUCE_PLUGIN_ARTEFACT_FILE "${ostrel_lv2_bundle}"
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# What the description says beyond the parameter table and the programs: the
# class hosts file the plug-in under (in TtlWriter), its licence and a description.
add_executable(ostrel-lv2-ttl source/lv2/ttl/main.cpp source/lv2/ttl/TtlWriter.cpp)
target_link_libraries(ostrel-lv2-ttl PRIVATE ostrel_core)
target_compile_definitions(ostrel-lv2-ttl PRIVATE
    "OSTREL_LV2_NAME=\"${ostrel_product_name}\""
    [[OSTREL_LV2_MAINTAINER="Ostrel"]]
    "OSTREL_LV2_VERSION=\"${PROJECT_VERSION}\""
    [[OSTREL_LV2_LICENCE="http://spdx.org/licenses/AGPL-3.0-only"]]
    [[OSTREL_LV2_DESCRIPTION="Stereo compressor with a soft knee, programme-dependent release, saturation, dry/wet mix, automatic make-up gain and click-free bypass."]])

set(ostrel_lv2_binary "${CMAKE_SHARED_MODULE_PREFIX}${ostrel_product_name}${CMAKE_SHARED_MODULE_SUFFIX}")
set(ostrel_lv2_ttl "${ostrel_lv2_bundle}/manifest.ttl" "${ostrel_lv2_bundle}/dsp.ttl" "${ostrel_lv2_bundle}/ui.ttl")
add_custom_command(OUTPUT ${ostrel_lv2_ttl}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${ostrel_lv2_bundle}"
    COMMAND ostrel-lv2-ttl "${ostrel_lv2_bundle}" "${ostrel_lv2_binary}"
    DEPENDS ostrel-lv2-ttl
    VERBATIM)
add_custom_target(OstrelCompressor_LV2_ttl DEPENDS ${ostrel_lv2_ttl})
add_dependencies(OstrelCompressor_LV2 OstrelCompressor_LV2_ttl)
