# A key the meter does not know: a usage error naming line 3.
settings[0]=0x87
speed=3
