# eeprom.dat parameter file.
delva_add_fuzzer(NAME eeprom
  SOURCES targets/eeprom.cpp
  LIBS core fuzz_support
  SEEDS ${DELVA_FUZZ_DEFAULTS}/eeprom.dat
  MAX_LEN 4096)
