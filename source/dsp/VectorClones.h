#pragma once

// The per-sample loops that spend most of the time in polynomials are built
// twice, for plain SSE2 and for AVX2, and the loader picks the one the
// processor runs, so one binary still runs on every x86-64 machine. AVX2 is
// asked for without FMA: each lane does the same operations in the same
// order, so both versions give the same results bit for bit. The attribute
// goes on the declaration and on the definition.
//
// Not under ThreadSanitizer: the loader runs the chooser before the
// sanitizer's runtime is set up, and the chooser is instrumented too.
#if defined(__SANITIZE_THREAD__)
 #define OSTREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define OSTREL_THREAD_SANITIZER 1
 #endif
#endif

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && ! OSTREL_EXACT_MATH \
    && ! OSTREL_THREAD_SANITIZER
 #define OSTREL_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define OSTREL_VECTOR_CLONES
#endif
