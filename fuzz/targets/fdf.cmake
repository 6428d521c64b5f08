# .fdf filter definition files.
delva_add_fuzzer(NAME fdf
  SOURCES targets/fdf.cpp
  LIBS filters_static fuzz_support
  DICT dict/fdf.dict
  MAX_LEN 8192)
