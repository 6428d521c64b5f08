# Feature codes and the raw feature files.
delva_add_fuzzer(NAME fcodes
  SOURCES targets/fcodes.cpp
  LIBS positioning fuzz_support
  SEEDS ${DELVA_FUZZ_DEFAULTS}/FCODES.TXT
  DICT dict/fcodes.dict
  MAX_LEN 16384)
