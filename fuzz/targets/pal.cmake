# .pal palette files of the palette manager.
delva_add_fuzzer(NAME pal
  SOURCES targets/pal.cpp
  LIBS display fuzz_support
  SEEDS ${DELVA_FUZZ_DEFAULTS}/VidArazede.pal ${DELVA_FUZZ_DEFAULTS}/VeryGood.pal
  MAX_LEN 1024)
