# Inlining across our own source files at link time. A block passes through a
# dozen small functions in as many files (format entry, processor, signal
# path, stages), and their calls, spills and reloads are a good part of what
# a short block costs. Only our files carry the compiler's intermediate code:
# the framework's would make every link take minutes for nothing on the audio
# path. Our objects keep ordinary code as well, so any link or archiver that
# does not take part still works. Release builds with GCC only: the
# sanitizer and fuzzing builds stay as they were.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release")
    set(OSTREL_INLINE_ACROSS_FILES ON)
endif()

function(ostrel_optimise_across_files)
    if(NOT OSTREL_INLINE_ACROSS_FILES)
        return()
    endif()

    foreach(target IN LISTS ARGN)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "^source/")
        ostrel_take_part_in_inlining_across_files(${target} ${sources})
    endforeach()

    # Everything that links the shared code: the plug-in formats, the
    # programs, the tests and the benchmarks run the code as shipped.
    target_link_options(OstrelCompressor INTERFACE -flto=auto)
endfunction()

# Further sources of a target whose functions build our code into their own,
# as the signal path's versions do (the stage benchmarks).
function(ostrel_take_part_in_inlining_across_files target)
    if(OSTREL_INLINE_ACROSS_FILES)
        set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target}
                     APPEND PROPERTY COMPILE_OPTIONS -flto=auto -ffat-lto-objects)
    endif()
endfunction()
