# Firing tables (.cfa) and the channel configuration dialog.
list(APPEND CHANNELS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CSequence.h
  ${CMAKE_CURRENT_LIST_DIR}/CSequenceTables.h
  ${CMAKE_CURRENT_LIST_DIR}/CSequenceTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CChannelDlgLogic.h
  ${CMAKE_CURRENT_LIST_DIR}/CChannelDlgLogic.cpp)
list(APPEND CHANNELS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ui/CChannelDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/ui/CChannelDlg.cpp)
