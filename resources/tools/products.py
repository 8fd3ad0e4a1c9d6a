"""The product table: families and products, invented for this tool.

A modem product is (Name, COM ports beyond COM1, I/O, options):
  COM ports  "" none, else the RS type of COM2 and, after a comma, of COM3
  I/O        "-" none; "M<i>/<q>/<a>" on-board I/O with i + 1 inputs, q + 1
             outputs and a + 1 analog inputs; "B<i>/<q>" bus I/O on "C0";
             "S" the S0 input part "C3e"
  options    "n" without the service button, "g" with the GSM account value
"""

MODEM_FAMILIES = [
    ("DA (Analog modem, Dorvan)", "Analog", "Dorvan", [
        ("DA-100", "", "-", ""),
        ("DA-110", "", "-", ""),
        ("DA-200", "RS232,RS485", "M3/1/0", ""),
        ("DA-210", "RS485", "M7/3/1", ""),
        ("DA-300", "RS232,RS232", "B15/15", ""),
        ("DA-310", "RS232,RS485", "B15/7", ""),
        ("DA-400", "RS485,RS485", "M7/3/1", ""),
    ]),
    ("DG (GSM modem, Dorvan)", "GSM", "Dorvan", [
        ("DG-100", "", "-", "n"),
        ("DG-110", "RS232", "-", "g"),
        ("DG-200", "RS232,RS485", "M3/1/0", ""),
        ("DG-210", "RS485", "M7/3/1", ""),
        ("DG-300", "RS232,RS485", "B15/15", ""),
        ("DG-310", "RS232", "S", ""),
    ]),
    ("DI (ISDN modem, Dorvan)", "ISDN", "Dorvan", [
        ("DI-100", "", "-", ""),
        ("DI-110", "", "-", ""),
        ("DI-200", "RS232,RS485", "M3/1/0", ""),
        ("DI-300", "RS232,RS485", "B15/15", ""),
        ("DI-310", "RS485", "B7/7", ""),
    ]),
    ("DF (ISDN fax modem, Dorvan)", "ISDN+FAX", "Dorvan", [
        ("DF-100", "", "-", ""),
        ("DF-110", "RS232", "-", ""),
        ("DF-200", "RS232,RS485", "M3/1/0", ""),
        ("DF-210", "RS485", "M7/3/1", ""),
        ("DF-300", "RS232,RS485", "B15/15", ""),
    ]),
    ("KA (Analog modem, Kestrel)", "Analog", "Kestrel", [
        ("KA-10", "", "-", "n"),
        ("KA-20", "RS232", "-", ""),
        ("KA-30", "", "-", ""),
        ("KA-40", "RS485", "M7/3/1", ""),
        ("KA-50", "", "-", ""),
        ("KA-60", "", "-", ""),
    ]),
    ("KB (Analog compact modem, Kestrel)", "Analog", "Kestrel", [
        ("KB-10", "", "-", ""),
        ("KB-20", "", "-", ""),
        ("KB-30", "", "-", ""),
        ("KB-40", "RS232,RS485", "B7/7", ""),
        ("KB-50", "", "-", ""),
    ]),
    ("KG (GSM modem, Kestrel)", "GSM", "Kestrel", [
        ("KG-10", "", "-", "n"),
        ("KG-20", "", "-", ""),
        ("KG-30", "RS232,RS485", "M3/1/0", ""),
        ("KG-40", "", "-", ""),
        ("KG-50", "", "-", ""),
    ]),
]

# Extension I/O modules: (Name, module type, last input index, last output index).
EXTENSION_FAMILY = ("DX (I/O extension, Dorvan)", "Dorvan")
EXTENSIONS = [
    ("DX-8I4Q", "DX8I4Q-I/O", 7, 3),
    ("DX-8I8Q", "DX8I8Q-I/O", 7, 7),
    ("DX-8I8R", "DX8I8R-I/O", 7, 7),
]

# The eight slots of the extension bus.
SLOTS = ["C40", "C42", "C44", "C46", "C48", "C4a", "C4c", "C4e"]

# Module types of the modem's own parts.
RTC_TYPE = "RTC-I2C"
MBDIO_TYPE = "DIO (CPLD)"
MBAIO_TYPE = "ADC 1*12bit"
BUS_TYPE = "IO-Bus (SPI)"
S0_TYPE = "S0 (PIC)"
