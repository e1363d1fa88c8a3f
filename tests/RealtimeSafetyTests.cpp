/*
 * Counts heap calls made while the plugin processes audio and fails if there are any. The replaced
 * allocation functions report to shared counters through note(), and countHeapActivity() resets
 * those, arms the calling thread, runs a piece of work and returns the totals. One test first
 * shows that the hooks notice known allocations; the other sends a list of scenarios through a
 * single processor. Those run in order, each starting from the state and settings the one before
 * left behind.
 */
#include "SignalPathTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

//==============================================================================
// Heap hooks for the whole of this test program, which is built on its own.
// They count only on a thread that has armed them, so the framework's other
// threads are unaffected. The C library functions are wrapped too, because
// the framework's own containers (AudioBuffer, HeapBlock) allocate with
// malloc, not new.
namespace
{
// Read inside malloc itself, so it has to be a plain constant-initialised flag; one that needed
// construction could call back into the allocator.
thread_local bool countingThisThread = false;

struct HeapCounts
{
    // The layers overlap: a plain new also reaches the wrapped malloc and counts once in each, as
    // a delete does with free.
    int news = 0, deletes = 0, mallocs = 0, frees = 0;
};

std::atomic<int> newCalls { 0 }, deleteCalls { 0 }, mallocCalls { 0 }, freeCalls { 0 };

void note (std::atomic<int>& counter) noexcept
{
    // Relaxed order is enough because the armed thread both adds to the counters and reads them
    // afterwards.
    if (countingThisThread)
        counter.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    note (newCalls);

    // malloc may return null for zero bytes, but operator new must return a valid pointer, so an
    // empty request asks for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    note (newCalls);
    void* p = nullptr;

    // posix_memalign refuses alignments smaller than a pointer, so a request for 4 is raised to 8
    // on a 64-bit system. It reports failure by its return value.
    if (posix_memalign (&p, juce::jmax ((std::size_t) alignment, sizeof (void*)), size == 0 ? 1 : size) == 0)
        return p;

    throw std::bad_alloc();
}

// Deleting null does nothing and isn't counted. Memory from either allocation path above may be
// handed to free().
void release (void* p) noexcept
{
    if (p != nullptr)
        note (deleteCalls);

    std::free (p);
}
} // namespace

extern "C"
{
// The entry points of glibc beneath the public names. The wrappers must call these, as calling
// malloc from within malloc would recurse without end.
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void __libc_free (void*) noexcept;

void* malloc (std::size_t size) noexcept
{
    note (mallocCalls);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    note (mallocCalls);
    return __libc_calloc (count, size);
}

// Counted on each call, even if the block could be resized in place, since the caller can't rely
// on that.
void* realloc (void* p, std::size_t size) noexcept
{
    note (mallocCalls);
    return __libc_realloc (p, size);
}

void free (void* p) noexcept
{
    if (p != nullptr)
        note (freeCalls);

    __libc_free (p);
}
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms must report failure as null, so the exception ends here.
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
// Size and alignment are ignored because free() needs only the pointer.
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }

namespace
{
using namespace ostrel::test;

// Calls must not be nested: the inner one would zero the outer one's counts and leave the thread
// disarmed for the rest of its work.
template <typename Fn>
HeapCounts countHeapActivity (Fn&& fn)
{
    newCalls = deleteCalls = mallocCalls = freeCalls = 0;
    countingThisThread = true;
    fn();
    countingThisThread = false;
    return { newCalls.load(), deleteCalls.load(), mallocCalls.load(), freeCalls.load() };
}

// Builds strings and so may allocate itself; call it only once counting has stopped.
std::string describe (const HeapCounts& c)
{
    return "new " + std::to_string (c.news) + ", delete " + std::to_string (c.deletes) + ", malloc "
           + std::to_string (c.mallocs) + ", free " + std::to_string (c.frees);
}

bool isQuiet (const HeapCounts& c)
{
    return c.news == 0 && c.deletes == 0 && c.mallocs == 0 && c.frees == 0;
}

void* volatile escape = nullptr; // keeps the self-checks' allocations from being optimised away

//==============================================================================
// The hooks must see what they are meant to catch, or a quiet count proves nothing.
TEST (HeapCounter, SeesNewDeleteMallocAndAGrowingAudioBuffer)
{
    // Two of each at least: one for the vector object and one for its 1000 floats.
    const auto viaNew = countHeapActivity ([]
    {
        auto* vector = new std::vector<float> (1000);
        escape = vector->data();
        delete vector;
    });
    EXPECT_GE (viaNew.news, 2) << describe (viaNew);
    EXPECT_GE (viaNew.deletes, 2) << describe (viaNew);
    EXPECT_GE (viaNew.mallocs, 2) << describe (viaNew);

    juce::AudioBuffer<float> buffer (2, 512);
    // The last argument lets the buffer keep its memory where it can, but 4096 samples don't fit
    // in room for 512, so it has to allocate anew.
    const auto grown = countHeapActivity ([&] { buffer.setSize (2, 4096, false, false, true); });
    EXPECT_GE (grown.mallocs, 1) << describe (grown);
    EXPECT_GE (grown.frees, 1) << describe (grown);

    const auto prepared = countHeapActivity ([] { OstrelCompressorAudioProcessor().prepareToPlay (48000.0, 512); });
    EXPECT_GT (prepared.mallocs, 10) << describe (prepared);
}

//==============================================================================
struct Scenario
{
    const char* name;
    // The block length may differ from the prepared 512, and calls is the number of such blocks in
    // a row.
    int channels, samples, calls;
    ParameterSettings settings;
};

TEST (RealtimeSafety, ProcessBlockNeverTouchesTheHeap)
{
    // The order matters. An empty settings list keeps what earlier rows set, so "odd short blocks"
    // still runs with the heavy settings, and "bypass fading out" needs the bypass switched on by
    // the row before it.
    const Scenario scenarios[] {
        { "first blocks after preparation, defaults", 2, 512, 4, {} },
        { "heavy stereo", 2, 512, 200,
          { { "threshold", -30.0f }, { "ratio", 8.0f }, { "mojo", 100.0f }, { "mix", 100.0f }, { "autogain", 1.0f } } },
        { "odd short blocks", 2, 37, 50, {} },
        { "single samples", 2, 1, 50, {} },
        { "block four times the prepared size", 2, 2048, 20, {} },
        { "mono", 1, 512, 50, {} },
        { "four channels", 4, 512, 50, {} },
        { "stereo again after mono", 2, 512, 10, {} },
        { "bypass fading in", 2, 512, 20, { { "bypass", 1.0f } } },
        { "bypass fading out, half mix, gains, manual release", 2, 512, 20,
          { { "bypass", 0.0f }, { "mix", 50.0f }, { "input", 12.0f }, { "output", -12.0f }, { "autorelease", 0.0f } } },
        { "threshold moved, make-up corrected", 2, 512, 5, { { "threshold", -12.0f }, { "ratio", 3.0f } } },
        { "mojo switched off", 2, 512, 10, { { "mojoon", 0.0f } } },
        { "empty block", 2, 0, 5, {} },
    };

    auto processor = std::make_unique<OstrelCompressorAudioProcessor>();
    processor->setMojoSeed (3);
    // Prepared just once, for 512 samples, so the later changes of channel count and the
    // 2048-sample blocks must be handled without another preparation.
    processor->prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    // Runs on across blocks and scenarios to keep the sines continuous: the first scenario uses 4
    // x 512 samples, so the second starts at 2048.
    long long position = 0;

    for (const auto& scenario : scenarios)
    {
        // Setting parameters and creating the buffer may allocate, so both happen before counting
        // starts.
        setParameters (*processor, scenario.settings);
        juce::AudioBuffer<float> audio (scenario.channels, scenario.samples);

        const auto counts = countHeapActivity ([&]
        {
            for (int call = 0; call < scenario.calls; ++call)
            {
                // Refilled before each call because processBlock() overwrites the buffer with its
                // output. Channels differ in pitch, from 180 Hz on the first to 300 Hz on the
                // fourth.
                for (int ch = 0; ch < scenario.channels; ++ch)
                    for (int i = 0; i < scenario.samples; ++i)
                        audio.setSample (ch, i, sineSample (position + i, 0.8f, 180.0 + 40.0 * ch, 48000.0));

                position += scenario.samples;
                processor->processBlock (audio, midi);
            }
        });

        EXPECT_TRUE (isQuiet (counts)) << scenario.name << ": " << describe (counts);
    }

    // A quiet heap would prove little had the compressor sat idle, so some gain reduction must be
    // showing at the end.
    EXPECT_GT (processor->gainReductionDb.load(), 0.0f) << "the scenarios compressed something";
}
} // namespace
