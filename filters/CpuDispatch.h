#pragma once
// Hot loops built twice, for AVX2 and for the x86-64 baseline, with the
// version picked once at the first call. Not by target_clones: its ifunc
// resolvers run while the loader relocates libfilters.so, before a sanitizer
// runtime is up, and crash every program that loads the library under TSan.
//
// The loop itself is written once as an always-inline function; inlined into
// the AVX2 wrapper it is compiled for AVX2. AVX2 alone brings no FMA, so both
// versions give the same values.
//
//   FILTERS_INLINE_BODY void AddBody(const float* a, float* b, int n) { ... }
//   FILTERS_CPU_CLONES(Add, AddBody, (const float* a, float* b, int n), (a, b, n))

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#define FILTERS_INLINE_BODY [[gnu::always_inline]] inline

namespace filters_cpu {
inline bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
} // namespace filters_cpu

#define FILTERS_CPU_CLONES(name, body, params, args)                                                          \
    [[gnu::target("avx2")]] void name##Avx2 params { body args; }                                             \
    void name##Baseline params { body args; }                                                                  \
    void name params                                                                                           \
    {                                                                                                          \
        static const auto pick = filters_cpu::HasAvx2() ? &name##Avx2 : &name##Baseline;                      \
        pick args;                                                                                             \
    }

#else

#define FILTERS_INLINE_BODY inline
#define FILTERS_CPU_CLONES(name, body, params, args)                                                          \
    void name params { body args; }

#endif
