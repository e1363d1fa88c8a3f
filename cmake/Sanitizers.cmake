# Sanitizer and fuzzing builds. The flags go on every target defined after
# this file is included, the framework's own code among them, so a report can
# come from anywhere in the process.
#   -DOSTREL_SANITIZER=address  AddressSanitizer with UndefinedBehaviorSanitizer
#   -DOSTREL_SANITIZER=thread   ThreadSanitizer
#   -DOSTREL_FUZZ=ON            libFuzzer targets (clang only), built with address and undefined
set(OSTREL_SANITIZER "" CACHE STRING "Sanitizer for every target: address (with undefined) or thread")
set_property(CACHE OSTREL_SANITIZER PROPERTY STRINGS "" address thread)
option(OSTREL_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(ostrel_sanitizer_flags "")
set(ostrel_coverage_flags "")

if(OSTREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "OSTREL_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(OSTREL_SANITIZER AND NOT OSTREL_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "OSTREL_FUZZ builds with address and undefined; OSTREL_SANITIZER=${OSTREL_SANITIZER} cannot be added")
    endif()
    # Coverage for the fuzzer wherever the state bytes can go (the ignore list names the rest);
    # the fuzzer's own main is linked into its targets only.
    set(ostrel_sanitizer_flags -fsanitize=address,undefined,fuzzer-no-link)
    # Named relative to the build folder, where Ninja runs every compile
    # (tools/fuzz.sh configures with Ninja): an absolute path differs from
    # clone to clone and keeps ccache from reusing anything (tools/fuzz.sh has
    # ccache hash the list itself).
    file(RELATIVE_PATH ostrel_coverage_ignore "${CMAKE_BINARY_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/coverage-ignore.txt")
    set(ostrel_coverage_flags "-fsanitize-coverage-ignorelist=${ostrel_coverage_ignore}")
elseif(OSTREL_SANITIZER STREQUAL "address")
    set(ostrel_sanitizer_flags -fsanitize=address,undefined)
elseif(OSTREL_SANITIZER STREQUAL "thread")
    set(ostrel_sanitizer_flags -fsanitize=thread)
elseif(OSTREL_SANITIZER)
    message(FATAL_ERROR "OSTREL_SANITIZER must be address or thread, not '${OSTREL_SANITIZER}'")
endif()

if(ostrel_sanitizer_flags)
    message(STATUS "Sanitizer flags for our code and the framework modules named below: ${ostrel_sanitizer_flags}")
    add_compile_options(${ostrel_sanitizer_flags} ${ostrel_coverage_flags} -fno-omit-frame-pointer)
    add_link_options(${ostrel_sanitizer_flags})
endif()

# The framework's modules are compiled with the sanitizer only where it can
# see something of ours: instrumented, the graphics, window and plug-in
# hosting modules took most of an hour to build on two cores. The address
# and fuzzing builds instrument juce_core (the XML reader) and
# juce_data_structures (the value tree), through which a state passes; the
# thread build adds the modules whose code runs on both sides of the
# concurrency test (parameters, events, buffers), since a race is only seen
# when both of its sides are instrumented. All of our own code is.
function(ostrel_leave_framework_uninstrumented target)
    if(OSTREL_SANITIZER STREQUAL "thread")
        set(instrumented juce_core juce_data_structures juce_events juce_audio_basics juce_audio_processors juce_dsp)
    elseif(ostrel_sanitizer_flags)
        set(instrumented juce_core juce_data_structures)
    else()
        return()
    endif()

    list(JOIN instrumented "|" pattern)
    file(GLOB module_sources "${JUCE_MODULES_DIR}/*/*.cpp")
    list(FILTER module_sources EXCLUDE REGEX "/(${pattern})/[^/]*$")
    get_target_property(target_dir ${target} SOURCE_DIR)
    set(plain -fno-sanitize=all)
    if(ostrel_coverage_flags)
        list(APPEND plain -Wno-unused-command-line-argument) # the coverage ignore list, unused there
    endif()
    set_source_files_properties(${module_sources} DIRECTORY "${target_dir}" PROPERTIES COMPILE_OPTIONS "${plain}")
endfunction()
