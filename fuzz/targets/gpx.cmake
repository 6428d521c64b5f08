# GPX 1.1 import for the map, and the map's ".cor" swath-track reader.
delva_add_fuzzer(NAME gpx
  SOURCES targets/gpx.cpp
  LIBS map fuzz_support
  SEEDS ${DELVA_FUZZ_TESTDATA}/gpx
  DICT dict/gpx.dict
  MAX_LEN 16384)
