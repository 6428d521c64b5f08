# Firing tables (.cfa) and the channel configuration dialog.
list(APPEND CHANNELS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CSequence.h
  ${CMAKE_CURRENT_LIST_DIR}/CSequenceTables.h
  ${CMAKE_CURRENT_LIST_DIR}/CSequenceTables.cpp)
