/* The interface header must serve a host written in plain C: this file only
   builds if it does, and the program checks the layout a host relies on. */
#include "fpi_interface.h"

#include <stddef.h>

int main(void) {
  FPI_GetFunctionInfoFn get_function_info = NULL;
  FPI_IsEnableFn is_enable = NULL;
  FPI_GetParamLabelFn get_param_label = NULL;
  FPI_ExecuteFn execute = NULL;
  FPI_FormatTextFn format_text = NULL;
  (void)get_function_info;
  (void)is_enable;
  (void)get_param_label;
  (void)execute;
  (void)format_text;
  /* A one-byte boolean and a three-value record. */
  return (sizeof(bool) == 1 && FPI_RECORD_SIZE == 3 && FPI_RECORD_PTOP == 2) ? 0 : 1;
}
