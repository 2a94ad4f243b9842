# Only the configuration byte set (all other memory reads 0): zero-time error +1.17 ns and a
# clock 5 s slow per interval.
settings[0]=0x87
zero_offset=3
counter_period=365
