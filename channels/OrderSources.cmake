# Channel order half of the channel configuration: the order table, its .cfb file,
# validation into the slot map and the channel names.
list(APPEND CHANNELS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ChannelOrderTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelOrderEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelSlots.cpp)
list(APPEND CHANNELS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ui/CChannelOrder.h
  ${CMAKE_CURRENT_LIST_DIR}/ui/CChannelOrder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/CChannelTree.h
  ${CMAKE_CURRENT_LIST_DIR}/ui/CChannelTree.cpp)
