# Trimble TSIP packets from the GPS receiver.
delva_add_fuzzer(NAME tsip
  SOURCES targets/tsip.cpp
  LIBS positioning
  SEEDS ${DELVA_FUZZ_TESTDATA}/gps/trimble-lassen_iq-playacar.log
        ${DELVA_FUZZ_TESTDATA}/gps/trimble-smtx.log
  DICT dict/tsip.dict
  MAX_LEN 16384)
