# Finds JUCE 8 in the private prefix that tools/setup.sh builds from Debian's
# source package with our patches (tools/juce-patches) applied. The prefix is
# named after the patch set, hashed here exactly as setup.sh does: the first 12
# hex digits of the SHA-256 of the patches' own SHA-256s, one a line, in name
# order (file(READ) would not keep the patches' CR bytes).
set(OSTREL_JUCE_VERSION 8.0.6)

file(GLOB ostrel_juce_patches "${CMAKE_CURRENT_LIST_DIR}/../tools/juce-patches/*.patch")
list(SORT ostrel_juce_patches)
set(ostrel_juce_patch_sums "")
foreach(patch IN LISTS ostrel_juce_patches)
    file(SHA256 "${patch}" sum)
    string(APPEND ostrel_juce_patch_sums "${sum}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
endforeach()
string(SHA256 ostrel_juce_patch_hash "${ostrel_juce_patch_sums}")
string(SUBSTRING "${ostrel_juce_patch_hash}" 0 12 ostrel_juce_patch_hash)

if(DEFINED ENV{OSTREL_JUCE_PREFIX})
    set(ostrel_juce_default_prefix "$ENV{OSTREL_JUCE_PREFIX}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(ostrel_juce_default_prefix "$ENV{XDG_CACHE_HOME}/ostrel/juce-${OSTREL_JUCE_VERSION}-${ostrel_juce_patch_hash}")
else()
    set(ostrel_juce_default_prefix "$ENV{HOME}/.cache/ostrel/juce-${OSTREL_JUCE_VERSION}-${ostrel_juce_patch_hash}")
endif()
# Not cached: a changed patch set must switch to its own prefix on the next configure.
if(NOT OSTREL_JUCE_PREFIX)
    set(OSTREL_JUCE_PREFIX "${ostrel_juce_default_prefix}")
endif()

if(NOT EXISTS "${OSTREL_JUCE_PREFIX}/.complete")
    message(FATAL_ERROR "No JUCE ${OSTREL_JUCE_VERSION} built with the current patch set in "
                        "${OSTREL_JUCE_PREFIX}: run tools/setup.sh")
endif()
unset(JUCE_DIR CACHE)
find_package(JUCE ${OSTREL_JUCE_VERSION} CONFIG REQUIRED PATHS "${OSTREL_JUCE_PREFIX}" NO_DEFAULT_PATH)
message(STATUS "JUCE ${JUCE_VERSION} from ${JUCE_DIR}")

# Debian's repack of the framework drops its bundled codecs and image
# libraries; link the system ones wherever juce_audio_formats or juce_graphics
# end up in a target. The image libraries alone serve a target whose audio
# formats unit is built without the FLAC and Ogg Vorbis codecs (the plug-ins).
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSTREL_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
pkg_check_modules(OSTREL_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg)
