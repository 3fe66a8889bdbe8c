#!/usr/bin/env python3
"""Writes the plug-in fuzz target's seed scripts into fuzz/corpus/plugin_stream/.

A script is one byte (the browser's minor interface version) and then records
  op (1 byte) | offset (4 bytes, little-endian) | length (2 bytes) | bytes
op: low 3 bits 0-2 write, 3 end the stream (offset = reason), 4 new stream, 5 write-ready,
6 destroy the instance, 7 new instance; bit 3 picks one of two instances, bit 4 one of two
streams.  usage: fuzz/plugin_seeds.py (from the project root)
"""
import pathlib
import struct

WRITE, END, NEW_STREAM, READY, DESTROY, NEW = 0, 3, 4, 5, 6, 7
DONE, NETWORK_ERR, USER_BREAK = 0, 1, 2


def rec(op, offset=0, data=b""):
    return struct.pack("<BiH", op, offset, len(data)) + data


def deliver(song, piece, stream=0):
    out = b""
    for at in range(0, len(song), piece):
        out += rec(WRITE | stream << 4, at, song[at:at + piece])
    return out


root = pathlib.Path(__file__).resolve().parent
drx = (root / "corpus/drx_compile/zmend.drx").read_bytes()
drb = (root / "corpus/drb_play/layout_c.drb").read_bytes()
small = b"#TITLE <seed>\n#CHANNEL 1\n#A t150 v15 o4 l8 /: c e g <c> :/\n"

seeds = {
    # A source song in pieces at increasing offsets, completed: it plays.
    "song_drx": bytes([11]) + rec(NEW) + rec(NEW_STREAM) + deliver(drx, 700) + rec(END, DONE),
    # A binary song delivered back to front, completed, then the element goes away.
    "song_drb_reversed": bytes([11]) + rec(NEW) + rec(NEW_STREAM)
    + b"".join(rec(WRITE, at, drb[at:at + 16]) for at in reversed(range(0, len(drb), 16)))
    + rec(END, DONE) + rec(DESTROY),
    # A write at offset 0 after others shrinks the stream; a negative offset, an end past
    # 32 bits and a huge offset are refused; a network error plays nothing.
    "shrink_and_refuse": bytes([11]) + rec(NEW) + rec(NEW_STREAM) + rec(WRITE, 0, b"ABCDEFGH")
    + rec(WRITE, 4, b"EFGH") + rec(WRITE, 0, b"AB") + rec(WRITE, -1, b"x")
    + rec(WRITE, 0x7FFFFFF0, b"0123456789abcdefg") + rec(WRITE, 0x10000000, b"x") + rec(END, NETWORK_ERR),
    # Two elements and two streams: one element goes away while both streams are open; an
    # old browser (minor version 8) gets no URL-notification function.
    "two_instances": bytes([8]) + rec(NEW) + rec(NEW | 8) + rec(NEW_STREAM) + rec(NEW_STREAM | 16)
    + deliver(small, 20) + deliver(small, 9, stream=1) + rec(END | 16, DONE) + rec(DESTROY | 8)
    + rec(READY | 8) + rec(END, DONE) + rec(DESTROY) + rec(READY),
    # Streams ended twice and written after their end; a user break.
    "ended_twice": bytes([11]) + rec(NEW) + rec(NEW_STREAM) + rec(WRITE, 0, small) + rec(END, USER_BREAK)
    + rec(END, DONE) + rec(WRITE, 0, b"x") + rec(NEW_STREAM) + rec(WRITE, 3, b"late") + rec(END, 77),
}
out = root / "corpus/plugin_stream"
out.mkdir(parents=True, exist_ok=True)
for old in out.iterdir():
    old.unlink()
for name, data in seeds.items():
    (out / name).write_bytes(data)
