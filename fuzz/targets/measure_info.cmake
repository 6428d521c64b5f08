# MeasureInfoLoad (a .rad header read by the filter library).
delva_add_fuzzer(NAME measure_info
  SOURCES targets/measure_info.cpp
  LIBS filters_static fuzz_support
  DICT dict/measure_info.dict
  MAX_LEN 8192)
