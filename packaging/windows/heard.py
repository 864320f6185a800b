#!/usr/bin/env python3
"""What a recording of the null sink's monitor holds, against the times of the
events that scripts/test-windows noted on the recording's clock.

    heard.py trial RAW EVENTS   the start cue, a click for every key, the save
                                and close cues; exits 1 when one is missing
    heard.py keys LABEL RAW EVENTS
                                each key's delay to its click, for comparison
    heard.py back RAW EVENTS    after the sound server came back: when the
                                first click is heard, and every key from a
                                second after the first one; exits 1 if not
    heard.py pack RAW EVENTS SET CLIP
                                each key (events named by KeyboardEvent.code)
                                heard as its own sound of the set in the folder
                                SET (a version 2 pack of one 48 kHz WAV file),
                                rather than another key's or the clip CLIP's;
                                exits 1 if not

RAW is mono signed 16-bit little-endian at 48 kHz; EVENTS has lines
"name microseconds". A sound is a run of samples above the noise; a quiet of
20 ms ends it.
"""
import json
import operator
import os
import statistics
import struct
import sys
import wave

RATE = 48000


def onsets(path):
    raw = open(path, 'rb').read()
    samples = struct.unpack('<%dh' % (len(raw) // 2), raw[: len(raw) // 2 * 2])
    found, quiet, sounding = [], 0, False
    for i, s in enumerate(samples):
        if abs(s) > 300:
            if not sounding:
                found.append(i / RATE)
            sounding, quiet = True, 0
        elif sounding:
            quiet += 1
            if quiet > RATE // 50:
                sounding = False
    return found


def samples_of(path):
    """A mono 16-bit WAV file's samples, at 48 kHz (linear interpolation)."""
    with wave.open(path) as w:
        rate, raw = w.getframerate(), w.readframes(w.getnframes())
    x = struct.unpack('<%dh' % (len(raw) // 2), raw)
    if rate == RATE:
        return x
    step = rate / RATE
    out = []
    for n in range(int(len(x) / step) - 1):
        at = n * step
        i = int(at)
        out.append(x[i] + (at - i) * (x[i + 1] - x[i]))
    return out


def likeness(heard, onset, sound):
    """How alike (normalised correlation) the 25 ms from the onset are to the
    sound's start, at the best offset within 3 ms."""
    start = next(i for i, s in enumerate(sound) if abs(s) > 65)
    ref = sound[start:start + RATE // 40]
    ref_energy = sum(map(operator.mul, ref, ref))
    best = 0.0
    for lag in range(-RATE * 3 // 1000, RATE * 3 // 1000):
        a = heard[onset + lag:onset + lag + len(ref)]
        if onset + lag < 0 or len(a) < len(ref):
            continue
        energy = sum(map(operator.mul, a, a))
        if energy > 0:
            best = max(best, sum(map(operator.mul, a, ref)) / (energy * ref_energy) ** 0.5)
    return best


def pack_keys(raw_path, events_path, folder, clip):
    """Each key heard as its own sound of the set: 0 if so, else 1."""
    raw = open(raw_path, 'rb').read()
    heard = struct.unpack('<%dh' % (len(raw) // 2), raw[: len(raw) // 2 * 2])
    sounds = onsets(raw_path)
    config = json.load(open(os.path.join(folder, 'config.json'), encoding='utf-8'))
    audio = samples_of(os.path.join(folder, config['audio_file']))
    candidates = {'the default click': [samples_of(clip)]}
    for code, definition in config['definitions'].items():
        candidates[code] = [audio[int(a * RATE / 1000):int(b * RATE / 1000)] for a, b in definition['timing']]
    noted = events(events_path)
    ok = True
    for (code, at), (_, until) in zip(noted, noted[1:]):
        first = [t for t in sounds if at <= t < until]
        if not first:
            print('FAIL: %s is not heard' % code)
            ok = False
            continue
        onset = int(first[0] * RATE)
        scores = {name: max(likeness(heard, onset, take) for take in takes) for name, takes in candidates.items()}
        best = max(scores, key=scores.get)
        passed = best == code and scores[best] > 0.8
        print('%s: %s is heard as the set\'s %s (likeness %.2f; next best %s)' % (
            'PASS' if passed else 'FAIL', code, best, scores[best],
            ', '.join('%s %.2f' % (n, s) for n, s in sorted(scores.items(), key=lambda i: -i[1])[1:3])))
        ok &= passed
    return 0 if ok else 1


def events(path):
    return [(name, int(us) / 1e6) for name, us in (line.split() for line in open(path))]


def key_delays(sounds, keys, ends):
    """Delays in ms of the keys heard, and how many were not."""
    delays, missing = [], 0
    for key, end in zip(keys, ends):
        heard = [t for t in sounds if key <= t < end]
        if heard:
            delays.append((heard[0] - key) * 1000)
        else:
            missing += 1
    return sorted(delays), missing


def main():
    if sys.argv[1] == 'keys':
        label, sounds, noted = sys.argv[2], onsets(sys.argv[3]), events(sys.argv[4])
        times = [at for _, at in noted]
        delays, missing = key_delays(sounds, times[:-1], times[1:])
        if delays:
            print('%s: key -> click median %.1f ms, max %.1f ms (%d of %d keys heard)'
                  % (label, statistics.median(delays), delays[-1], len(delays), len(delays) + missing))
        return 0

    if sys.argv[1] == 'pack':
        return pack_keys(*sys.argv[2:6])

    if sys.argv[1] == 'back':
        sounds, noted = onsets(sys.argv[2]), events(sys.argv[3])
        times = [at for _, at in noted]
        keys, end = times[:-1], times[-1]
        later = [k for k in keys if k >= keys[0] + 1]
        _, missing = key_delays(sounds, later, later[1:] + [end])
        first = [t for t in sounds if keys[0] <= t < end]
        if first:
            print('After the restart, the first click is heard %.0f ms after the first key'
                  % ((first[0] - keys[0]) * 1000))
        passed = bool(first) and not missing
        print('%s: %d of %d keys from a second after the first one heard as clicks'
              % ('PASS' if passed else 'FAIL', len(later) - missing, len(later)))
        return 0 if passed else 1

    sounds, noted = onsets(sys.argv[2]), events(sys.argv[3])
    at = {}
    for name, t in noted:
        at.setdefault(name, []).append(t)
    keys = at['key']
    ok = True

    def check(passed, what):
        nonlocal ok
        print(('PASS' if passed else 'FAIL') + ': ' + what)
        ok &= passed

    start = [t for t in sounds if at['launch'][0] <= t < keys[0]]
    check(bool(start), 'the start cue is heard (%d sound(s) before the first key)' % len(start))
    delays, missing = key_delays(sounds, keys, keys[1:] + at['enter'])
    check(not missing, '%d of %d keys heard as clicks' % (len(keys) - missing, len(keys)))
    if delays:
        print('Windows build under Wine: key -> click median %.1f ms, max %.1f ms (%d keys)'
              % (statistics.median(delays), delays[-1], len(delays)))
    check(any(at['save'][0] <= t < at['close'][0] for t in sounds), 'the save cue is heard')
    check(any(at['close'][0] <= t < at['end'][0] + 1 for t in sounds), 'the close cue is heard')
    return 0 if ok else 1


sys.exit(main())
