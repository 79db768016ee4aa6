# cmake -DBINARY=<program> -P CheckLinkedLibraries.cmake
# Fails when the program loads a Qt widget module (directly or through another
# library), or when the list cannot be read (QtCore must be on it).
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${BINARY} failed (${result})")
endif()
if(NOT libraries MATCHES "libQt6Core\\.so")
  message(FATAL_ERROR "QtCore not among the libraries of ${BINARY}: the check reads nothing\n${libraries}")
endif()
string(REGEX MATCHALL "libQt6[A-Za-z]*Widgets[^ ]*" widgets "${libraries}")
if(widgets)
  message(FATAL_ERROR "${BINARY} loads ${widgets}: the core, network and history libraries must link no widget module\n${libraries}")
endif()
message(STATUS "No widget module among the libraries of ${BINARY}")
