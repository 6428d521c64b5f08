# .rad header of a stored profile.
delva_add_fuzzer(NAME rad_header
  SOURCES targets/rad_header.cpp
  LIBS storage fuzz_support
  DICT dict/rad_header.dict
  MAX_LEN 8192)
