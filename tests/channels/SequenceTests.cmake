delva_add_test(NAME channels_sequence_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CSequenceTablesTest.cpp
  LIBS channels)
