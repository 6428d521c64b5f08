# The local coordinate centre file "gps_local.csc".
delva_add_fuzzer(NAME gps_local
  SOURCES targets/gps_local.cpp
  LIBS positioning fuzz_support
  MAX_LEN 8192)
