#!/usr/bin/env python3
"""Writes the small seed files of fuzz/corpus/bmp and fuzz/corpus/midi."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(w, h, bits, pixels, compression=0, palette=(), header=40, masks=None, clr_used=0):
    """pixels: the stored pixel data, already in file order."""
    entry = 3 if header == 12 else 4
    after = struct.pack('<3I', *masks) if masks and header == 40 else b''
    off = 14 + header + len(after) + entry * len(palette)
    if header == 12:
        info = struct.pack('<IHHHH', 12, w, h, 1, bits)
    else:
        info = struct.pack('<IiiHHIIiiII', header, w, h, 1, bits, compression, len(pixels),
                           2835, 2835, clr_used, 0)
        if header >= 52:
            info += struct.pack('<3I', *(masks or (0, 0, 0)))
        info += b'\0' * (header - len(info))
    pal = b''.join(struct.pack('<BBB', b, g, r) + (b'\0' if entry == 4 else b'') for r, g, b in palette)
    head = b'BM' + struct.pack('<IHHI', off + len(pixels), 0, 0, off)
    return head + info + after + pal + pixels


def midi(tracks, fmt=1, division=96):
    out = b'MThd' + struct.pack('>IHHH', 6, fmt, len(tracks), division)
    for t in tracks:
        out += b'MTrk' + struct.pack('>I', len(t)) + t
    return out


END = b'\x01\xff\x2f\x00'
GREY4 = [(i * 85, i * 85, i * 85) for i in range(4)]
PAL16 = [(i * 16, 255 - i * 16, i * 7) for i in range(16)]

BMPS = {
    'bits1_3x2.bmp': bmp(3, 2, 1, b'\xa0\0\0\0\x40\0\0\0', palette=[(0, 0, 0), (255, 255, 255)]),
    'bits4_3x2.bmp': bmp(3, 2, 4, b'\x12\x30\0\0\x45\x60\0\0', palette=PAL16),
    'bits8_2x2_4colours.bmp': bmp(2, 2, 8, b'\x00\x01\0\0\x02\x03\0\0', palette=GREY4, clr_used=4),
    'rle8_4x3.bmp': bmp(4, 3, 8, b'\x04\x01\x00\x00\x00\x03\x01\x02\x03\x00\x00\x02\x01\x01\x00\x01',
                        compression=1, palette=GREY4, clr_used=4),
    'rle4_5x2.bmp': bmp(5, 2, 4, b'\x05\x12\x00\x00\x00\x03\x34\x50\x00\x02\x01\x00\x00\x01',
                        compression=2, palette=PAL16),
    'bits16_2x2.bmp': bmp(2, 2, 16, b'\x1f\x00\xe0\x03\x00\x7c\xff\x7f'),
    'bits16_565_2x2.bmp': bmp(2, 2, 16, b'\x1f\x00\xe0\x07\x00\xf8\xff\xff', compression=3,
                              masks=(0xf800, 0x07e0, 0x001f)),
    'bits16_555_v3.bmp': bmp(2, 1, 16, b'\x1f\x00\x00\x7c', compression=3, header=56,
                             masks=(0x7c00, 0x03e0, 0x001f)),
    'bits24_2x2.bmp': bmp(2, 2, 24, b'\x00\x00\xff\x00\xff\x00\0\0\xff\x00\x00\xff\xff\xff\0\0'),
    'bits24_topdown.bmp': bmp(1, -2, 24, b'\x00\x00\xff\0\xff\x00\x00\0'),
    'bits32_2x1.bmp': bmp(2, 1, 32, b'\x01\x02\x03\x00\xff\x00\xff\x00'),
    'bits32_fields_v5.bmp': bmp(1, 1, 32, b'\x11\x22\x33\x44', compression=3, header=124,
                                masks=(0xff000000, 0x00ff0000, 0x0000ff00)),
    'os2_bits1.bmp': bmp(2, 1, 1, b'\x80\0\0\0', palette=[(0, 0, 0), (255, 0, 255)], header=12),
    'os2_bits24.bmp': bmp(1, 1, 24, b'\x10\x20\x30\0', header=12),
}

NOTE = b'\x00\x90\x3c\x40\x60\x80\x3c\x00'
MIDIS = {
    'one_note.mid': midi([NOTE + END], fmt=0),
    'two_tracks.mid': midi([b'\x00\xff\x51\x03\x07\xa1\x20\x00\xff\x03\x02hi' + END,
                            b'\x00\xc0\x05\x00\x90\x3c\x40\x10\x3e\x40\x10\x3c\x00\x00\x3e\x00' + END]),
    'sysex.mid': midi([b'\x00\xf0\x03\x7e\x7f\xf7\x00\xf7\x01\x01\x00\xb0\x07\x64\x00\xe0\x00\x40' + END]),
    'delay128_name.mid': midi([b'\x81\x00\xff\x03\x04C\xc3\xa9!\x00\xc0\x05' + NOTE + END]),
    'long_first_delta.mid': midi([b'\xc0\x80\x00\x99\x24\x40\x83\x00\x24\x00' + END]),
}


def main():
    for folder, files in (('bmp', BMPS), ('midi', MIDIS)):
        path = os.path.join(HERE, 'corpus', folder)
        os.makedirs(path, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(path, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
