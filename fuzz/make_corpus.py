#!/usr/bin/env python3
"""Writes the small seed files of fuzz/corpus/<target>.

   fuzz/make_corpus.py [built demo quest folder]

With a built demo quest (build/demo-quest), its compiled maps and laid-out
texts are copied in as well; the Tiled maps come from demo/maps.
The seeds of fuzz/corpus/recording are not written here: short.rec is a
recording of a short script on the demo quest (engine-tool run --record),
events.bin its events without the header, events-start.bin their start.
"""
import glob
import gzip
import os
import shutil
import struct
import sys
import zlib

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


ROOT = os.path.dirname(HERE)


def name80(s):
    b = s.encode('latin-1') if isinstance(s, str) else s
    return b[:80] + b'\0' * (80 - len(b[:80]))


def map_file(w, h, cells=None, names=('Village.bmp', 'Villagers.bmp', 'Field.bmp', 'Village.mid'),
             events=(), npcs=(), monsters=(), tail=b''):
    """cells: a function (x, y) -> (l0, l1, l2, attribute); events: (x, y, type, tx, ty, trigger,
    name, value); npcs: (x2, y2, sprite, text, flags); monsters: (x, y, sprite, hp, mp, exp,
    spare_byte, spare_word, defence, move_class)."""
    out = bytes([w, h])
    for y in range(h):
        for x in range(w):
            l0, l1, l2, a = cells(x, y) if cells else (0, 0, 0, 0)
            out += struct.pack('<HHHB', l0, l1, l2, a)
    out += b''.join(name80(n) for n in names)
    out += struct.pack('<H', len(events))
    for x, y, t, tx, ty, trig, name, value in events:
        out += struct.pack('<6B', x, y, t, tx, ty, trig) + name80(name) + struct.pack('<H', value)
    out += bytes([len(npcs)])
    for x2, y2, sprite, text, flags in npcs:
        out += struct.pack('<HHB', x2, y2, sprite) + name80(text) + bytes([flags])
    out += bytes([len(monsters)])
    for m in monsters:
        out += struct.pack('<HHBHHIBHHB', *m)
    return out + tail


def pattern(x, y):
    return ((x * 10 + y) % 600, 300 + x if (x + y) % 3 == 0 else 0, 560 + x % 10 if y == 0 else 0,
            (x * y) % 3)


MAPS = {
    'empty_0x0.map': map_file(0, 0, names=('', '', '', '')),
    'plain_3x2_368_bytes.map': map_file(3, 2, pattern),
    'small_sets_4x3.map': map_file(4, 3, pattern, names=('Small.bmp', 'Small.bmp', 'Small.bmp', 'none.mid')),
    'every_event_6x5.map': map_file(6, 5, pattern, events=[
        (0, 0, 0, 4, 5, 0, 'Other.map', 0), (1, 1, 1, 10, 20, 1, '', 0),
        (2, 2, 2, 3, 3, 0, 'Other.map', 25), (3, 3, 3, 0, 0, 2, 'sign.txt', 0),
        (4, 4, 4, 0, 0, 3, 'village.sto', 0), (4, 4, 9, 1, 1, 4, 'later.txt', 7)]),
    'entities_8x8.map': map_file(8, 8, pattern,
        npcs=[(101, 51, 0, 'boy.txt', 1), (40, 200, 2, 'elder.txt', 0), (0, 0, 9, '', 3)],
        monsters=[(101, 51, 0, 20, 5, 5, 0, 0, 2, 0), (64, 48, 1, 65535, 0, 70000, 7, 9, 1, 1),
                  (3, 90, 5, 1, 1, 1, 0, 0, 0, 2)]),
    'full_table_2x2.map': map_file(2, 2, npcs=[(16 * i, 8 * i, i % 3, 'boy.txt', i & 1) for i in range(16)],
                                   monsters=[(8 * i, 16 * i, i % 2, 5, 0, 1, 0, 0, 0, i % 3) for i in range(16)]),
    'trailing_byte.map': map_file(1, 1, tail=b'\x01'),
    'name_without_nul.map': map_file(1, 1, names=('A' * 80, 'Villagers.bmp', 'Field.bmp', '')),
    # Every kind of byte the game reads past, with sets the fuzz quest has.
    'ignored_bytes_3x2.map': map_file(3, 2, pattern,
                                      names=(b'Village.bmp\0old', 'Villagers.bmp', 'Field.bmp', 'M' * 80),
                                      events=[(1, 1, 3, 0, 0, 0, b'sign.txt\0junk', 0)],
                                      npcs=[(20, 20, 0, b'boy.txt\0\xff', 1)], tail=b'\0\0\x07'),
    'short_records.map': map_file(2, 2)[:-3] + b'\x01',
}

STORES = {
    'three.sto': bytes([3]) + struct.pack('<6i', 0, 5, 1, 12, 2, 8),
    'full_15.sto': bytes([15]) + b''.join(struct.pack('<ii', i % 3, 10 * i) for i in range(15)),
    'claims_255.sto': bytes([255]) + b''.join(struct.pack('<ii', i, -i) for i in range(16)),
    'short_entry.sto': bytes([2]) + struct.pack('<ii', 1, 20) + b'\x02\x00\x00',
    'odd_values.sto': bytes([2]) + struct.pack('<iiii', -1, 2147483647, 0x1000000, -2147483648),
    'empty.sto': b'',
}

TEXTS = {
    'one_line.txt': b'Hello there.',
    'exact_page_84.txt': b'x' * 84,
    'page_and_one_85.txt': b'y' * 85,
    'crlf.txt': b'First line\r\nSecond line\r\n\r\r\nEnd\r',
    'high_bytes.txt': bytes(range(256)),
    'empty.txt': b'',
}

SETTINGS = {
    'ini_normal.ini': bytes([0, 0, 0, 0, 0]),
    'ini_2xsai_windowed.ini': bytes([2, 2, 0, 0, 0]),
    'ini_mode_200.ini': bytes([200, 255, 255, 255, 255]),
    'ini_short.ini': bytes([3, 1]),
    'prj_village.prj': bytes([10, 12]) + name80('Village.map'),
    'prj_no_nul.prj': bytes([0, 0]) + b'M' * 80,
    'prj_parent.prj': bytes([1, 1]) + name80('../Engine.ini'),
    'name_subdir.txt': b'Sub/./Village.map',
    'name_dotdot_inside.txt': b'a/../b',
    'name_absolute.txt': b'/etc/passwd',
    'name_drive.txt': b'C:\\Maps\\x.map',
    'name_latin1.txt': b'Caf\xe9.map',
}


def tmx_map(w, h, layers, objects='', props=None, tilesets=None):
    props = props or {'tileset': 'Tiles.bmp', 'charset': 'People.bmp', 'monsterset': 'Beasts.bmp',
                      'music': 'Theme.mid'}
    tilesets = tilesets or ('<tileset firstgid="1" source="Tiles.tsx"/>\n'
                            ' <tileset firstgid="601" source="attributes.tsx"/>\n')
    p = ''.join('  <property name="%s" value="%s"/>\n' % kv for kv in props.items())
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<map version="1.8" orientation="orthogonal" renderorder="right-down" width="%d" '
            'height="%d" tilewidth="16" tileheight="16" infinite="0">\n <properties>\n%s </properties>\n'
            ' %s%s%s</map>\n' % (w, h, p, tilesets, layers, objects)).encode('utf-8')


def layer(name, w, h, data, encoding=None, compression=None):
    attrs = (' encoding="%s"' % encoding if encoding else '') + \
            (' compression="%s"' % compression if compression else '')
    return ' <layer id="1" name="%s" width="%d" height="%d">\n  <data%s>%s</data>\n </layer>\n' % (
        name, w, h, attrs, data)


def base64_layer(gids, compress=None):
    import base64
    raw = struct.pack('<%dI' % len(gids), *gids)
    if compress == 'zlib':
        raw = zlib.compress(raw)
    elif compress == 'gzip':
        raw = gzip.compress(raw, mtime=0)
    return base64.b64encode(raw).decode('ascii')


GIDS_3x2 = [1, 2, 3, 4, 5, 6]
OBJECTS = (' <objectgroup id="5" name="events">\n'
           '  <object id="1" name="Other.map" type="Warp" x="16" y="0" width="16" height="16">\n'
           '   <properties><property name="target_x" type="int" value="4"/>'
           '<property name="target_y" type="int" value="5"/></properties>\n  </object>\n'
           '  <object id="2" type="Sign" x="0" y="16" width="16" height="16">\n'
           '   <properties><property name="name" value="sign.txt"/></properties>\n  </object>\n'
           ' </objectgroup>\n'
           ' <objectgroup id="6" name="characters">\n'
           '  <object id="3" name="boy.txt" type="Character" x="50.5" y="25" width="12" height="8">\n'
           '   <properties><property name="sprite" type="int" value="1"/>'
           '<property name="flags" type="int" value="1"/></properties>\n  </object>\n'
           ' </objectgroup>\n'
           ' <objectgroup id="7" name="monsters">\n'
           '  <object id="4" type="Monster" x="20" y="10" width="12" height="8">\n'
           '   <properties><property name="hp" type="int" value="20"/>'
           '<property name="exp" type="int" value="5"/><property name="move_class" type="int" value="1"/>'
           '</properties>\n  </object>\n'
           ' </objectgroup>\n')

TMXS = {
    'csv_3x2.tmx': tmx_map(3, 2, layer('ground', 3, 2, '\n1,2,3,\n4,5,6\n', 'csv') +
                           layer('attributes', 3, 2, '602,0,603,0,0,601', 'csv'), OBJECTS),
    'base64_3x2.tmx': tmx_map(3, 2, layer('ground', 3, 2, base64_layer(GIDS_3x2), 'base64')),
    'zlib_3x2.tmx': tmx_map(3, 2, layer('middle', 3, 2, base64_layer(GIDS_3x2, 'zlib'), 'base64', 'zlib')),
    'gzip_3x2.tmx': tmx_map(3, 2, layer('top', 3, 2, base64_layer(GIDS_3x2, 'gzip'), 'base64', 'gzip')),
    'xml_tiles_2x1.tmx': tmx_map(2, 1, layer('ground', 2, 1, '<tile gid="1"/><tile gid="600"/>')),
    'embedded_tileset.tmx': tmx_map(1, 1, layer('ground', 1, 1, '1', 'csv'), props={'music': 'x.mid'},
                                    tilesets='<tileset firstgid="1" name="Tiles" tilewidth="16" '
                                             'tileheight="16"><image source="pics/Caf\u00e9.bmp"/></tileset>\n'),
}


def copy_seeds(folder, pattern_glob, prefix=''):
    for src in sorted(glob.glob(pattern_glob)):
        shutil.copy(src, os.path.join(HERE, 'corpus', folder, prefix + os.path.basename(src)))


def main():
    for folder, files in (('bmp', BMPS), ('midi', MIDIS), ('map', MAPS), ('store', STORES),
                          ('text', TEXTS), ('settings', SETTINGS), ('tmx', TMXS)):
        path = os.path.join(HERE, 'corpus', folder)
        os.makedirs(path, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(path, name), 'wb') as f:
                f.write(data)
    copy_seeds('tmx', os.path.join(ROOT, 'demo', 'maps', '*.tmx'), 'demo_')
    with open(os.path.join(ROOT, 'demo', 'start.txt')) as f:
        name, x, y = f.read().split()
    with open(os.path.join(HERE, 'corpus', 'settings', 'prj_demo.prj'), 'wb') as f:
        f.write(bytes([int(x), int(y)]) + name80(name))
    with open(os.path.join(ROOT, 'demo', 'store', 'village.txt')) as f:
        pairs = [int(v) for v in f.read().split()]
    with open(os.path.join(HERE, 'corpus', 'store', 'demo_village.sto'), 'wb') as f:
        f.write(bytes([len(pairs) // 2]) + struct.pack('<%di' % len(pairs), *pairs))
    if len(sys.argv) > 1:
        quest = sys.argv[1]
        copy_seeds('map', os.path.join(quest, 'Maps', '*.map'), 'demo_')
        copy_seeds('text', os.path.join(quest, 'Texts', '*.txt'), 'demo_')


if __name__ == '__main__':
    main()
