delva_add_test(NAME channels_order_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelOrderTableTest.cpp
  LIBS channels)
