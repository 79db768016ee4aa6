# Writes into OUTPUT_DIR what the program and the modules it loads from its folder agree
# on: VarloModuleInterface.h, the interface digest of each module as the program expects
# it, and the plugin metadata of each module, VarloBrowserModule.json and
# VarloSoundModule.json, which carry the digest of the interface the module was built
# against and the release it came with (RELEASE).
#
# FILE_LIST names each module's interface files, one "<module> <path>" a line (path
# relative to SOURCE_DIR). A digest is the first 16 hex digits of a SHA-256 over those
# files, each with its comments taken out and its runs of blanks made one: what the
# compiler reads, not the prose around it. A file is rewritten only when its content
# changes, so an unchanged interface rebuilds nothing.
file(STRINGS "${FILE_LIST}" lines)
set(listing_browser "")
set(listing_sound "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([a-z]+) (.+)$" matched "${line}")
  if(NOT matched)
    continue()
  endif()
  set(module "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  file(READ "${SOURCE_DIR}/${path}" text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
  string(REGEX REPLACE "//[^\n]*" " " text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  string(APPEND listing_${module} "${path}\n${text}\n")
endforeach()
foreach(module browser sound)
  string(SHA256 digest "${listing_${module}}")
  string(SUBSTRING "${digest}" 0 16 interface_${module})
endforeach()

file(CONFIGURE OUTPUT "${OUTPUT_DIR}/VarloModuleInterface.h"
  CONTENT "#pragma once\n\n// Written by cmake/ModuleInterface.cmake.\n#define VARLO_BROWSER_MODULE_INTERFACE \"${interface_browser}\"\n#define VARLO_SOUND_MODULE_INTERFACE \"${interface_sound}\"\n")
file(CONFIGURE OUTPUT "${OUTPUT_DIR}/VarloBrowserModule.json"
  CONTENT "{ \"release\": \"${RELEASE}\", \"interface\": \"${interface_browser}\" }\n")
file(CONFIGURE OUTPUT "${OUTPUT_DIR}/VarloSoundModule.json"
  CONTENT "{ \"release\": \"${RELEASE}\", \"interface\": \"${interface_sound}\" }\n")
