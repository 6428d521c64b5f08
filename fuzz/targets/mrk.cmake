# .mrk marker files.
delva_add_fuzzer(NAME mrk
  SOURCES targets/mrk.cpp
  LIBS storage fuzz_support
  MAX_LEN 4096)
