# Position files: binary .cpss and the older text .pss (converted when opened).
delva_add_fuzzer(NAME cpss
  SOURCES targets/positions.cpp
  LIBS storage fuzz_support
  MAX_LEN 8192)

delva_add_fuzzer(NAME pss
  SOURCES targets/positions.cpp
  LIBS storage fuzz_support
  DICT dict/pss.dict
  MAX_LEN 8192)
target_compile_definitions(fuzz_pss PRIVATE DELVA_FUZZ_LEGACY_PSS)
