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
put("settings_fuzz", b"\xef\xbb\xbf[Setting]\r\nport_no=4294982346\rip_no1=4294967297\n"
    b"state_draw_no=-99999999999\r[Tail]\rx=1")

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
# Screen JSON: the demo's patches as a file to dump and load, and JSON texts
# with a tag, a picture and comments, one of them with its bytes.
put("screen_json_fuzz", bytes([1]) + bytes(patches[1:]))
tag_json = ('{"page":3,"slot":15,"tag_type":4,"type_name":"PBL-緑","in_action":3,'
            '"in_dev_letter":"M","in_dev_no":"000200","out_action":1,"out_dev_letter":"M",'
            '"out_dev_no":"0002","out_dev_no_bytes":"303030320030","auto_flag":0,"off_flag":0,'
            '"time_value":0,"page_flag":0,"page_no":0,"x":40,"y":48,"width":64,"height":32,'
            '"x2":104,"y2":80,"comment_no":11,"char_count":0}')
put("screen_json_fuzz", b"\x00" + ('{"layout":"dt3","current_page":-3,"tags":[' + tag_json +
    '],"pictures":[{"page":7,"slot":2,"pic_kind":3,"pic_text":"","x1":40,"y1":40,"x2":200,'
    '"y2":120}],"comments":[{"no":11,"text":"運転準備\\r\\n"},{"no":12,"text":"\\u0022",'
    '"text_bytes":"' + "22" + "00" * 254 + '7a"}]}').encode())
put("screen_json_fuzz", b"\x00" + b'{"layout":"old30","current_page":0,"tags":[],"pictures":[],'
    b'"comments":[{"no":2999,"text":"\\ud83d\\ude00"}]}')
# FTP name listings: CR LF and LF lines, an empty line, a last name without
# its line end, a name ending in a second CR, Japanese names in UTF-8.
for listing in (b"MAIN1.QPG\r\nPARAM.QPA\r\n", b"b\na\n\nc", b"x\r\r\n\r\n",
                "運転.QPG\r\nＡＢＣ\r\n".encode()):
    put("ftp_listing_fuzz", listing)

# The editors: the demo screen's records of each kind as work copies (with the
# comments they show), then what a user does in the dialog. Control ids as in
# src/runtime/editor_model.h; an action names a control by its id's low byte.
REGISTER, CLOSE, HELP, MOUSE, PREV, NEXT = 301, 302, 303, 304, 305, 306
IN_UP, IN_DOWN, OUT_UP, OUT_DOWN, COMMENT_UP, COMMENT_DOWN = 307, 308, 309, 310, 311, 312
CANCEL, COMMENT_SEARCH, COUNT_UP, COUNT_DOWN, MOVE, PAGE_UP, PAGE_DOWN = 313, 314, 315, 316, 326, 332, 333
COPY, PASTE = 336, 337
TAG_NO, X, Y, COMMENT_NO, COMMENT, IN_NO, OUT_NO, TIME = 401, 402, 403, 404, 405, 406, 407, 408
PAGE_NO, CHAR_COUNT, X2, Y2 = 435, 436, 440, 441
TYPE, WIDTH, HEIGHT, IN_LETTER, IN_ACTION, OUT_LETTER, OUT_ACTION = 601, 602, 603, 604, 605, 606, 607
AUTO, OFF, PAGE = 621, 622, 623
PICTURE_TEXT = PAGE_NO
REOPEN = b"\xff"


def text(control, t):
    b = t.encode() if isinstance(t, str) else t
    return bytes([control % 256, len(b)]) + b


def entry(control, k):
    return bytes([control % 256, k])


def combo_text(control, t):
    b = t.encode()
    return bytes([control % 256, 0x80 | len(b)]) + b


def check(control, on):
    return bytes([control % 256, on])


def press(*controls):
    return bytes(c % 256 for c in controls)


def record(data):
    return bytes([0xFF]) + data if len(data) > 255 else bytes([len(data)]) + data


TAGS_AT, COMMENTS_AT = 0, 10000 * 78
PICTURES_AT = COMMENTS_AT + 3000 * 256 + 4


def demo_tag(slot):
    return demo[TAGS_AT + slot * 78:TAGS_AT + (slot + 1) * 78]


def demo_picture(slot):
    return demo[PICTURES_AT + slot * 276:PICTURES_AT + (slot + 1) * 276]


def demo_comment(k):
    c = demo[COMMENTS_AT + k * 256:COMMENTS_AT + (k + 1) * 256]
    return struct.pack("<H", k) + bytes([len(c.rstrip(b"\0"))]) + c.rstrip(b"\0")


def tag_seed(editor, slot, comments, actions, how=0, stored=()):
    head = bytes([editor | how, slot]) + record(demo_tag(slot))
    if how & 0x20:
        head += record(demo_tag(slot))
    head += bytes([len(stored)]) + b"".join(bytes([s]) + record(demo_tag(s)) for s in stored)
    head += bytes([len(comments)]) + b"".join(demo_comment(k) for k in comments)
    put("editor_fuzz", head + b"".join(actions))


BIT_IO, NUMERIC_IO, CHAR_IO, NUMERIC_SET, PICTURE = range(5)
tag_seed(BIT_IO, 0, [0], [text(X, "20"), text(COMMENT, "運転\n開始"), entry(IN_LETTER, 2),
                          entry(IN_ACTION, 3), press(REGISTER, NEXT, PREV), check(PAGE, 1),
                          text(PAGE_NO, "98"), press(PAGE_UP, PAGE_UP), check(AUTO, 1),
                          text(TIME, "7"), press(IN_UP, OUT_DOWN, REGISTER, CLOSE)])
tag_seed(BIT_IO, 4, [4, 5], [press(COPY, COMMENT_UP, COMMENT_SEARCH), text(COMMENT_NO, "2999"),
                             press(COMMENT_UP), text(COMMENT, "😀"), press(REGISTER, CANCEL),
                             press(PASTE), entry(WIDTH, 3), combo_text(HEIGHT, "200"),
                             press(MOUSE), REOPEN, press(MOVE, REGISTER)], how=0x20,
         stored=(1, 2))
tag_seed(NUMERIC_IO, 11, [], [entry(TYPE, 2), text(OUT_NO, "FFFFFF"), press(OUT_UP, REGISTER),
                              combo_text(TYPE, "定義済 "), press(REGISTER, PREV),
                              text(TAG_NO, "99"), press(NEXT, REGISTER)])
tag_seed(CHAR_IO, 14, [], [press(COUNT_UP), text(CHAR_COUNT, "25"), press(REGISTER),
                           text(CHAR_COUNT, "0"), press(COUNT_DOWN, REGISTER), entry(TYPE, 1),
                           text(X, "-2147483648"), press(REGISTER, MOVE)])
tag_seed(NUMERIC_SET, 7, [7], [check(OFF, 1), text(TIME, "ffff"), check(PAGE, 1),
                               press(REGISTER), check(OFF, 0), text(TIME, "-32768"),
                               press(IN_DOWN, REGISTER, CLOSE)])
tag_seed(BIT_IO, 0, [0, 1, 2], [press(REGISTER)], how=0x10, stored=(0, 1, 2, 3))
for slot, actions in ((0, [text(PICTURE_TEXT, "二行の\n文字"), press(REGISTER, NEXT, PREV)]),
                      (1, [entry(TYPE, 1), text(X2, "100"), press(REGISTER, CANCEL, MOVE)]),
                      (26, [text(PICTURE_TEXT, "😀"), press(REGISTER), text(TAG_NO, "99"),
                            press(NEXT, REGISTER, CLOSE)])):
    put("editor_fuzz", bytes([PICTURE, slot]) + record(demo_picture(slot)) + b"\x01" +
        bytes([slot + 1]) + record(demo_picture(slot + 1)) + b"".join(actions))
put("editor_fuzz", bytes([PICTURE | 0x10, 0]) + record(demo_picture(0)) + b"\x00" + REOPEN)


# design_fuzz: the page area, items (head byte: slot, 0x80 for a picture; kind;
# x, y, width or x2, height or y2 as int16), a 0, then actions (a byte, x, y).
def design_item(head, kind, *coords):
    return bytes([head, kind]) + struct.pack("<4h", *coords)


def design_action(code, x=0, y=0):
    return bytes([code]) + struct.pack("<2h", x, y)


design_page = struct.pack("<2H", 896, 600) + b"".join([
    design_item(1, 0, 40, 40, 64, 32),         # BUTTON
    design_item(2, 3, 120, 40, 140, 170),       # B5 keypad
    design_item(3, 1, 300, 56, 64, 32),         # LAMP
    design_item(0x80 | 4, 2, 10, 300, 200, 300),  # line
    design_item(0x80 | 5, 3, 6, 28, 500, 104),  # box
]) + b"\x00"
put("design_fuzz", design_page + design_action(0, 50, 50) + design_action(1, 70, 60) +
    design_action(2, 70, 60) + design_action(4, 8, 0) + design_action(9) + design_action(10))
put("design_fuzz", design_page + design_action(7) + design_action(6, 1) + design_action(6, 9) +
    design_action(5) + design_action(8, 7, 12) + design_action(9) + design_action(9))
put("design_fuzz", design_page + design_action(0, 104, 56) + design_action(0x41, 300, 99) +
    design_action(2, 300, 99) + design_action(0x80, 310, 70) + design_action(0, 0, 0) +
    design_action(1, 600, 500) + design_action(3))


# rgb_deflate_fuzz: width, height, padding, colour count less 1, the colours
# (alpha, red, green, blue), then per pixel a byte choosing a colour.
def picture(width_byte, height_byte, padding, colours, choices):
    return bytes([width_byte, height_byte, padding, len(colours) - 1]) + b"".join(
        struct.pack(">I", c) for c in colours) + bytes(choices)


put("rgb_deflate_fuzz", picture(63, 39, 0, [0xFFC0C0C0], []))
put("rgb_deflate_fuzz", picture(0, 0, 0, [0xFF102030], [0]))
put("rgb_deflate_fuzz", picture(88, 20, 1, [0xFFFFFFFF, 0xFF000000, 0xFF808080],
                                [0] * 40 + [1, 2, 0, 1, 1, 2] * 5 + [0] * 17))
put("rgb_deflate_fuzz", picture(60, 9, 3, [0x00FF0000, 0x80FF0000, 0xFF00FF00], [0, 1, 2, 1, 0]))
put("rgb_deflate_fuzz", picture(255, 2, 0, [0xFF000000, 0xFFFFFFFF], [0, 0, 1]))
sys.exit(0)
