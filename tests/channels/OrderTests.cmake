delva_add_test(NAME channels_order_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelOrderTableTest.cpp
  LIBS channels)
if(TARGET channels_ui)
  delva_add_test(NAME channels_order_ui_tests QT
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelOrderUiTest.cpp
    LIBS channels_ui)
endif()
