/*
 * The function plug-in interface "fpi_1.0", as both sides see it.
 *
 * A host loads the plug-in library and looks up each entry point by its
 * undecorated name; the typedefs below are the pointer types it casts the
 * looked-up addresses to. Every entry point uses the platform's default C
 * calling convention (the caller removes the arguments) and passes only
 * integers, pointers and a one-byte boolean. Texts are NUL-terminated 8-bit
 * strings owned by the library; the byte 0xEC is the micro sign of the
 * host's display character set.
 *
 * This header is plain C as well as C++.
 */
#ifndef FPI_INTERFACE_H
#define FPI_INTERFACE_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#if defined(_WIN32)
#define FPI_CALL __cdecl
#else
#define FPI_CALL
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
 * FPI_GetParamLabel. The texts stay valid while the library is loaded.
 * Pure; safe from any thread.
 */
FPI_EXPORT const char* FPI_CALL FPI_GetFunctionInfo(int32_t index);

/* Always true: the function is always available. Pure; safe from any thread. */
FPI_EXPORT bool FPI_CALL FPI_IsEnable(void);

/* The parameter label: the constant empty text. Pure; safe from any thread. */
FPI_EXPORT const char* FPI_CALL FPI_GetParamLabel(void);

/*
 * Computes mean, sample standard deviation and peak-to-peak span of the
 * samples [first, last) and writes them to out[0..2]; returns out + 3.
 * A null or reversed range is an empty run (0, 0, 0). A null `out` writes
 * nothing and returns a null pointer. `reserved` is never read.
 * Touches no shared state; calls on different buffers may run concurrently.
 */
FPI_EXPORT double* FPI_CALL FPI_Execute(const double* first, const double* last, int32_t reserved,
                                         double* out);

/*
 * Renders the three values [first, last) (normally the buffer FPI_Execute
 * filled and the pointer it returned) as the report text: three lines,
 * "Mean: ", "SDev: " and "PtoP: ", each followed by the value in engineering
 * notation with an SI prefix and a line feed. Any other number of values, a
 * null or a reversed range gives the empty text.
 * The text lives in a library-owned buffer that the next call overwrites and
 * that the unload frees: copy it to keep it. Calls must not overlap.
 */
FPI_EXPORT const char* FPI_CALL FPI_FormatText(const double* first, const double* last);

#ifdef __cplusplus
}
#endif

#endif /* FPI_INTERFACE_H */
