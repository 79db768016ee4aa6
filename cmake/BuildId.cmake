# Writes the build's identity into OUTPUT_DIR: VarloBuildId.h (VARLO_BUILD_ID) and
# VarloBuildId.json (the plugin metadata of the modules). The identity is VERSION, "+"
# and the first 16 hex digits of a SHA-256 over the files listed in FILE_LIST (one path
# a line, relative to SOURCE_DIR): each path with the SHA-256 of its bytes. A file is
# rewritten only when its content changes, so an unchanged identity rebuilds nothing.
file(STRINGS "${FILE_LIST}" files)
set(listing "")
foreach(file IN LISTS files)
  file(SHA256 "${SOURCE_DIR}/${file}" digest)
  string(APPEND listing "${file} ${digest}\n")
endforeach()
string(SHA256 sources "${listing}")
string(SUBSTRING "${sources}" 0 16 sources)
set(id "${VERSION}+${sources}")
file(CONFIGURE OUTPUT "${OUTPUT_DIR}/VarloBuildId.h"
  CONTENT "#pragma once\n\n// Written by cmake/BuildId.cmake.\n#define VARLO_BUILD_ID \"${id}\"\n")
file(CONFIGURE OUTPUT "${OUTPUT_DIR}/VarloBuildId.json" CONTENT "{ \"build\": \"${id}\" }\n")
