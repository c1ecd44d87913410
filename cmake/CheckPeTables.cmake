cmake_minimum_required(VERSION 3.21)

# Checks a Windows program or DLL through `objdump -p`: it must export
# exactly the names of EXPORTS (a comma-separated list; empty for a program)
# and import only from the DLLs of ALLOWED_IMPORTS, which every Windows
# machine has. A DLL of the toolchain's runtime (libgcc, libstdc++,
# winpthread) among the imports means a user's machine may lack it.
#   cmake -DOBJDUMP=... -DFILE=... -DEXPORTS=a,b -DALLOWED_IMPORTS=x.dll,y.dll -P CheckPeTables.cmake
foreach(variable OBJDUMP FILE ALLOWED_IMPORTS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CheckPeTables: ${variable} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${FILE}
                OUTPUT_VARIABLE headers ERROR_VARIABLE problem RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump -p ${FILE} failed: ${problem}")
endif()

# "\tDLL Name: KERNEL32.dll" for each imported DLL.
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${headers}")
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "DLL Name: ([^\n]+)" "\\1" name "${line}")
  list(APPEND imports "${name}")
endforeach()

# The names after "[Ordinal/Name Pointer] Table", one "\t[   0] NAME" a line.
set(exports "")
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" table_start)
if(NOT table_start EQUAL -1)
  string(SUBSTRING "${headers}" ${table_start} -1 table)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" export_lines "${table}")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "\n\t\\[ *[0-9]+\\] ([^\n]+)" "\\1" name "${line}")
    list(APPEND exports "${name}")
  endforeach()
endif()

string(REPLACE "," ";" expected_exports "${EXPORTS}")
list(SORT expected_exports)
list(SORT exports)
string(TOLOWER "${ALLOWED_IMPORTS}" allowed)
string(REPLACE "," ";" allowed "${allowed}")

set(failures "")
if(NOT exports STREQUAL expected_exports)
  string(APPEND failures "exports are [${exports}], expected [${expected_exports}]\n")
endif()
if(imports STREQUAL "")
  string(APPEND failures "no imports found: not a PE file objdump could read?\n")
endif()
foreach(name IN LISTS imports)
  string(TOLOWER "${name}" lower_name)
  if(NOT lower_name IN_LIST allowed)
    string(APPEND failures "imports ${name}, which is not a system DLL\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${FILE}:\n${failures}")
endif()
message(STATUS "${FILE}: exports [${exports}], imports [${imports}]")
