/*
 * The function plug-in interface "fpi_1.0": the contract between a host and
 * the plug-in, as both sides see it.
 *
 * A host loads the plug-in library and looks up each entry point by its
 * undecorated name; the typedefs below are the pointer types it casts the
 * looked-up addresses to. Every entry point uses the platform's default C
 * calling convention (the caller removes the arguments) and passes only
 * integers, pointers and a one-byte boolean. No entry point reports an
 * error, logs, or lets an exception out.
 *
 * Ownership: the host owns the sample array and the output buffer it passes
 * in; the plug-in only reads the one and writes three values into the other.
 * Every text returned is a NUL-terminated 8-bit string owned by the library,
 * which the host neither frees nor changes; how long each stays valid is
 * said at its entry point. The byte 0xEC in a text is the micro sign of the
 * host's display character set.
 *
 * This header is plain C (C99) as well as C++.
 */
#ifndef FPI_INTERFACE_H
#define FPI_INTERFACE_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define FPI_CALL __cdecl
#else
#define FPI_CALL
#endif

/* C++ sees what the library guarantees: no entry point throws. */
#ifdef __cplusplus
#define FPI_NOEXCEPT noexcept
#else
#define FPI_NOEXCEPT
#endif

#if !defined(FPI_BUILDING_PLUG_IN)
#define FPI_EXPORT
#elif defined(_WIN32)
#define FPI_EXPORT __declspec(dllexport)
#else
#define FPI_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Texts of the function-information table, by index. */
enum {
  FPI_INFO_INTERFACE = 0, /* "fpi_1.0" */
  FPI_INFO_NAME = 1,
  FPI_INFO_NAME_AGAIN = 2,
  FPI_INFO_VERSION = 3,
  FPI_INFO_COPYRIGHT = 4,
  FPI_INFO_CATEGORY = 5
};

/* Values in the buffer that FPI_Execute fills, in this order. */
enum { FPI_RECORD_MEAN = 0, FPI_RECORD_SDEV = 1, FPI_RECORD_PTOP = 2, FPI_RECORD_SIZE = 3 };

typedef const char*(FPI_CALL* FPI_GetFunctionInfoFn)(int32_t index);
typedef bool(FPI_CALL* FPI_IsEnableFn)(void);
typedef const char*(FPI_CALL* FPI_GetParamLabelFn)(void);
typedef double*(FPI_CALL* FPI_ExecuteFn)(const double* first, const double* last, int32_t reserved,
                                         double* out);
typedef const char*(FPI_CALL* FPI_FormatTextFn)(const double* first, const double* last);

/*
 * Returns the information text for `index` (see FPI_INFO_*); any other index,
 * negative ones included, gives the same constant empty text as
 * FPI_GetParamLabel. The texts are constant and stay valid, at the same
 * address, until the library is unloaded. Pure; safe from any thread.
 */
FPI_EXPORT const char* FPI_CALL FPI_GetFunctionInfo(int32_t index) FPI_NOEXCEPT;

/* Always true (the byte 1): the function is always available. Pure; safe
 * from any thread. */
FPI_EXPORT bool FPI_CALL FPI_IsEnable(void) FPI_NOEXCEPT;

/* The parameter label: the constant empty text, valid until the library is
 * unloaded. Pure; safe from any thread. */
FPI_EXPORT const char* FPI_CALL FPI_GetParamLabel(void) FPI_NOEXCEPT;

/*
 * Computes mean, sample standard deviation and peak-to-peak span of the
 * samples [first, last) and writes them to out[0..2]; returns out + 3.
 * A null or reversed range is an empty run (0, 0, 0). A null `out` writes
 * nothing and returns a null pointer. `reserved` is never read.
 * Touches no shared state; calls on different buffers may run concurrently.
 */
FPI_EXPORT double* FPI_CALL FPI_Execute(const double* first, const double* last, int32_t reserved,
                                        double* out) FPI_NOEXCEPT;

/*
 * Renders the three values [first, last) (normally the buffer FPI_Execute
 * filled and the pointer it returned) as the report text: three lines,
 * "Mean: ", "SDev: " and "PtoP: ", each followed by the value in engineering
 * notation with an SI prefix and a line feed. Any other number of values, a
 * null or a reversed range gives the empty text.
 * When memory runs out the result is the constant empty text.
 * The text lives in a library-owned buffer: it stays valid, and unchanged,
 * until the next call of FPI_FormatText or until the library is unloaded,
 * whichever comes first. Copy it to keep it; never free it. Calls must not
 * overlap (the buffer is shared and unguarded); the other entry points may
 * run at the same time.
 */
FPI_EXPORT const char* FPI_CALL FPI_FormatText(const double* first,
                                               const double* last) FPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* FPI_INTERFACE_H */
