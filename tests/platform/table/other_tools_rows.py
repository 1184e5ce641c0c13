#!/usr/bin/env python3
"""Compares the rows the engine read from a table (a dump the test wrote) with what python3's
dbf package reads from it, or Perl's XBase where that package refuses the file's variant.

Dump: one line per row, "*" or " " (the deletion mark), then per field a tab and "T:HEX": T the
field's letter in the header, HEX the bytes the engine gave (texts, "YYYYMMDD" dates, memos,
amounts as exact decimal text, empty for a blank amount, the stored byte of a logical).
Prints "ok ROWS READER" or the first difference.
"""
import contextlib
import datetime
import decimal
import io
import subprocess
import sys

CP = 'cp437'  # every byte maps to one character: texts compare byte for byte


def ours(path):
    rows = []
    for line in open(path, 'rb').read().decode('latin-1').split('\n'):
        if not line:
            continue
        parts = line.split('\t')
        rows.append((parts[0] == '*', [(p[0], bytes.fromhex(p[2:])) for p in parts[1:]]))
    return rows


def by_python(path):
    import dbf
    with contextlib.redirect_stdout(io.StringIO()):  # the package prints as it fails
        t = dbf.Table(path, codepage=CP)
        t.open(dbf.READ_ONLY)
        try:
            return [(dbf.is_deleted(r), list(r)) for r in t]
        finally:
            t.close()


PERL = r'''
use XBase;
my $t = new XBase name => $ARGV[0] or die XBase->errstr;
for my $i (0 .. $t->last_record) {
  my @r = $t->get_record($i);
  print join("\t", map { defined $_ ? unpack("H*", $_) : "-" } @r), "\n";
}
'''


def by_perl(path):
    out = subprocess.run(['perl', '-e', PERL, path], capture_output=True, check=True).stdout
    rows = []
    for line in out.decode().split('\n'):
        if not line:
            continue
        vals = [None if v == '-' else bytes.fromhex(v) for v in line.split('\t')]
        rows.append((vals[0] == b'1', vals[1:]))
    return rows


def number(b):
    s = b.decode('latin-1').strip()
    return None if s in ('', '.') else decimal.Decimal(s)


def same(letter, mine, theirs, perl):
    if mine == b'\xff':  # an amount the engine refuses to read: the others read none either
        return theirs is None or (perl and number(theirs) is None)
    if letter in 'VQ' and perl and theirs is None:
        return True  # Perl does not read varying fields
    if letter in 'CVQ':
        t = theirs if isinstance(theirs, bytes) else (theirs or '').encode(CP) if not perl else (theirs or b'')
        return mine.rstrip(b' ') == t.rstrip(b' ')
    if letter in 'NFIYB':
        m = number(mine)
        if perl and isinstance(theirs, bytes):
            theirs = number(theirs)
        if theirs is None or m is None:
            return (m or 0) == (decimal.Decimal(str(theirs)) if theirs is not None else 0)
        if isinstance(theirs, float) or letter in 'BF':
            return abs(float(m) - float(theirs)) <= 1e-9 * max(1.0, abs(float(theirs)))
        return m == decimal.Decimal(str(theirs))
    if letter in 'DT':
        m = mine.decode().strip()
        if perl:
            if letter == 'T':
                return True  # Perl gives its own text of a date-time
            return m == (theirs or b'').decode().strip()
        if isinstance(theirs, (datetime.date, datetime.datetime)):
            return m == theirs.strftime('%Y%m%d')
        return m == ''
    if letter == 'L':
        m = {b'T': True, b't': True, b'Y': True, b'y': True, b'F': False, b'f': False,
             b'N': False, b'n': False}.get(mine)
        if perl:
            theirs = None if theirs is None else theirs == b'1'
        return m == theirs or (m is None and theirs is False and perl)
    if letter in 'MGPW':
        t = theirs if isinstance(theirs, bytes) else (theirs or '').encode(CP) if not perl else (theirs or b'')
        # A memo of the oldest layout ends at its first end mark, where the package reads on.
        cut = t.startswith(mine) and t[len(mine):len(mine) + 1] == b'\x1a'
        return mine == t or cut or (not perl and mine.rstrip(b'\0') == t.rstrip(b'\0'))
    return True


def main():
    path, dump = sys.argv[1], sys.argv[2]
    mine = ours(dump)
    try:
        theirs, perl = by_python(path), False
    except Exception:  # a variant the package refuses
        theirs, perl = by_perl(path), True
    reader = 'perl' if perl else 'python'
    if len(mine) != len(theirs):
        print('rows %d, %s %d' % (len(mine), reader, len(theirs)))
        return
    for i, ((md, mf), (td, tf)) in enumerate(zip(mine, theirs)):
        if md != td:
            print('row %d: deletion mark differs' % (i + 1))
            return
        tf = [v for v in tf]
        if perl:  # Perl lists the hidden null-flags field too: the engine does not
            tf = tf[:len(mf)]
        for j, ((letter, m), t) in enumerate(zip(mf, tf)):
            if not same(letter, m, t, perl):
                print('row %d field %d (%s): ours %r, %s %r' % (i + 1, j + 1, letter, m[:60], reader,
                                                                 t[:60] if isinstance(t, (bytes, str)) else t))
                return
    print('ok %d %s' % (len(mine), reader))


if __name__ == '__main__':
    main()
