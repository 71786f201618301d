# Configures the scratch project beside this file once per case and checks that the layer check lets a
# downward link through and stops the others with a message that names the link; likewise the companion
# programs' check. Prints nothing when all is well. cmake -DWORK_DIR=<scratch folder> -P run.cmake
cmake_minimum_required(VERSION 3.25)
set(cases
  "downward|layer check passed"
  "upward|low \\(lower\\) links high \\(upper\\), which is not below it"
  "upward_public|low \\(lower\\) links high \\(upper\\), which is not below it"
  "same_layer_later|low_sdk \\(lower\\) links low \\(lower\\), which is not below it"
  "unplaced|stray has no layer"
  "companion_direct|tool links high"
  "companion_indirect|tool reaches low_sdk through low"
  "companion_part|tool reaches high through tool_core"
  "companion_file|tool links the built file .*libsomething.so")
set(failures)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 case)
  list(GET entry 1 expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK_DIR}/${case} -DCASE=${case}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(case STREQUAL "downward")
    if(NOT out MATCHES "${expected}" OR NOT out MATCHES "companion check passed")
      string(APPEND failures "\n${case}: the check stopped a downward link:\n${out}")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "\n${case}: the configure step passed")
  elseif(NOT out MATCHES "${expected}")
    string(APPEND failures "\n${case}: the message does not name the link:\n${out}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Layer check:${failures}")
endif()
