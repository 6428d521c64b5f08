# .cfa firing tables.
delva_add_fuzzer(NAME cfa
  SOURCES targets/cfa.cpp
  LIBS channels fuzz_support
  SEEDS ${DELVA_FUZZ_DEFAULTS}/channels.cfa ${DELVA_FUZZ_DEFAULTS}/channels_27_channels.cfa
  DICT dict/cfa.dict
  MAX_LEN 16384)
