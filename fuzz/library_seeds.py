#!/usr/bin/env python3
"""Writes the seed scripts of the two fuzz targets that drive the library's exports:
fuzz/corpus/effect_slots/ and fuzz/corpus/music_file/ (their formats are described at the
top of fuzz/effect_slots.cpp and fuzz/music_file.cpp).  usage: fuzz/library_seeds.py
"""
import pathlib
import struct

root = pathlib.Path(__file__).resolve().parent
drx = (root / "corpus/drx_compile/zmend.drx").read_bytes()
drb = (root / "corpus/drb_play/layout_c.drb").read_bytes()
tone = bytes((60 if i % 16 < 8 else 196) for i in range(1024))

# effect_slots: op | slot | shape | length | bytes
(PLAY, PLAY_AUTO, PLAY_LOCAL, STOP, CHECK, STOP_ALL, STOP_LOCAL, CONSUME, INIT, TRASH, SONG,
 FRESH) = 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12


def shape(width=1, channels=2, rate_index=0, negative=False):
    return width | channels << 2 | rate_index << 4 | (0x80 if negative else 0)


def fx(op, slot=0, shp=0, data=b""):
    return struct.pack("<BbBH", op, slot, shp, len(data)) + data


def device(formats=0xFFF, failing=0xFF):
    return struct.pack("<HB", formats, failing)


effects = {
    "slots_over_music": device() + fx(INIT) + fx(SONG, data=drb) + fx(PLAY, 3, shape(), tone)
    + fx(PLAY, 9, shape(1, 1, 1), tone) + fx(PLAY_AUTO, 0, shape(2, 2, 2), tone) + fx(CONSUME, 40)
    + fx(PLAY_LOCAL, 0, shape(1, 1, 0), tone) + fx(CHECK, 8) + fx(CONSUME, 60) + fx(STOP, 3)
    + fx(STOP_ALL) + fx(CONSUME, 10) + fx(STOP_LOCAL) + fx(TRASH),
    "every_slot_then_auto": device() + fx(INIT) + b"".join(fx(PLAY, s, shape(), tone) for s in range(8))
    + fx(PLAY_AUTO, 0, shape(), tone[:100]) + fx(CONSUME, 100) + fx(TRASH) + fx(CHECK, 0),
    "queued_device_music": device(0x0F0) + fx(FRESH) + fx(SONG, data=drx) + fx(CONSUME, 120)
    + fx(INIT) + fx(SONG, data=drb) + fx(CONSUME, 50),
    "refused_shapes": device(0, 7) + fx(PLAY, 1, shape(0, 2, 0), tone) + fx(INIT)
    + fx(PLAY, -3, shape(), tone) + fx(PLAY, 2, shape(1, 0, 0), tone) + fx(PLAY, 2, shape(1, 1, 5), tone)
    + fx(PLAY, 4, shape(1, 1, 4), tone) + fx(PLAY, 5, shape(3, 3, 7, True), tone)
    + fx(PLAY_LOCAL, 0, shape(1, 2, 6), tone) + fx(PLAY_LOCAL, 0, shape(), b"") + fx(CONSUME, 30),
}

# music_file: op | argument | length | bytes
WRITE, FIFO, FOLDER, DEVICE, SIZED, MISSING, STOP_MUSIC, PLAYS, OPEN, NAMED = 0, 3, 4, 5, 6, 7, 8, 9, 10, 11


def mf(op, argument=0, data=b""):
    return struct.pack("<BBH", op, argument, len(data)) + data


files = {
    "song_then_special_files": mf(WRITE, 0, drx) + mf(PLAYS) + mf(FIFO, 1) + mf(FOLDER, 2) + mf(DEVICE, 3)
    + mf(SIZED, 9) + mf(MISSING, 1, b"x") + mf(PLAYS) + mf(NAMED, 0, b"song1"),
    "binary_song_streaming": mf(OPEN, 1) + mf(WRITE, 2, drb) + mf(PLAYS) + mf(SIZED, 7) + mf(STOP_MUSIC)
    + mf(WRITE, 2, drb[:40]) + mf(NAMED, 0, b".."),
}

for folder, seeds in (("effect_slots", effects), ("music_file", files)):
    out = root / "corpus" / folder
    out.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (out / name).write_bytes(data)
