# .cfb channel order.
delva_add_fuzzer(NAME cfb
  SOURCES targets/cfb.cpp
  LIBS channels fuzz_support
  SEEDS ${DELVA_FUZZ_DEFAULTS}/ch_order.cfb ${DELVA_FUZZ_DEFAULTS}/ch_order_27_channels.cfb
  DICT dict/cfb.dict
  MAX_LEN 16384)
