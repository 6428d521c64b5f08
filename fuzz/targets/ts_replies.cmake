# Total-station replies (Geodimeter labels, Leica GGA, Topcon "Ei " lines).
delva_add_fuzzer(NAME ts_replies
  SOURCES targets/ts_replies.cpp
  LIBS positioning fuzz_support
  DICT dict/ts_replies.dict
  MAX_LEN 4096)
