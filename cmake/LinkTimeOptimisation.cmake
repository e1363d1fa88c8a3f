# Inlining across our own source files at link time. A block passes through a
# dozen small functions in as many files (format entry, processor, signal
# path, stages), and their calls, spills and reloads are a good part of what
# a short block costs. Only our files carry the compiler's intermediate code:
# the framework's would make every link take minutes for nothing on the audio
# path. Our objects keep ordinary code as well, so any link or archiver that
# does not take part still works. Release builds with GCC only: the
# sanitizer and fuzzing builds stay as they were.
function(ostrel_optimise_across_files)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
        return()
    endif()

    foreach(target IN LISTS ARGN)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "^source/")
        set_property(SOURCE ${sources} TARGET_DIRECTORY ${target}
                     APPEND PROPERTY COMPILE_OPTIONS -flto=auto -ffat-lto-objects)
    endforeach()

    # Everything that links the shared code: the plug-in formats, the
    # programs, the tests and the benchmarks run the code as shipped.
    target_link_options(OstrelCompressor INTERFACE -flto=auto)
endfunction()
