# Combined .rad of the export for the slicing program, and the export of a
# profile whose header it is.
delva_add_fuzzer(NAME combined_header
  SOURCES targets/combined_header.cpp
  LIBS storage fuzz_support
  DICT dict/combined_header.dict
  MAX_LEN 8192)
