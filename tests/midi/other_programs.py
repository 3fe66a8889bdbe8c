#!/usr/bin/env python3
"""MIDI files made by other programs, for the import test: abc2midi (Debian's abcmidi)
on the first tune of each example in its documentation, and files written here with mido.
Beside each NAME.mid a NAME.notes lists what the file plays, read back with mido:
  tempo BEAT MICROSECONDS_PER_QUARTER
  note BEAT PITCH
with beats counted in quarter notes from the start and channel-10 drums at the pitch the
import documents for their family.
usage: other_programs.py OUTDIR [ABC_EXAMPLES_DIR]"""
import glob
import os
import random
import re
import subprocess
import sys

import mido

DRUM_FAMILIES = [((35, 36), 36), ((41, 43, 45, 47, 48, 50), 45), ((37, 38, 39, 40), 55),
                 ((42, 44, 46), 69), ((49, 51, 52, 53, 55, 57, 59), 66)]


def drum_pitch(note):
    for notes, pitch in DRUM_FAMILIES:
        if note in notes:
            return pitch
    return 60


def write_notes(path):
    m = mido.MidiFile(path)
    lines, sounding = [], {}
    for i, track in enumerate(m.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            beat = tick / m.ticks_per_beat
            if msg.type == 'set_tempo':
                lines.append('tempo %.6f %d' % (beat, msg.tempo))
            elif msg.type == 'note_on' and msg.velocity > 0:
                pitch = drum_pitch(msg.note) if msg.channel == 9 else msg.note
                lines.append('note %.6f %d' % (beat, pitch))
    with open(os.path.splitext(path)[0] + '.notes', 'w') as f:
        f.write('\n'.join(lines) + '\n')


def abc_files(outdir, examples):
    for abc in sorted(glob.glob(os.path.join(examples, '*.abc'))):
        name = os.path.splitext(os.path.basename(abc))[0]
        with open(abc, errors='replace') as f:
            first = re.search(r'^X:\s*(\d+)', f.read(), re.M)
        if not first:
            continue
        out = os.path.join(outdir, 'abc2midi_' + name + '.mid')
        subprocess.run(['abc2midi', abc, first.group(1), '-o', out], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        if os.path.exists(out):
            yield out


def humanised(outdir):
    """Type 0, 96 a quarter, running status, sixteenths played a few ticks off the beat."""
    rnd = random.Random(3)
    m = mido.MidiFile(type=0, ticks_per_beat=96)
    t = mido.MidiTrack()
    m.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=600000))
    t.append(mido.Message('program_change', program=73))
    events = []
    melody = [60, 62, 64, 67, 69, 67, 64, 62, 72, 71, 69, 67, 65, 64, 62, 60] * 3
    for i, p in enumerate(melody):
        on = i * 24 + (rnd.randint(-4, 4) if i else 0)
        events.append((on, 1, mido.Message('note_on', note=p, velocity=rnd.randint(60, 120))))
        events.append((i * 24 + 20 + rnd.randint(-2, 2), 0, mido.Message('note_off', note=p)))
    at = 0
    for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
        t.append(msg.copy(time=tick - at))
        at = tick
    path = os.path.join(outdir, 'mido_type0_humanised.mid')
    m.save(path)
    return path


def chords_and_tempo(outdir):
    """Type 1, 384 a quarter, 3/4: a melody, three-note chords, a staccato bass, and a
    tempo change from 140 to 90 on a bar line."""
    m = mido.MidiFile(type=1, ticks_per_beat=384)
    conductor = mido.MidiTrack()
    m.tracks.append(conductor)
    conductor.append(mido.MetaMessage('track_name', name='Waltz'))
    conductor.append(mido.MetaMessage('time_signature', numerator=3, denominator=4))
    conductor.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(140)))
    conductor.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90), time=384 * 3 * 4))

    def track(name, program, channel, notes):
        t = mido.MidiTrack()
        m.tracks.append(t)
        t.append(mido.MetaMessage('track_name', name=name))
        t.append(mido.Message('program_change', program=program, channel=channel))
        events = []
        for start, length, pitches in notes:
            for p in pitches:
                events.append((start, 1, mido.Message('note_on', note=p, velocity=90, channel=channel)))
                events.append((start + length, 0, mido.Message('note_off', note=p, channel=channel)))
        at = 0
        for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
            t.append(msg.copy(time=tick - at))
            at = tick
    q = 384
    tune = [76, 74, 72, 74, 76, 76, 76, 74, 74, 74, 76, 79, 79, 76, 74, 72, 74, 76, 76, 76, 76, 74, 74, 76, 74, 72]
    track('Melody', 73, 0, [(i * q, q - 20, [p]) for i, p in enumerate(tune)])
    chords = [[60, 64, 67], [55, 59, 62], [57, 60, 64], [53, 57, 60]]
    track('Chords', 0, 1, [(bar * 3 * q + beat * q, q // 2, chords[bar % 4])
                           for bar in range(8) for beat in (1, 2)])
    track('Bass', 33, 2, [(bar * 3 * q, q // 3, [48 - (bar % 4) * 2]) for bar in range(8)])
    path = os.path.join(outdir, 'mido_type1_chords_tempo.mid')
    m.save(path)
    return path


def triplets(outdir):
    """120 a quarter: eighth-note and quarter-note triplets, with rests between phrases."""
    m = mido.MidiFile(type=1, ticks_per_beat=120)
    t = mido.MidiTrack()
    m.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(96)))
    at, now = 0, 0
    phrase = [(40, 67), (40, 69), (40, 71), (120, 72), (80, 71), (80, 69), (80, 67), (240, None)]
    for length, pitch in phrase * 3:
        if pitch is not None:
            t.append(mido.Message('note_on', note=pitch, velocity=100, time=now - at))
            t.append(mido.Message('note_off', note=pitch, time=length))
            at = now + length
        now += length
    path = os.path.join(outdir, 'mido_triplets.mid')
    m.save(path)
    return path


def main():
    outdir = sys.argv[1]
    examples = sys.argv[2] if len(sys.argv) > 2 else '/usr/share/doc/abcmidi/examples'
    os.makedirs(outdir, exist_ok=True)
    paths = list(abc_files(outdir, examples)) + [humanised(outdir), chords_and_tempo(outdir), triplets(outdir)]
    for p in paths:
        write_notes(p)
        print(p)


main()
