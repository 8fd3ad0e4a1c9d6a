"""The PLC table: manufacturers, buses, device types and operand rows.

The buses, the device types and the operand sequence of every device type are
fixed; the Modbus rows follow the published Modbus application protocol
(four tables of 65536 entries each, addressed from 0). Every
other index and value range below is illustrative data for this tool.

An operand row is (code, group word, Group, SimpleType, Access, FirstIndex,
LastIndex, options); options may hold "sub" (SubType), "idx" (IndexType),
"min"/"max" (value range, taken from the simple type otherwise), "zic"
(ZeroIsClosed), "fmt" (Formats), "types" (SimpleTypes), "attrs" (further
attributes written as they are, such as Read and Write).
"""

I16 = (-32768, 32767)
I32 = (-2147483648, 2147483647)
RANGES = {"Bit": (0, 1), "Uint8": (0, 255), "Uint16": (0, 65535), "Int16": I16,
          "Uint32": (0, 4294967295), "Int32": I32, "String": None, "Double": None}
FORMATS = {"Bit": "F?", "String": "F", "Double": "F"}


def row(code, word, group, simple, access, first, last, **opts):
    return dict(code=code, word=word, group=group, simple=simple, access=access,
                first=str(first), last=str(last), **opts)


def bit_in(code, last, first=0, word="Input", **o):
    return row(code, word, "Inputs", "Bit", "R", first, last, zic=1, **o)


def bit_out(code, last, first=0, word="Output", **o):
    return row(code, word, "Outputs", "Bit", "RW", first, last, **o)


def marker(code, simple, last, first=0, word="Marker", access="RW", **o):
    return row(code, word, "Markers", simple, access, first, last, **o)


EASY800 = [
    bit_in("I", 16, 1),
    bit_out("Q", 8, 1),
    bit_in("R", 16, 1, word="NetInput"),
    bit_out("S", 8, 1, word="NetOutput"),
    row("IA", "AnalogInput", "Inputs", "Uint16", "R", 1, 4, max=1023),
    row("QA", "AnalogOutput", "Outputs", "Uint16", "RW", 1, 1, max=1023),
    marker("M", "Bit", 96, 1),
    marker("MB", "Uint8", 96, 1, word="MarkerByte"),
    marker("MW", "Uint16", 96, 1, word="MarkerWord"),
    marker("MD", "Int32", 96, 1, word="MarkerDouble", types="Int32,Uint32"),
    row("Key", "Key", "Inputs", "Bit", "R", 1, 4),
    row("U", "Text", "Texts", "String", "RW", 1, 32),
]

EASY400 = [
    bit_in("I", 12, 1),
    bit_in("IK", 4, 1, word="CursorKey"),
    bit_out("Q", 8, 1),
    bit_out("QK", 4, 1, word="CursorOutput"),
    row("AI", "AnalogInput", "Inputs", "Uint16", "R", 7, 8, max=100),
    marker("M", "Bit", 16, 1),
    row("OC", "CounterCoil", "Counters", "Bit", "RW", 1, 8),
    row("IC", "CounterContact", "Counters", "Bit", "R", 1, 8),
    row("SC", "CounterSetpoint", "Counters", "Uint16", "RW", 1, 8, max=9999),
    row("OU", "TimerCoil", "Timers", "Bit", "RW", 1, 8),
    row("OT", "TimerTrigger", "Timers", "Bit", "RW", 1, 8),
    row("IT", "TimerContact", "Timers", "Bit", "R", 1, 8),
    row("ST", "TimerSetpoint", "Timers", "Uint16", "RW", 1, 8, max=9999),
    row("OA", "AnalogCoil", "Markers", "Bit", "RW", 1, 8),
    row("AW", "AnalogValue", "Markers", "Uint16", "RW", 1, 8, max=9999),
    row("D", "TextDisplay", "Markers", "Bit", "RW", 1, 16),
    row("Key", "Key", "Inputs", "Bit", "R", 1, 4),
    row("U", "Text", "Texts", "String", "RW", 1, 16),
]


def ps4(with_second_s):
    rows = [row("S", "Input", "Inputs", "Bit", "R", "0.0", "1.7", idx="Byte.Bit", zic=1)]
    if with_second_s:
        rows.append(row("S", "InputByte", "Inputs", "Uint8", "R", 0, 1, sub="Byte"))
    rows += [
        marker("F", "Bit", "14999.7", "0.0", idx="Byte.Bit"),
        marker("B", "Uint8", 14999, word="MarkerByte"),
        marker("R", "Int16", 7499, word="MarkerWord", types="Int16,Uint16"),
        marker("D", "Int32", 3749, word="MarkerDouble", types="Int32,Uint32"),
    ]
    return rows


ALPHA = [
    bit_in("I", 15, 1),
    bit_out("O", 8, 1),
    bit_in("EI", 4, 1, word="ExtensionInput"),
    bit_out("EO", 4, 1, word="ExtensionOutput"),
    row("E", "ErrorBit", "State", "Bit", "R", 1, 5),
    row("A", "AnalogOutput", "Outputs", "Int16", "RW", 1, 8),
    row("AI", "AnalogInput", "Inputs", "Uint16", "R", 1, 8, max=500),
    row("CB", "ControlBit", "Markers", "Bit", "RW", 1, 5),
    row("CW", "ControlWord", "Markers", "Uint16", "RW", 1, 5),
    marker("M", "Bit", 5, 1),
    row("K", "Key", "Inputs", "Bit", "R", 1, 8),
    row("N", "FunctionBlock", "Markers", "Int16", "RW", 1, 200),
]

# MELSEC ranges by CPU: last octal X/Y index, markers, states, registers.
FX = {
    "FX1S": dict(xy="17", m=((0, 383), (384, 511), (8000, 8255)), s=127,
                 d=((0, 255), (1000, 2499), (8000, 8255)), c=31, t=63),
    "FX1N": dict(xy="177", m=((0, 383), (384, 1535), (8000, 8255)), s=999,
                 d=((0, 7999), (1000, 7999), (8000, 8255)), c=199, t=255),
    "FX2N": dict(xy="377", m=((0, 499), (500, 3071), (8000, 8255)), s=999,
                 d=((0, 7999), (1000, 7999), (8000, 8255)), c=199, t=255),
}
REG_SUBS = (("DR", "DataRegister"), ("FR", "FileRegister"), ("SR", "SpecialRegister"))


def melsec(cpu, counters, timers):
    p = FX[cpu]
    rows = [
        row("X", "Input", "Inputs", "Bit", "R", 0, p["xy"], idx="Oct", zic=1),
        row("Y", "Output", "Outputs", "Bit", "RW", 0, p["xy"], idx="Oct"),
    ]
    for (first, last), sub, word in zip(p["m"], ("", "Latched", "Special"),
                                        ("Marker", "LatchedMarker", "SpecialMarker")):
        rows.append(marker("M", "Bit", last, first, word=word, sub=sub))
    rows.append(row("S", "State", "Markers", "Bit", "RW", 0, p["s"]))
    c = p["c"]
    for code, sub in counters:
        word, simple, access, first, last = {
            "CC": ("CounterCoil", "Bit", "RW", 0, c),
            "CN": ("CounterContact", "Bit", "R", 0, c),
            "CS": ("CounterValue", "Uint16", "RW", 0, c),
            "CD": ("CounterContact32", "Bit", "R", 200, 234),
            "CR": ("CounterReset", "Bit", "RW", 0, c),
        }[code]
        if sub == "32Bit":
            word, first, last = word + "32", 200, 234
            if code == "CS":
                simple = "Int32"
        elif sub == "HighSpeed":
            word, first, last = word + "HighSpeed", 235, 255
            if code == "CS":
                simple = "Int32"
        rows.append(row(code, word, "Counters", simple, access, first, last, sub=sub))
    t = p["t"]
    for code in timers:
        word, simple, access = {"TC": ("TimerCoil", "Bit", "RW"), "TN": ("TimerContact", "Bit", "R"),
                                "TS": ("TimerValue", "Uint16", "RW"), "TR": ("TimerReset", "Bit", "RW")}[code]
        rows.append(row(code, word, "Timers", simple, access, 0, t))
    for code, simple, wordSuffix in (("D", "Int16", ""), ("DW", "Int32", "Double")):
        for (first, last), (sub, word) in zip(p["d"], REG_SUBS):
            rows.append(row(code, "WordDevices" + word + wordSuffix, "Registers", simple, "RW", first, last,
                            sub=sub, types=simple + ",Uint" + simple[3:]))
    return rows


FORMAT1_COUNTERS_FX1S = [("CN", ""), ("CS", ""), ("CD", ""), ("CS", "32Bit")]
FORMAT1_COUNTERS = FORMAT1_COUNTERS_FX1S + [("CD", "HighSpeed"), ("CS", "HighSpeed")]
FX_COUNTERS_FX1S = [("CC", ""), ("CC", "32Bit"), ("CN", ""), ("CS", ""), ("CD", ""), ("CS", "32Bit"),
                    ("CR", ""), ("CR", "32Bit")]
FX_COUNTERS = [("CC", ""), ("CN", ""), ("CS", ""), ("CD", ""), ("CS", "32Bit"), ("CD", "HighSpeed"),
               ("CS", "HighSpeed"), ("CR", "")]

S7_CPUS = ["210", "212", "214", "215", "216", "221", "222", "224", "226", "226XM"]


def s7(cpu):
    big = cpu not in ("210", "212")
    rows = [
        row("I", "Input", "Inputs", "Bit", "R", "0.0", "15.7", idx="Byte.Bit", zic=1),
        row("Q", "Output", "Outputs", "Bit", "RW", "0.0", "15.7", idx="Byte.Bit"),
        marker("M", "Bit", "31.7", "0.0", idx="Byte.Bit"),
        row("SM", "SpecialMarker", "Markers", "Bit", "R", "0.0", "85.7" if big else "29.7", idx="Byte.Bit"),
    ]
    if cpu == "210":
        return rows
    rows.append(row("T", "Timer", "Timers", "Int16", "RW", 0, 255 if big else 63, max=32767, min=0))
    if cpu[0] == "2" and cpu[1] == "2":
        rows.append(row("C", "Counter", "Counters", "Int16", "RW", 0, 255, max=32767, min=0))
    vlast = 10239 if cpu.startswith("226") else (5119 if big else 1023)
    rows += [
        row("S", "SequenceRelay", "Markers", "Bit", "RW", "0.0", "31.7", idx="Byte.Bit"),
        row("V", "VariableBit", "Variables", "Bit", "RW", "0.0", "%d.7" % vlast, idx="Byte.Bit"),
        row("VB", "VariableByte", "Variables", "Uint8", "RW", 0, vlast),
        row("VW", "VariableWord", "Variables", "Int16", "RW", 0, vlast - 1, types="Int16,Uint16"),
        row("VD", "VariableDouble", "Variables", "Int32", "RW", 0, vlast - 3, types="Int32,Uint32"),
    ]
    if big:
        rows.append(row("HC", "HighSpeedCounter", "Counters", "Int32", "R", 0, 5))
    rows += [
        row("AI", "AnalogInput", "Inputs", "Int16", "R", 0, 30, fmt="FG?"),
        row("AQ", "AnalogOutput", "Outputs", "Int16", "RW", 0, 30, fmt="FG?"),
    ]
    return rows


SAIA = [
    marker("F", "Bit", 8191),
    marker("R", "Int32", 4095, word="Register", types="Int32,Uint32"),
    row("T", "Timer", "Timers", "Int32", "RW", 0, 31, min=0, max=2147483647),
    row("C", "Counter", "Counters", "Int32", "RW", 32, 1599, min=0, max=2147483647),
    bit_out("O", 8191),
    bit_in("I", 8191),
]

CAREL = [
    row("A", "Analog", "Variables", "Int16", "RWA", 1, 207, fmt="FG?"),
    row("D", "Digital", "Variables", "Bit", "RWA", 1, 207),
    row("I", "Integer", "Variables", "Int16", "RWA", 1, 207),
]

CPU300 = [
    row("I", "Input", "Inputs", "Bit", "R", "0.0", "127.7", idx="Byte.Bit", zic=1),
    row("Q", "Output", "Outputs", "Bit", "RW", "0.0", "127.7", idx="Byte.Bit"),
    marker("M", "Bit", "255.7", "0.0", idx="Byte.Bit"),
    marker("MB", "Uint8", 255, word="MarkerByte"),
    marker("MW", "Int16", 254, word="MarkerWord", types="Int16,Uint16"),
    marker("MD", "Int32", 252, word="MarkerDouble", types="Int32,Uint32"),
]

ZUVO = [
    row("F", "Flag", "Markers", "Bit", "RWL", 0, 255),
    row("W", "Word", "Registers", "Uint16", "", 0, 255, attrs={"Read": "0"}),
    row("DW", "DoubleWord", "Registers", "Uint32", "RW", 0, 127),
    row("R", "Register", "Registers", "Int32", "RA", 0, 127),
    row("DR", "DoubleRegister", "Registers", "Double", "RW", 0, 63, min=0, max="18446744073709551615"),
    row("B", "Byte", "Registers", "Uint8", "RW", 0, 255, attrs={"Write": "1"}),
]

# The four Modbus tables, each addressed 0 to 65535; D, DI use two registers.
MODBUS = [
    row("C", "", "Outputs", "Bit", "RW", 0, 65535),
    row("I", "", "Inputs", "Bit", "R", 0, 65535, zic=1, attrs={"Write": "0"}),
    row("R", "", "Inputs", "Uint16", "R", 0, 65535, attrs={"Write": "0"}),
    row("H", "", "Registers", "Uint16", "RW", 0, 65535),
    row("D", "", "Registers", "Uint32", "RW", 0, 65534),
    row("RI", "", "Inputs", "Int16", "R", 0, 65535, attrs={"Write": "0"}),
    row("HI", "", "Registers", "Int16", "RW", 0, 65535),
    row("DI", "", "Registers", "Int32", "RW", 0, 65534),
]

MBUS = [row("value", "Value", "Values", "Double", "R", 0, 31, min=0, max=4294967295, name="M-Bus.Value")]

# (manufacturer in identifiers, model, rows): one per device type.
def one(prefix, model, rows):
    return [("", "", prefix, model, rows)]


def fx_types(prefix, fmt, counters1s, counters, timers1s, timers):
    return [("FX1S", None, prefix, "MelsecFX1S" + fmt, melsec("FX1S", counters1s, timers1s)),
            ("FX1N", None, prefix, "MelsecFX1N" + fmt, melsec("FX1N", counters, timers)),
            ("FX2N/FX2NC", "FX2N", prefix, "MelsecFX2N" + fmt, melsec("FX2N", counters, timers))]


ALL = "BusBaudrate"
MODBUS_PLC = ("PlcStationId|0_255_1,PlcPollrate,PlcCharTimeout,PlcPause,PlcTimeout,PlcDWordInc,"
              "PlcDWordSwap,PlcForceSingleWordWrite,PlcUseCache")
RATES_ALL = "300,1200,2400,4800,9600,14400,19200,38400,57600,115200"
RATES_PS4 = "2400,4800,9600,19200,38400,57600"
RATES_FX = "1200,2400,4800,9600,19200"

# Manufacturers in file order with their buses:
# (Name, Type, Baudrate, Baudrates or None, MaxStations, ExtraBusItems, ExtraPlcItems, device types).
MANUFACTURERS = [
    (None, []),
    ("Moeller", [
        ("EASY 800/MFD", "Moeller,Easy 800", "9600", "9600,19200", 8,
         "BusBaudrate,BusHandshake|OnlyNoDTR,PlcSchemaMoellerEasy800MFD", "PlcStationId|0_8,PlcPollrate",
         one("Moeller", "Easy800", EASY800)),
        ("EASY 400/600", "Moeller,Easy 400/600", "4800", None, 1,
         "BusBaudrate,BusHandshake|NoDTR,PlcSchemaMoellerEasy400600", "PlcStationId|1,PlcPollrate",
         one("Moeller", "Easy400600", EASY400)),
        ("PS4-200 (141/151/201/271)", "Moeller,SucomA", "9600", "9600", 1,
         "BusBaudrate,PlcSchemaMoellerPS4", "PlcStationId|7,PlcPollrate", one("Moeller", "PS4200", ps4(True))),
        ("PS4-300 (341/416)", "Moeller,SucomA", "9600", RATES_PS4, 1,
         "BusBaudrate,PlcSchemaMoellerPS4", "PlcStationId|7,PlcPollrate", one("Moeller", "PS4300", ps4(True))),
        ("PS306/316", "Moeller,SucomA", "9600", RATES_PS4, 1,
         "BusBaudrate,PlcSchemaMoellerPS4", "PlcStationId|7,PlcPollrate", one("Moeller", "PS306316", ps4(False))),
    ]),
    ("Mitsubishi", [
        ("Alpha XL", "Mitsubishi,Alpha2", "9600", None, 1,
         "BusBaudrate,BusHandshake|OnlyNoDTR,PlcSchemaMitsubishiAlphaXL", "PlcStationId|0_15,PlcPollrate",
         one("Mitsubishi", "AlphaXL", ALPHA)),
        ("MELSEC FX Format1", "Mitsubishi,Format1", "9600", RATES_FX, 16,
         "BusBaudrate,BusHandshake|All,PlcSchemaMitsubishiFX", "PlcStationId|0_15,PlcPollrate,PlcCpu",
         fx_types("Mitsubishi", "Format1", FORMAT1_COUNTERS_FX1S, FORMAT1_COUNTERS, ["TN", "TS"], ["TN", "TS"])),
        ("MELSEC FX", "Mitsubishi,FX", "9600", RATES_FX, 1,
         "BusBaudrate,BusHandshake|All,PlcSchemaMitsubishiFX", "PlcStationId|0_15,PlcPollrate,PlcCpu",
         fx_types("Mitsubishi", "", FX_COUNTERS_FX1S, FX_COUNTERS, ["TC", "TN", "TS", "TR"],
                  ["TC", "TN", "TS", "TR"])),
    ]),
    ("Siemens", [
        ("S7-200", "Siemens,S7-200", "9600", "9600,19200", 127,
         "BusMasterSlave,BusBaudrate,BusHandshake|Half,BusTS,BusMaxAdr,BusGUF,BusRC",
         "PlcStationId|0_126_2,PlcPollrate,PlcCpu",
         [(cpu, None, "Siemens", "S7200CPU" + cpu, s7(cpu)) for cpu in S7_CPUS]),
    ]),
    ("SAIA", [
        ("PSC/PCD", "Saia,SBus-DataMode", "19200", "1200,2400,4800,9600,19200,38400", 254,
         "BusMasterSlave,BusBaudrate,BusHandshake|Half", "PlcStationId|0_253,PlcPollrate", one("SAIA", "PCD", SAIA)),
    ]),
    ("Carel", [
        ("PC2", "Carel,PC2", "1200", None, 207, "BusBaudrate,BusHandshake|Full", "PlcStationId|0_207,PlcPollrate",
         one("Carel", "PC2", CAREL)),
    ]),
    ("ModuCon-CPU 520 S7", [
        ("CPU 100/200/300", "Vipa,GreenCable", "38400", None, 127,
         "BusBaudrate,BusTS,BusMaxAdr,BusGUF,BusRetryCount", "PlcStationId|0_126_2,PlcPollrate",
         one("ModuCon", "CPU520S7", CPU300)),
    ]),
    ("VIPA", [
        ("CPU 100/200/300", "Vipa,GreenCable", "38400", None, 127,
         "BusBaudrate,BusTS,BusMaxAdr,BusGUF,BusRetryCount", "PlcStationId|0_126_2,PlcPollrate",
         one("VIPA", "CPU100200300", CPU300)),
    ]),
    ("Zuvotec", [
        ("Zuvo-Bus", "Zuvotec,Zuvo-Bus", "1200", "1200,2400,4800,9600,14400,19200,38400,57600,115200", 256,
         "BusMasterSlave,BusBaudrate,BusHandshake|All", "PlcStationId|0_255,PlcPollrate",
         one("Zuvotec", "ZuvoBus", ZUVO)),
    ]),
    ("Modbus", [
        ("RTU", "Modbus,RTU", "19200", RATES_ALL, 256, "BusMaster,BusBaudrate,BusHandshake|All,BusDataFormat|All",
         MODBUS_PLC, one("Modbus", "RTU", MODBUS)),
        ("ASCII", "Modbus,ASCII", "19200", "1200,2400,4800,9600,19200,38400,57600,115200", 256,
         "BusMaster,BusBaudrate,BusHandshake|All,BusDataFormat|All", "PlcStationId|0_255_1,PlcPollrate",
         one("Modbus", "ASCII", MODBUS)),
    ]),
    ("M-Bus", [
        ("M-Bus Standard", "Meterbus", "19200", "1200,2400,4800,9600,19200,38400", 256,
         "BusMaster,BusBaudrate,BusHandshake|All",
         "PlcStationId|0_255,PlcPollrate,PlcPrimaryAddr,PlcSecondaryAddr,PlcFabricationAddr,PlcManufactoryCode,"
         "PlcGeneration,PlcMedium", one("M-Bus", "", MBUS)),
    ]),
    ("Allen Bradley", [
        ("Pico", "Moeller,Easy 400/600", "4800", None, 1, "BusBaudrate,BusHandshake|OnlyNoDTR",
         "PlcStationId|1,PlcPollrate", one("AllenBradley", "Pico", EASY400)),
    ]),
    ("ABB", [
        ("AC010", "Moeller,Easy 400/600", "4800", None, 1, "BusBaudrate,BusHandshake|OnlyNoDTR",
         "PlcStationId|1,PlcPollrate", one("ABB", "AC010", EASY400)),
        ("AC31", "Modbus,RTU", "19200", RATES_ALL, 256, "BusMaster,BusBaudrate,BusHandshake|All", MODBUS_PLC,
         one("ABB", "AC31", MODBUS)),
    ]),
]
