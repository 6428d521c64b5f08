# Array geometry: channel midpoints and the antenna offset.
list(APPEND CHANNELS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ArrayGeometry.h
  ${CMAKE_CURRENT_LIST_DIR}/ArrayGeometry.cpp)
