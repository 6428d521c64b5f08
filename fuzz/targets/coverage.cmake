# Swath coverage from a profile's position file (.cpss).
delva_add_fuzzer(NAME coverage
  SOURCES targets/coverage.cpp
  LIBS map_coverage fuzz_support
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/cpss
  MAX_LEN 16384)
