# NMEA sentences from the GPS receiver (GGA, RMC from any talker).
delva_add_fuzzer(NAME nmea
  SOURCES targets/nmea.cpp
  LIBS positioning
  SEEDS ${DELVA_FUZZ_TESTDATA}/gps/nmea-rtk.log
        ${DELVA_FUZZ_TESTDATA}/gps/gp-320fw-2019-04-07-coldboot.log
        ${DELVA_FUZZ_TESTDATA}/gps/rx210.log
  DICT dict/nmea.dict
  MAX_LEN 16384)
