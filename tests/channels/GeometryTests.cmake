delva_add_test(NAME channels_geometry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArrayGeometryTest.cpp
  LIBS channels)
