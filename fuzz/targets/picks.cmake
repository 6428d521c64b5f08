# PROFILE.picks.csv, the picks of a profile.
delva_add_fuzzer(NAME picks
  SOURCES targets/picks.cpp
  LIBS storage fuzz_support
  DICT dict/picks.dict
  MAX_LEN 65536)
