# cmake -DBINARY=<program> -P CheckNoTestCode.cmake
# Fails when the program's symbols name a test double or the test framework, or when
# the symbols cannot be read (the main window must be among them).
execute_process(COMMAND nm -C ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm -C ${BINARY} failed (${result})")
endif()
if(NOT symbols MATCHES "frmMain::")
  message(FATAL_ERROR "No frmMain symbol in ${BINARY}: the check reads nothing")
endif()
# The classes and namespaces of tests/support and of GoogleTest.
set(test_code
  "RecordingHtmlView" "HtmlViewDocumentModel" "FakeHistoryHost" "RecordingQueue"
  "RecordingIncomingSink" "MinimalFilePeer" "ThreadedFilePeer"
  "networktest::" "messagingtest::" "contacttest::" "historytest::" "testsupport::"
  "testing::")
set(found)
foreach(name IN LISTS test_code)
  string(FIND "${symbols}" "${name}" at)
  if(NOT at EQUAL -1)
    list(APPEND found ${name})
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${BINARY} holds test code: ${found}")
endif()
message(STATUS "No test code in ${BINARY}")
