#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid and broken samples of each input.

Run from anywhere; the files land in fuzz/corpus/<target>/. The fuzzers add their own finds
in a copy, so the committed seeds stay as written here."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def field(text: bytes, size: int = 300) -> bytes:
    return text[:size].ljust(size, b"\0")


def container(name=b"report.doc", description=None, key=None, flag=1,
              times=(0x01D2030405060708, 0x01D3111213141516, 0x01D4212223242526),
              attributes=0x21, data=b"0123456789") -> bytes:
    out = b"TNDX1300" + field(name)
    out += bytes([flag if description is not None else 0])
    if description is not None:
        out += field(description)
    out += bytes([flag if key is not None else 0])
    if key is not None:
        out += field(key)
    out += b"".join(struct.pack("<Q", t) for t in times)
    out += struct.pack("<H", attributes)
    return out + data


def write(target: str, name: str, data: bytes) -> None:
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def load_input() -> None:
    both = container(description=b"Quarterly figures", key=b"/media/stick/KeyFile.txt")
    samples = {
        "neither": container(),
        "description": container(description=b"d"),
        "key-name": container(key=b"/tmp/k"),
        "both": both,
        "flags-0x80": container(description=b"d", key=b"/k", flag=0x80),
        "header-only": container(data=b""),
        "name-without-zero": container(name=b"n" * 300),
        "name-with-folders": container(name=b"../../etc/passwd"),
        "name-backslashes": container(name=b"..\\..\\x.txt"),
        "name-dot-dot": container(name=b".."),
        "name-empty": container(name=b""),
        "garbage-after-zero": container(name=b"a.txt\0garbage"),
        "short-by-one": container(data=b"")[:-1],
        "ends-in-description": both[:400],
        "magic-only": b"TNDX1300",
        "wrong-magic": b"TNDX1200" + container()[8:],
        "plain-text": b"Dear reader,\r\nthis is not a container.\r\n",
        "one-byte": b"x",
        "empty": b"",
    }
    for name, data in samples.items():
        write("load_input", name, data)


def container_header() -> None:
    # Read both as header bytes and, from the front, as a header's fields (two flags, three
    # times, the attributes, then texts each after a two-byte length).
    both = container(description=b"Quarterly figures", key=b"/media/stick/KeyFile.txt", data=b"")
    fields = bytes([1, 1]) + b"\x08" * 24 + b"\x21\x00"
    samples = {
        "neither": container(data=b""),
        "both": both,
        "both-with-data": both + b"0123456789",
        "flags-0x80": container(description=b"d", key=b"/k", flag=0x80, data=b""),
        "texts-without-zero": container(name=b"n" * 300, description=b"d" * 300, key=b"k" * 300,
                                        data=b""),
        "garbage-after-zero": container(name=b"a.txt\0garbage", data=b""),
        "ends-in-description": both[:400],
        "magic-only": b"TNDX1300",
        "wrong-magic": b"TNDX1200" + container()[8:],
        "fields-all-texts": fields + b"".join(struct.pack("<H", len(t)) + t
                                              for t in (b"a.doc", b"d" * 300, b"/k")),
        "empty": b"",
    }
    for name, data in samples.items():
        write("container_header", name, data)


def key_ring() -> None:
    # The first byte picks the piece size of the second reading.
    samples = {
        "two-entries": b"Work key\r\nwork.key\r\nHome key\r\nhome.key\r\n",
        "comments-and-capacity": b"# my keys\r\n-25\r\nA\r\n/keys/a.bin\r\n# late\r\nB\r\nb\r\n",
        "capacity-after-entry": b"A\r\na\r\n-50\r\nB\r\nb\r\n",
        "line-feeds-only": b"A\na\nB\nb\n",
        "short-lines": b"ab\r\nA key\r\nk\r\nkey.bin\r\n",
        "display-without-file": b"Only a name\r\n",
        "long-lines": b"D" * 700 + b"\r\n" + b"F" * 700 + b"\r\n",
        "capacity-limits": b"-10\r\n-11\r\n-199\r\n-200\r\nA\r\na\r\n",
        "zero-bytes": b"Na\0me\r\nfi\0le\r\n",
        "empty": b"",
    }
    for i, (name, data) in enumerate(samples.items()):
        write("key_ring", name, bytes([i * 7]) + data)


def argument() -> None:
    # Up to the first zero byte: a command line; split at zero bytes: argv.
    samples = {
        "batch-run": b"tandrix\0/i=/home/me/My Files/a.txt\0/s=correct-horse",
        "key-file": b"tandrix\0/f=/media/stick/KeyFile.txt\0/i=a.txt\0/o=/tmp/out",
        "quoted-line": b"prog \"/i=/home/me/My Files/a.txt\" /s=k",
        "odd-quotes": b"prog \"a b",
        "empty-arguments": b"prog \"\" a  ",
        "tabs": b"prog\ta\tb\0x\ty",
        "long": b"prog /i=" + b"p" * 700,
        "empty": b"",
    }
    for name, data in samples.items():
        write("argument", name, data)


def analyser() -> None:
    # Previous byte, cut (32 bits), input length (32 bits), then the key file.
    def seed(start, cut, length, data):
        return bytes([start]) + struct.pack("<II", cut, length) + data
    samples = {
        "zeros": seed(0, 5, 100, b"\0" * 64),
        "repeats": seed(1, 17, 10, b"aabbccdd" * 8),
        "high-and-low": seed(200, 31, 1 << 20, bytes(range(256))),
        "one-byte": seed(1, 0, 0, b"\x01"),
        "empty": seed(1, 0, 0, b""),
    }
    for name, data in samples.items():
        write("analyser", name, data)


def key_store() -> None:
    # Set-up byte (1: store, 2: second pad location, 4: pad, 8: no maker's folder), 64
    # mixing bytes, sizes; then steps of: what, fault, fault position, input length,
    # [level] (what & 0x80).
    mix = bytes(range(64))
    def step(what, fault=0, at=0, length=1000, level=None):
        out = bytes([what, fault]) + struct.pack("<II", at, length)
        if level is not None:
            out += struct.pack("<I", level)
        return out
    samples = {
        "set-up-then-take": bytes([4]) + mix + struct.pack("<I", 3000)
        + step(0) + step(1) + step(2),
        "store-and-pad-button": bytes([5]) + mix + struct.pack("<II", 1500, 2048)
        + step(0) + step(3, length=3000),
        "take-with-failures": bytes([1]) + mix + struct.pack("<I", 5000)
        + step(0) + step(2, fault=3, at=1) + step(2, fault=4, at=2) + step(2, fault=6, at=100),
        "fill-with-failures": bytes([5]) + mix + struct.pack("<II", 500, 2000)
        + step(1, fault=1, at=2) + step(1, fault=5, at=1) + step(1, fault=6, at=2499),
        "second-pad": bytes([6]) + mix + struct.pack("<I", 1024) + step(0) + step(3),
        "stale-level": bytes([1]) + mix + struct.pack("<I", 1500) + step(0x82, level=8191),
        "nothing": bytes([8]) + mix + step(3) + step(0x40, at=4000) + step(3),
    }
    for name, data in samples.items():
        write("key_store", name, data)


def fnv(data: bytes) -> int:
    value = 1469598103934665603
    for b in data:
        value = ((value ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return value


def journal(kind=b"take", phase=b"intent", store=3000, length=1000, discard=None,
            temporary=b"/media/stick/.KeyFile.txt.tmp", target=b"/media/stick/KeyFile.txt",
            pad=b"", volume=b"1234-ABCD", volume_path=b"/", mount=b"/media/stick",
            fstype=b"vfat", replace=True) -> bytes:
    out = b"tandrix key store journal 3\n" + kind + b"\nphase " + phase + b"\n"
    out += b"store %d\nlength %d\n" % (store, length)
    if discard is not None:
        out += b"discard %d total %d\n" % discard
    for name, text in ((b"temporary", temporary), (b"target", target), (b"pad", pad),
                       (b"volume", volume), (b"volume-path", volume_path), (b"mount", mount),
                       (b"fstype", fstype)):
        out += name + b" %d " % len(text) + text + b"\n"
    if kind == b"take":
        out += b"replace 1\n" if replace else b"replace 0\n"
    return out + b"check %016x\n" % fnv(out)


def key_store_journal() -> None:
    samples = {
        "take-intent": journal(),
        "take-staged": journal(phase=b"staged"),
        "take-tail-copied": journal(phase=b"tail-copied", discard=(4095, 8190)),
        "take-giving-back": journal(phase=b"giving-back", replace=False),
        "fill-intent": journal(kind=b"fill", pad=b"/home/u/.local/share/Tandrix/pad.txt",
                               temporary=b"", target=b"", volume=b"", volume_path=b"",
                               mount=b"", fstype=b""),
        "fill-flushed": journal(kind=b"fill", phase=b"flushed", pad=b"/p"),
        "names-with-newlines": journal(target=b"/a\nb/KeyFile.txt", temporary=b"/a b/.t\n"),
        "bad-checksum": journal()[:-3] + b"00\n",
        "fill-staged": journal(kind=b"fill", phase=b"staged"),
        "numbers-past-19-digits": bytes([0x40]) + b"\xff" * 16 + bytes(8),
        "structured": bytes([0x43]) + struct.pack("<IIII", 3001, 0, 1000, 0)
        + bytes([8]) + b"KeyFile\x08.tmp" + bytes([11]) + b"KeyFile.txt" + bytes(40),
    }
    for name, data in samples.items():
        write("key_store_journal", name, data)


def cli_arguments() -> None:
    def words(*parts: bytes) -> bytes:
        return b"\0".join(parts)
    samples = {
        "encrypt-key-file": bytes([0]) + words(b"\1\0", b"/tmp/k", b"in.txt"),
        "inline-value": bytes([0]) + words(b"\1\x41x=y", b"--", b"-v"),
        "short-names": bytes([1]) + words(b"\1\x81", b"v", b"\1\x82", b"a"),
        "unknown": bytes([2]) + words(b"--no-such", b"x"),
        "twice": bytes([3]) + words(b"\1\3", b"a", b"\1\3", b"b"),
        "missing-value": bytes([4]) + words(b"a", b"\1\5"),
        "dash-operands": bytes([5]) + words(b"-", b"--", b"--help", b"-k"),
        "empty-inline": bytes([6]) + words(b"\1\x47"),
    }
    for name, data in samples.items():
        write("cli_arguments", name, data)


def mount_table() -> None:
    def table(text: bytes, sysfs: bytes = b"\x20\x21") -> bytes:
        return struct.pack("<H", len(text)) + text + sysfs
    root = b"22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    stick = b"40 22 8:17 / /media/u/MY\\040STICK rw,nosuid - vfat /dev/sdb1 rw\n"
    samples = {
        "machine": table(root + stick, b"\x20\x30\x21\x31"),
        "optical": table(b"41 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n", b"\x01"),
        "btrfs-anonymous": table(b"42 22 0:45 /@home /home rw - btrfs /dev/mapper/x rw\n"),
        "escapes": table(b"43 22 8:33 /a\\011b /m\\134n\\012 rw - ext4 s\\040rc rw\n"),
        "optional-fields": table(b"44 22 8:49 / /mnt rw shared:5 master:2 - xfs /dev/sdd1 rw\n"),
        "no-dash": table(b"45 22 8:50 / /mnt rw shared:5 xfs /dev/sdd1 rw\n"),
        "bad-escape": table(b"46 22 8:51 / /x\\400\\0 rw - ext4 \\ rw\n"),
        "same-device-twice": table(stick + stick.replace(b"40 22", b"47 22")),
        "no-source": table(b"49 22 8:65 / /media/x rw - vfat\n", b"\x21"),
        "up-the-tree": table(b"48 22 ../.. / /up rw - ext4 /dev/x rw\n", b"\x21"),
    }
    for name, data in samples.items():
        write("mount_table", name, data)


def desktop_files() -> None:
    samples = {
        "empty": bytes([0]),
        "other-groups": bytes([0]) + b"[Added Associations]\ntext/plain=gedit.desktop;\n",
        "replace": bytes([0]) + b"[Default Applications]\n"
        b"application/x-tandrix-container=old.desktop\nimage/png=eog.desktop\n",
        "twice-and-blanks": bytes([1]) + b"# mine\n[Default Applications]\n text/plain = a\n"
        b"\ntext/plain=b\n[Other]\ntext/plain=c\n",
        "crlf-no-end": bytes([2]) + b"[Default Applications]\r\na=x\r\nb=y",
        "two-groups": bytes([0]) + b"[Default Applications]\nx=1\n[Default Applications]\nx=2\n",
        "exec": bytes([7]) + bytes([12]) + b"/usr/bin/tdx" + bytes([2]) + b"%1"
        + bytes([9]) + b"a \"b\" $c",
    }
    for name, data in samples.items():
        write("desktop_files", name, data)


def key_prompt() -> None:
    samples = {
        "line": bytes([1]) + b"secret key\n",
        "no-line-feed": bytes([1]) + b"secret",
        "two-line-feeds": bytes([1]) + b"secret\n\n",
        "lines": bytes([1]) + b"first\nsecond\n",
        "empty": bytes([1]),
        "zeros-and-crlf": bytes([1]) + b"a\0b\r\n",
        "past-the-limit": bytes([0]) + b"0123456789abcdef\n",
    }
    for name, data in samples.items():
        write("key_prompt", name, data)


def key_use_record() -> None:
    entry = bytes(range(48)) + struct.pack("<q", 1766300000)
    samples = {
        "empty": b"\0",
        "header-only": b"\0TANDRIX-KEYUSE1\n",
        "cut-entry": b"\0TANDRIX-KEYUSE1\n" + entry,
        "wrong-header": b"\0TANDRIX-KEYUSE2\n" + entry + bytes(8),
        "whole-one": b"\x01" + struct.pack("<I", 0) + entry,
        "whole-three": b"\x01" + struct.pack("<I", 0) + entry * 3,
        "damaged-time": b"\x03" + struct.pack("<I", 16 + 50) + entry * 2,
        "damaged-header": b"\x03" + struct.pack("<I", 3) + entry,
    }
    for name, data in samples.items():
        write("key_use_record", name, data)


if __name__ == "__main__":
    load_input()
    container_header()
    key_ring()
    argument()
    analyser()
    key_store()
    key_store_journal()
    cli_arguments()
    mount_table()
    desktop_files()
    key_prompt()
    key_use_record()
