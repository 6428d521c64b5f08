# delva_add_test(NAME name SOURCES ... LIBS ... [QT] [LABELS ...] [TIMEOUT s])
# QT: the run is wrapped in a QApplication (offscreen platform).
# One GoogleTest executable; every test runs with HOME and the XDG folders in a
# fresh temporary folder (see tests/common/TestMain.cpp) and with Qt offscreen.
function(delva_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE delva_test_main_qt ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE delva_test_main ${T_LIBS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS}")
endfunction()
