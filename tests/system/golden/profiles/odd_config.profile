# Diameter code 13 (shown as "---"), a display and the RS485 interface; no production date;
# a volume count that passes 2^32; a zero-time correction of -5 units already in the meter.
settings[0]=0xAD
settings[1]=0xFF
settings[2]=0xFF
settings[3]=0xFF
settings[4]=0xFF
settings[11]=133
settings[17]=4
settings[24]=0xFF
settings[25]=0xFF
settings[26]=0xFF
settings[27]=0xFE
settings[29]=0xFF
settings[35]=100
counter[50]=255
counter[124]=0xFF
counter[125]=0xFF
counter[126]=0xFF
counter[127]=0xFF
counter[164]=0xFF
counter[165]=0xFF
counter[166]=0xFF
zero_offset=-5
