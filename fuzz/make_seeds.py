#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses into fuzz/corpus/<harness>/.

The seeds are the frames, files and texts of the test suite's examples, put
into each harness's input format (see the comment at the top of each harness).
Run it again after changing an input format; the fuzzers grow the corpora
from these seeds (make fuzz)."""
import hashlib
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent
CORPUS = ROOT / "corpus"


def put(harness, data):
    d = CORPUS / harness
    d.mkdir(parents=True, exist_ok=True)
    (d / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


def hexbytes(text):
    return bytes.fromhex(text.replace(" ", ""))


def device(letter_index, number):
    # device_from(): a letter index, then 3 bytes; numbers below 0x4000 as they are.
    return bytes([letter_index]) + struct.pack("<I", number)[:3]


# 3E and format 5 responses to a batch read of one word (D0), a random read of
# one word, and a batch write.
LETTER_D = 5
batch_read_1 = bytes([0]) + device(LETTER_D, 0) + struct.pack("<H", 0)  # count 1
random_read_1 = bytes([1, 0, 1, 0]) + device(LETTER_D, 5)
batch_write = bytes([2])
responses = {
    0: [  # 3E binary
        (batch_read_1, hexbytes("D0 00 00 FF FF 03 00 04 00 00 00 34 12")),
        (random_read_1, hexbytes("D0 00 00 FF FF 03 00 04 00 00 00 07 00")),
        (batch_write, hexbytes("D0 00 00 FF FF 03 00 02 00 00 00")),
        (batch_write, hexbytes("D0 00 00 FF FF 03 00 0B 00 59 C0 00 FF FF 03 00 01 14 00 00")),
    ],
    1: [  # 3E ASCII
        (batch_read_1, b"D00000FF03FF0000080000" + b"1234"),
        (random_read_1, b"D00000FF03FF0000080000" + b"0007"),
        (batch_write, b"D00000FF03FF0000040000"),
        (batch_write, b"D00000FF03FF000016C05900FF03FF000001401"),
    ],
}
for link, pairs in responses.items():
    for request, response in pairs:
        put("response_fuzz", bytes([link]) + request + response)
# Format 5: DLE STX, the frame, DLE ETX and the sum check; a 0x10 in the data doubled.
for body in (b"\xf8\x00\x00\xff\xff\x03\x00\x00\x00\x00\x00\x01\x04\x00\x00\x34\x12",
             b"\xf8\x00\x00\xff\xff\x03\x00\x00\x00\x00\x00\x01\x04\x00\x00\x10\x10\x10\x10"):
    s = sum(body.replace(b"\x10\x10", b"\x10")) & 0xFF
    frame = b"\x10\x02" + body + b"\x10\x03" + b"%02X" % s
    put("response_fuzz", bytes([2]) + batch_read_1 + frame)

# Requests to the simulator, each in one chunk: 3E binary and ASCII batch read,
# random read and batch write; a format 5 batch read.
requests_3e = [
    hexbytes("50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 00 00 00 A8 01 00"),
    hexbytes("50 00 00 FF FF 03 00 0E 00 10 00 01 14 00 00 64 00 00 A8 01 00 39 30"),
    hexbytes("50 00 00 FF FF 03 00 0C 00 10 00 03 04 00 00 01 00 05 00 00 A8"),
    b"500000FF03FF000018001004010000D*0001000014",
    b"500000FF03FF000019001014010001M*00001000011",
    b"500000FF03FF0000200010040300000200X*000020D*000005",
]
for r in requests_3e:
    put("plcsim_fuzz", bytes([0, len(r) - 1]) + r)
put("plcsim_fuzz", bytes([0, 9]) + requests_3e[0][:10] + bytes([len(requests_3e[0]) - 11]) +
    requests_3e[0][10:])
f5 = b"\xf8\x00\x00\xff\xff\x03\x00\x00\x00\x00\x00\x01\x04\x00\x00\x00\x00\x00\xa8\x01\x00"
f5_frame = b"\x10\x02\x00\x17" + f5 + b"\x10\x03" + b"%02X" % (sum(b"\x00\x17" + f5) & 0xFF)
put("plcsim_fuzz", bytes([1, len(f5_frame) - 1]) + f5_frame)

# Kestrel.ini as the program writes it, with blanks, an empty value, another section.
put("settings_fuzz", b"[Setting]\r\nstate_draw_no=3\r\nip_no1=127\r\nip_no2=0\r\nip_no3=0\r\n"
    b"ip_no4=1\r\nport_no=1050\r\nplc_socket_asc_mode=1\r\ndraw_time_lan=100\r\n")
put("settings_fuzz", b"; comment\n[Other]\nport_no=9\n[setting]\n port_no = -12x\ndraw_time_rs=\n")

# Device fields: op byte, 8-byte step, the field text.
for op, step, text in ((2, 1, b"D999999"), (0, 0, b"X001F9B"), (1, 0, b"M000000"),
                       (2, -1, b"W00000F"), (3, 0, b"X0000ff"), (2, 16, b"D100")):
    put("device_fuzz", bytes([op]) + struct.pack("<q", step) + text + b"\x01\x00")

# Texts: CP932 with a double-byte character split at the end, UTF-8 Japanese, CR LF.
for t in (b"\x82\xa0Z", "運転\r\n停止".encode(), "①髙～".encode("cp932"), b"A&&B", b"\x81"):
    put("cp932_fuzz", t)

# Screen files: the demo screen as patches (runs of non-zero bytes) over an
# empty .dt3 file, and a file cut one byte short.
demo = (ROOT.parent / "examples" / "demo.dt3").read_bytes()
patches = bytearray([0])
i = 0
while i < len(demo):
    if demo[i] == 0:
        i += 1
        continue
    j = i
    while j < len(demo) and j - i < 255 and any(demo[j:j + 8]):
        j += 1
    patches += struct.pack("<I", i)[:3] + bytes([j - i]) + demo[i:j]
    i = j
put("screen_file_fuzz", bytes(patches))
put("screen_file_fuzz", bytes([0x80]) + struct.pack("<I", len(demo) - 1)[:3])
put("screen_file_fuzz", bytes([1]) + struct.pack("<I", 0)[:3] + b"\x04" + b"\x0b\x00\x00\x00")
sys.exit(0)
