#!/usr/bin/env python3
"""An independent reader of compound index files (.cdx) in the compact layout, for the tests.

Prints, for every tag of the file given: a line "tag NAME|key|for|options|descending|keylen",
then one line "KEYHEX RECNO" per entry in stored order (the leaves from left to right).
Written from the public description of the layout: a 1024-byte header per tag, 512-byte nodes;
the attribute's bit 1 marks a root and bit 2 a leaf; a leaf packs (record, duplicate count,
trailing count) little-endian in a fixed number of bytes and keeps the rest of each key at the
end of the node, last key lowest; trailing bytes are blanks for character keys, zeros for the
others (which cannot be told from the file: the caller says, per tag, with FILL=...).
"""
import struct
import sys

PAGE = 512


def le16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def le32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def leaf_entries(page, keylen, fill):
    count = le16(page, 2)
    recmask = le32(page, 14)
    dupmask, trailmask = page[18], page[19]
    recbits, dupbits, nbytes = page[20], page[21], page[23]
    out, pos, end, prev = [], 24, PAGE, b''
    for _ in range(count):
        v = int.from_bytes(page[pos:pos + nbytes], 'little')
        pos += nbytes
        rec = v & recmask
        dup = (v >> recbits) & dupmask
        trail = (v >> (recbits + dupbits)) & trailmask
        n = keylen - dup - trail
        end -= n
        key = prev[:dup] + page[end:end + n] + bytes([fill]) * trail
        out.append((key, rec))
        prev = key
    return out


def entries(data, root, keylen, fill):
    node = root
    while True:  # down the first children to the leftmost leaf
        page = data[node:node + PAGE]
        if le16(page, 0) & 2:
            break
        node = struct.unpack_from('>I', page, 12 + keylen + 4)[0]
    out = []
    while node != 0xFFFFFFFF:
        page = data[node:node + PAGE]
        out += leaf_entries(page, keylen, fill)
        node = le32(page, 8)
    return out


def cstr(b):
    return b.split(b'\0')[0].decode('latin-1')


def main():
    data = open(sys.argv[1], 'rb').read()
    fills = {}
    for a in sys.argv[2:]:  # NAME=20 or NAME=00: the trailing byte of a tag's keys
        name, _, hexfill = a.partition('=')
        fills[name.upper()] = int(hexfill, 16)
    directory = entries(data, le32(data, 0), le16(data, 12), 0x20)
    for name, header in directory:
        name = name.decode('latin-1').rstrip(' \0')
        head = data[header:header + 1024]
        keylen = le16(head, 12)
        options = head[14]
        descending = le16(head, 502)
        keyexp_len = le16(head, 510)
        pool = head[512:]
        key = cstr(pool[:keyexp_len])
        forexp = cstr(pool[keyexp_len:]) if options & 0x08 else ''
        print('tag %s|%s|%s|%d|%d|%d' % (name, key, forexp, options, descending, keylen))
        for k, rec in entries(data, le32(head, 0), keylen, fills.get(name, 0x20)):
            print(k.hex(), rec)


if __name__ == '__main__':
    main()
