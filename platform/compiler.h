#pragma once
// Compiler hints, spelt once for every compiler the library is built with.

#if defined(__GNUC__) || defined(__clang__)
#define KEL_ALWAYS_INLINE inline __attribute__((always_inline))
#define KEL_NOINLINE __attribute__((noinline))
// Neither inlined nor specialised for constant arguments: its callers all get its run-time result.
#if defined(__clang__)
#define KEL_OPAQUE __attribute__((noinline))
#else
#define KEL_OPAQUE __attribute__((noipa))
#endif
#define KEL_LIKELY(x) __builtin_expect(!!(x), 1)
#define KEL_UNLIKELY(x) __builtin_expect(!!(x), 0)
// A printf-style function: `fmt` is the position of the format, `args` of the first argument.
#define KEL_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
// A function the loader runs when the library is unloaded, before its static objects go.
#define KEL_HAS_UNLOAD_HOOK 1
#define KEL_UNLOAD_HOOK __attribute__((destructor))
// One that runs after the static objects are destroyed: the last code of the library to run.
#define KEL_LAST_UNLOAD_HOOK __attribute__((destructor(101)))
// One that runs after the static objects too, but before the last one: for cleanup that may still
// need what the last one frees.
#define KEL_LATE_UNLOAD_HOOK __attribute__((destructor(102)))
#elif defined(_MSC_VER)
#define KEL_ALWAYS_INLINE __forceinline
#define KEL_NOINLINE __declspec(noinline)
#define KEL_OPAQUE __declspec(noinline)
#define KEL_LIKELY(x) (x)
#define KEL_UNLIKELY(x) (x)
#define KEL_PRINTF_FORMAT(fmt, args)
#else
#define KEL_ALWAYS_INLINE inline
#define KEL_NOINLINE
#define KEL_OPAQUE
#define KEL_LIKELY(x) (x)
#define KEL_UNLIKELY(x) (x)
#define KEL_PRINTF_FORMAT(fmt, args)
#endif
