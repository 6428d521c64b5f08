# delva-gps-sim's schedule text and control-input commands.
delva_add_fuzzer(NAME gps_sim_control
  SOURCES targets/gps_sim_control.cpp
  LIBS gps_sim fuzz_support
  DICT dict/gps_sim_control.dict
  MAX_LEN 4096)
