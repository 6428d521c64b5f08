delva_add_test(NAME channels_sequence_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CSequenceTablesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CChannelDlgLogicTest.cpp
  LIBS channels)
if(TARGET channels_ui)
  delva_add_test(NAME channels_sequence_ui_tests QT
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CChannelDlgTest.cpp
    LIBS channels_ui)
endif()
