# DN 50 with a display, otherwise healthy, with the fault wrong_echo.
# Memory of a meter in service: serial number 20240117, made 09.01.2024, weight coefficient
# 98765, pulse weight index 25, 98765432 volume units, 876.5 operating hours.
settings[0]=0x87
settings[1]=0x00
settings[2]=0x01
settings[3]=0x81
settings[4]=0xCD
settings[11]=0
settings[17]=8
settings[24]=0x01
settings[25]=0x34
settings[26]=0xD6
settings[27]=0xF5
settings[29]=24
settings[30]=1
settings[31]=9
settings[35]=25
counter[50]=9
counter[124]=0xF8
counter[125]=0xBF
counter[126]=0x85
counter[127]=0x00
counter[164]=0x3D
counter[165]=0x22
counter[166]=0x00
fault=wrong_echo
seed=3
